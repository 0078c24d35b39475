// The online pass of a reconciliation: the record query, the merge join of
// the store's records with the company file's objects, both in the same
// order, and the CSV import of the corrections.
#include <memory>
#include <new>

#include "host/featureslib.h"
#include "host/hosttoolslib.h"
#include "maintenance/attachmentreconcilekorvexrow.h"
#include "maintenance/docmanreconcileedlistmergemap.h"
#include "maintenance/docmanreconcilehelper.h"
#include "maintenance/docmanreconcilekxrecordset.h"
#include "online/docmanconstants.h"
#include "online/docmancsvxmlbuilder.h"
#include "online/docmanparser.h"
#include "online/docmanqueryresultsparser.h"
#include "online/docmanuploader.h"
#include "online/docmanutil.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/paperdeck.h"

namespace {

using Util::Ops::kEventCloud;
using Util::Ops::kEventDocMan;
using Util::Ops::kLevelCritical;
using Util::Ops::kLevelError;
using Util::Ops::kLevelTrace;
using Util::Ops::kLevelWarning;

// Host warnings, one for each step that can fail: the query's transfer, the reading of its reply,
// the import's reply and the import's transfer, in this order.
constexpr short kQueryFailedMessage = 2208;
constexpr short kReplyFailedMessage = 2228;
constexpr short kImportFailedMessage = 2229;
constexpr short kImportTransferMessage = 2262;
// The module's text of a reply whose records are out of the store's order.
constexpr short kTransferTable = 1600;
constexpr short kOutOfOrderText = 20;

// The record query's columns, which are also the import's: record_id_,
// access_roles, then the context fields in the context field table's order.
const char* const kColumns[] = {"3",  "34", "14", "15", "16", "17", "33", "18", "19", "20",
                                "28", "21", "22", "23", "24", "25", "26", "27", "40"};
// Records of an object (a transaction, a name, an account, an item or the
// company), in the order of the company file's rows.
const char* const kContextIds[] = {"15", "19", "21", "26"};
// This order must agree with the rows' operator<, because RowCallback ends the pass at the first
// record that sorts below the one before it. Field 23 only takes part in the sort; the query has
// no clause on it.
const char* const kSortIds[] = {"15", "19", "21", "23", "26"};

// Sends `body` with `actionLine` to `url` through `uploader` inside the busy
// animation.  False when the animation cannot be made (nothing is sent).
bool Send(DocManUploader& uploader, const Util::TString& url, const Util::TString& body,
          const Util::TString& actionLine) {
  std::unique_ptr<CSessionAnim> animation(new (std::nothrow) CSessionAnim(3));
  if (animation == nullptr) {
    KX_MESSAGE(kLevelCritical, kEventDocMan)("Memory allocation failure");
    return false;
  }
  uploader.SetURL(url);
  uploader.SetUploadData(body);
  uploader.SetHeaders(actionLine);
  animation->DoAnimation(CBFunctor0([&uploader] { uploader.TransportCallback(); }));
  // True says only that the transfer was attempted. Both callers read the uploader's GetResult
  // afterwards to learn whether it worked.
  return true;
}

}  // namespace

// Signs in, asks the store for its records and hands the reply file to ReconcileReply. No database
// transaction is open while the query travels; ReconcileReply begins one only when the whole reply
// is at hand.
HRESULT DocManReconcileHelper::DoOnlineReconcile() {
  // The three pointers are set only while ReconcileReply joins, so one that is not null means that
  // a pass of this object is still under way.
  if (!KX_VERIFY(m_pXmlBuilder == NULL && m_pKXRecordSet == NULL && m_pMergeMap == NULL)) return E_FAIL;
  Util::TString ticket;
  // Besides the ticket this fetches the rights: without m_onlineAdmin, KXRowLoop leaves TRUE flags
  // alone.
  HRESULT result = Authenticate(ticket);
  if (FAILED(result)) return result;

  const DocManConstants& c = DocManConstants::Get();
  DocManXmlBuilder query(DocManXmlBuilder::kMemoryBody);
  query.OpenMemory();
  query.SetTicket(ticket);
  query.SetAppToken(DocManUtil::GetAppToken());
  query.OpenQuery();
  // The clauses are joined by OR, so a record qualifies as soon as one of them holds. The join
  // goes before each clause but the first; the test compares pointers, not text, which works
  // because id is a copy of the array's element.
  for (const char* id : kContextIds) {
    if (id != kContextIds[0]) query.AddQueryJoin(c.JoinOr);
    query.AddQueryClause(id, c.OperatorNotEquals, "");
  }
  query.CloseQuery();
  query.OpenColumnList();
  for (const char* id : kColumns) query.AddColumn(id);
  query.CloseColumnList();
  query.OpenSortList();
  for (const char* id : kSortIds) query.AddColumn(id);
  query.CloseSortList();
  query.SetStructuredFormat();
  query.CloseMemory();

  Util::TString url;
  result = DocManUtil::GetTableURL(url);
  if (FAILED(result)) return result;
  DocManUploader uploader(DocManUploader::kSendData);
  if (!Send(uploader, url, query.GetRequestText(), c.ActionDoQuery)) return E_FAIL;
  if (uploader.GetResult() != 0) {
    HandleUploaderError(static_cast<unsigned long>(uploader.GetResult()), kQueryFailedMessage);
    return static_cast<HRESULT>(kRecordQueryFailed);
  }
  return ReconcileReply(uploader.GetResponseFile(), ticket, url);
}

// Does the local work first and sends last. The flags are written inside the transaction while the
// corrections gather in memory as CSV rows; the transaction is over before the import is sent, so
// an import that fails does not undo the flags.
HRESULT DocManReconcileHelper::ReconcileReply(const Util::TString& replyFile, const Util::TString& ticket,
                                              const Util::TString& url) {
  const DocManConstants& c = DocManConstants::Get();
  DocManCsvXmlBuilder csv(DocManXmlBuilder::kMemoryBody);
  csv.OpenMemory();
  csv.SetTicket(ticket);
  csv.SetAppToken(DocManUtil::GetAppToken());
  // The same columns in the same order as the query's, so that the fields of a record that was
  // read can go back as a row of the import.
  csv.OpenColumnList();
  for (const char* id : kColumns) csv.AddColumn(id);
  csv.CloseColumnList();
  csv.OpenRecordsCsv();

  if (TransactionManager::BeginTransaction() != 0) {
    KX_MESSAGE(kLevelCritical, kEventDocMan)("Failed to begin a transaction");
    return E_FAIL;
  }
  KX_MESSAGE(kLevelTrace, kEventCloud)("\n\tStarting DocMan reconciliation merge loop");
  HRESULT result;
  {
    // A local object, so that each way out of this block destroys it and closes a working display
    // that a stopped parse left open.
    DocManReconcileKXRecordSet recordSet(true);
    m_pKXRecordSet = &recordSet;
    // Puts the company row in m_kxRow before the first online record arrives. RowCallback takes a
    // null m_kxRow to mean that the company file has no rows left.
    AdvanceKXRow();
    DocManReconcileEdListMergeMap mergeMap;
    m_pMergeMap = &mergeMap;
    m_pXmlBuilder = &csv;
    m_orderBroken = false;

    DocManQueryResultsParser parser(replyFile, this);
    result = parser.Parse();
    // The company rows left after the last online record have no record, which is known only when
    // the whole reply was read. After a stopped parse they must not be visited: objects whose
    // records were not reached would lose their flags.
    if (SUCCEEDED(result)) KXRowLoop(true);

    // The members point at locals of this function and at a row the record set owns. They are
    // cleared before any return, so that none outlives its object and the check in
    // DoOnlineReconcile lets a later pass start.
    m_pXmlBuilder = nullptr;
    m_pKXRecordSet = nullptr;
    m_pMergeMap = nullptr;
    m_kxRow = nullptr;
    if (m_orderBroken) {
      // What the merge join decided on records out of order cannot be
      // trusted: the flags it changed are changed back, and nothing is sent.
      TransactionManager::AbortTransaction();
      ForgetCorrections();
    } else if (TransactionManager::EndTransaction() != 0) {
      KX_MESSAGE(kLevelError, kEventDocMan)("DocMan- The has-attachments flags of the pass could not be written.");
    }
    if (m_orderBroken) {
      // The reply itself was fine, so the parser has nothing to say: the
      // user is told why the check stopped.
      Util::TString detail;
      detail.LoadStringA(GetPaperdeckInstance(), kTransferTable, kOutOfOrderText);
      DocManParser::ReportReplyMessage(kReplyFailedMessage, detail, true);
      return result;
    }
    // A parse that failed for a reason other than the order. Its transaction was ended above and
    // not aborted, so the flags set before it stopped are kept, but no correction is sent.
    if (FAILED(result)) {
      HandleParserError(result, parser, kReplyFailedMessage);
      return result;
    }
  }

  csv.CloseRecordsCsv();
  csv.CloseMemory();
  // These counters rise only when WriteCorrection has written a row, so three zeros mean an import
  // without rows. A single orphan (0, 0 and 1) is enough to send it. Flag changes alone send
  // nothing, since they concern the company file.
  if (m_recordsUpdated <= 0 && m_recordsReattached <= 0 && m_recordsOrphaned <= 0) return S_OK;

  DocManUploader uploader(DocManUploader::kSendData);
  if (!Send(uploader, url, csv.GetRequestText(), c.ActionImportFromCSV)) return E_FAIL;
  if (uploader.GetResult() != 0) {
    HandleUploaderError(static_cast<unsigned long>(uploader.GetResult()), kImportTransferMessage);
    return static_cast<HRESULT>(kImportFailed);
  }
  // A transfer that worked can still carry a refusal from the store, so the reply is parsed as
  // well.
  DocManParser reply(uploader.GetResponseFile());
  result = reply.Parse();
  if (FAILED(result)) {
    HandleParserError(result, reply, kImportFailedMessage);
    return result;
  }
  return S_OK;
}

// One step of the merge join. The current company row is not advanced on a match, because several
// records can belong to one object. With rows A, B, C and records A, A, C, both A records pair
// with row A; at record C, KXRowLoop passes the matched A and the recordless B, and then C pairs.
HRESULT DocManReconcileHelper::RowCallback(DocManFieldMap& fields) {
  if (!KX_VERIFY(m_pXmlBuilder && m_pKXRecordSet && m_pMergeMap)) return E_FAIL;
  m_onlineRow.SetFromFieldMap(&fields);
  m_onlineRow.AfterLoad();
  ++m_onlineRecordsAnalysed;

  // The merge join pairs rows only while both sides come in one order; a
  // record that sorts before the one the store sent before it ends the pass.
  if (m_onlineRecordsAnalysed > 1 && m_onlineRow < m_previousOnlineRow) {
    // Only a record that sorts lower than its predecessor gets here; an equal one is a further
    // record of the same object. The count in the test spares the first record, which has no
    // predecessor.
    KX_MESSAGE(kLevelError, kEventDocMan)
    ("DocMan- The online store returned %s after %s, out of the order of the company file; the reconciliation is "
     "stopped and nothing is changed online.",
     m_onlineRow.ToString().c_str(), m_previousOnlineRow.AttachmentReconcileRow::ToString().c_str());
    m_orderBroken = true;
    return static_cast<HRESULT>(kRecordQueryFailed);
  }
  // Type and key are all that is kept, which is why the log line above calls the base class's
  // ToString for the previous row.
  m_previousOnlineRow.SetType(m_onlineRow.GetType());
  m_previousOnlineRow.SetKey(m_onlineRow.GetKey());

  // Afterwards m_kxRow is null or does not sort before the record, so one test for equality tells
  // whether the object still exists.
  KXRowLoop(false);

  if (m_kxRow != nullptr && *m_kxRow == m_onlineRow) {
    // Tells KXRowLoop, when it later passes this row, that the object has an online record and
    // that its flag is settled.
    m_matched = true;
    if (!m_kxRow->GetHasAttachments()) {
      KX_MESSAGE(kLevelWarning, kEventDocMan)
      ("     KX : %s == %s : DS  !! HasAttachments flag was incorrectly set to FALSE -- setting to TRUE",
       m_kxRow->ToString().c_str(), m_onlineRow.ToString().c_str());
      SetFlag(*m_kxRow, true);
    }
    std::unique_ptr<AttachmentContext> kxContext(m_kxRow->CreateContext());
    if (kxContext == nullptr) {
      KX_MESSAGE(kLevelCritical, kEventDocMan)
      ("Failed to instantiate context from KX row: %s", m_kxRow->ToString().c_str());
      return E_FAIL;
    }
    std::unique_ptr<AttachmentContext> onlineContext(m_onlineRow.CreateContext());
    if (onlineContext == nullptr) {
      KX_MESSAGE(kLevelCritical, kEventDocMan)
      ("Failed to instantiate context from DS row: %s", m_onlineRow.ToString().c_str());
      return E_FAIL;
    }
    // The company file decides: where the two differ, the online record is rewritten from the
    // object's context, not the other way round.
    if (kxContext->ContextDataChanged(*onlineContext)) {
      KX_MESSAGE(kLevelWarning, kEventDocMan)
      ("     KX : %s == %s : DS  !! contexts differ -- updating DS", m_kxRow->ToString().c_str(),
       m_onlineRow.ToString().c_str());
      if (WriteCorrection(fields, *kxContext, false)) ++m_recordsUpdated;
    }
    return S_OK;
  }

  // No row has this record's key, so its object is gone. The merge map tells whether it was merged
  // into another element; the row it returns is owned here.
  std::unique_ptr<AttachmentReconcileKorvexRow> target(m_pMergeMap->GetMergedToReconcileRow(&m_onlineRow));
  if (target != nullptr) {
    std::unique_ptr<AttachmentContext> targetContext(target->CreateContext());
    // When the target's context cannot be made, the record falls through and is treated as an
    // orphan.
    if (targetContext != nullptr) {
      KX_MESSAGE(kLevelWarning, kEventDocMan)
      ("     KX :     > %s : DS  !! has been merged into   %s -- reattaching", m_onlineRow.ToString().c_str(),
       target->ToString().c_str());
      // A target that sorts before this record has already been passed by KXRowLoop, which may
      // have cleared its flag; a flag that reads FALSE is set here.
      if (!target->GetHasAttachments()) {
        KX_MESSAGE(kLevelWarning, kEventDocMan)
        ("     KX :     > %s : DS  !! HasAttachments flag on %s was incorrectly set to FALSE -- setting to TRUE",
         m_onlineRow.ToString().c_str(), target->ToString().c_str());
        SetFlag(*target, true);
      }
      // The set keeps the first row of each element; a later equal row goes.
      if (m_mergeTargets.insert(target.get()).second) target.release();
      if (WriteCorrection(fields, *targetContext, false)) ++m_recordsReattached;
      return S_OK;
    }
  }

  std::unique_ptr<AttachmentContext> onlineContext(m_onlineRow.CreateContext());
  if (onlineContext == nullptr) {
    KX_MESSAGE(kLevelCritical, kEventDocMan)
    ("Failed to instantiate context from DS row: %s", m_onlineRow.ToString().c_str());
    return E_FAIL;
  }
  KX_MESSAGE(kLevelWarning, kEventDocMan)
  ("     KX :     > %s : DS  !! is an orphan -- unassociating", m_onlineRow.ToString().c_str());
  // A correction that could not be written is not counted, and the pass still goes on with the
  // next record.
  if (WriteCorrection(fields, *onlineContext, true)) ++m_recordsOrphaned;
  return S_OK;
}

// Stops at the first row that does not sort before the online row, or at the end of the file. A
// row equal to the online row stays current for RowCallback to pair; it is passed by a later,
// higher record or by the closing call with `all`.
void DocManReconcileHelper::KXRowLoop(bool all) {
  while (m_kxRow != nullptr) {
    // With `all` the comparison is skipped, since m_onlineRow then still holds the last record, or
    // nothing when the reply had none.
    if (!all && !(*m_kxRow < m_onlineRow)) return;
    if (!m_matched) {
      if (m_kxRow->GetHasAttachments() && m_onlineAdmin) {
        // A merge target has no record under its own key yet and would look empty here, although
        // records were re-attached to it in this pass.
        if (m_mergeTargets.count(m_kxRow) == 0 && DocManUtil::IsLocalStorageEnabled() &&
            !m_kxRow->HasLocalAttachments()) {
          KX_MESSAGE(kLevelWarning, kEventDocMan)
          (" KX : %s <     : DS  !! HasAttachments flag was incorrectly set to TRUE -- setting to FALSE",
           m_kxRow->ToString().c_str());
          SetFlag(*m_kxRow, false);
        }
      } else if (!m_kxRow->GetHasAttachments() && DocManUtil::IsLocalStorageEnabled() &&
                 m_kxRow->HasLocalAttachments()) {
        KX_MESSAGE(kLevelWarning, kEventDocMan)
        (" KX : %s <     : DS  !! HasAttachments flag was incorrectly set to FALSE, KX object has local attachments "
         "-- setting to TRUE",
         m_kxRow->ToString().c_str());
        SetFlag(*m_kxRow, true);
      }
    }
    AdvanceKXRow();
  }
}

// GetNext may reload or destroy the row it handed out before, so a pointer to the old row must not
// be used after this call. The matched mark belongs to one row and is reset with each new one.
void DocManReconcileHelper::AdvanceKXRow() {
  m_kxRow = m_pKXRecordSet->GetNext();
  if (m_kxRow == nullptr) return;
  ++m_kxRowsAnalysed;
  m_matched = false;
}

void DocManReconcileHelper::SetFlag(AttachmentReconcileKorvexRow& row, bool hasAttachments) {
  // A write that fails is logged by the row and not counted: the closing
  // message counts only the flags that changed.
  if (FAILED(row.SetHasAttachments(hasAttachments))) return;
  ++(hasAttachments ? m_flagsSetTrue : m_flagsSetFalse);
}

bool DocManReconcileHelper::WriteCorrection(DocManFieldMap& fields, const AttachmentContext& context, bool orphan) {
  // The record's own fields are the starting point of the row; the context then overwrites its
  // batch fields in them.
  m_pXmlBuilder->SetCsvRow(&fields);
  HRESULT result =
      orphan ? context.BuildXMLForBatchUnattach(*m_pXmlBuilder) : context.BuildXMLForBatchUpdate(*m_pXmlBuilder);
  if (FAILED(result)) {
    KX_MESSAGE(kLevelError, kEventDocMan)
    ("DocMan- The correction of %s could not be written (0x%08X); the record is left as it is.",
     m_onlineRow.ToString().c_str(), static_cast<unsigned>(result));
    // Detaches the builder from the caller's fields, so that the half-filled row is not written
    // later.
    m_pXmlBuilder->SetCsvRow(nullptr);
    return false;
  }
  // The orphan mark goes in after the batch fields were emptied successfully and before the row is
  // written.
  if (orphan)
    m_pXmlBuilder->AddBatchValue(DocManConstants::Get().IdReconcileOrphan, DocManConstants::Get().ReconcileOrphanValue);
  m_pXmlBuilder->WriteCsvRow();
  return true;
}

// Keeps the closing message from reporting changes that were undone. The two counts of analysed
// rows stay, because those rows were read.
void DocManReconcileHelper::ForgetCorrections() {
  m_flagsSetTrue = 0;
  m_flagsSetFalse = 0;
  m_recordsUpdated = 0;
  m_recordsReattached = 0;
  m_recordsOrphaned = 0;
}
