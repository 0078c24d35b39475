/*
 * Brings the table's online rows in line with the online store in one pass. A query is built for
 * the wanted scope and sent through the uploader; the reply is then parsed into records, while a
 * parser client notes in a map which object each record belongs to. The merge joins records, map
 * and table rows by numeric record id and sorts the differences into delete, insert and update
 * batches. Reading the reply and the table must both succeed before the first batch is written,
 * since a missing half would look like new or vanished documents.
 */
#include "attachments/docmanonlinesync.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <set>
#include <utility>

#include "host/attacheddoclib.h"
#include "host/docquerylib.h"
#include "host/featureslib.h"
#include "host/hosttoolslib.h"
#include "online/docmanconstants.h"
#include "online/docmanqueryresultsparser.h"
#include "online/docmanuploader.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"

namespace {

using namespace AttachedDocField;

// The query asks for the newest online time less this many seconds, so
// that records whose times the store stamped a little apart are not missed.
constexpr std::uint64_t kModifiedTimeMargin = 46800;
// RowCallback reads fields 3, 14, 15, 18, 19, 21, 23, 24, 26 and 28 of the reply, so these ids
// must stay in the list for it to place a document.
const char* const kSyncColumns[] = {"3",  "6",  "8",  "9",  "10", "11", "39", "1",  "2", "38",
                                    "14", "15", "18", "19", "21", "28", "26", "23", "24"};

// `text` as a decimal number of the whole text (no sign, no blanks, no
// other base); false for anything else.
bool ParseDecimal(const char* text, std::uint64_t& value) {
  // strtoull would skip blanks and accept a sign, turning "-1" into a huge number, so the first
  // character must be a digit.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  // strtoull reports overflow only through errno and does not clear it on success, so an old error
  // would otherwise reject a good number.
  errno = 0;
  char* end = nullptr;
  unsigned long long parsed = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != 0) return false;
  value = parsed;
  return true;
}

// A record id as the number the table stores; false when it is none.
bool RecordIdNumber(const Util::TString& text, std::int64_t& id) {
  // The row stores the id as a signed 32-bit number, so 2147483647 is accepted and 2147483648 is
  // not.
  std::uint64_t value = 0;
  if (!ParseDecimal(text.c_str(), value) || value > 0x7FFFFFFFu) return false;
  id = static_cast<std::int64_t>(value);
  return true;
}

// The number of a field's text as atoi reads it, in base 10; `empty` when
// the field is empty.
std::int32_t FieldNumber(const DocManFieldMap& fields, int id, std::int32_t empty) {
  // More lenient than ParseDecimal: "12abc" gives 12 and "abc" gives 0. Only an empty text gives
  // `empty`.
  const Util::TString& text = AttachmentContext::ValueForField(id, fields);
  if (text.IsEmpty()) return empty;
  return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

std::int32_t RecnumOfField(const DocManFieldMap& fields, int id) {
  std::uint32_t recnum = 0;
  DBAttachedDoc::ConvertListIdToRecnum(AttachmentContext::ValueForField(id, fields), recnum);
  return static_cast<std::int32_t>(recnum);
}

// What the table holds for one online record.
struct TableRow {
  // The row's own id, carried along so that an update can address the existing row.
  std::int32_t attachedDocId = 0;
  bool changed = false;
  Util::TString description3;
  Util::TString updateId;
};

}  // namespace

// The first filled field of 15, 19, 21 and 26 decides the object, so a record with both 15 and 19
// filled becomes kind 5. A record whose id is no usable number gets no entry, and the merge skips
// it by the same test.
HRESULT SyncKXForParser::RowCallback(DocManFieldMap& fields) {
  std::int64_t rid = 0;
  if (!RecordIdNumber(AttachmentContext::ValueForField(3, fields), rid)) return S_OK;
  DocManOnlineSync::Entity entity;
  if (!AttachmentContext::IsFieldEmpty(15, fields)) {
    entity = {5, FieldNumber(fields, 14, 0), RecnumOfField(fields, 15)};
  } else if (!AttachmentContext::IsFieldEmpty(19, fields)) {
    // An empty type field falls back to a value that depends on the kind: 255 here, 32767 for
    // kinds 2 and 3, and 0 for kind 5.
    entity = {1, FieldNumber(fields, 18, 255), RecnumOfField(fields, 19)};
  } else if (!AttachmentContext::IsFieldEmpty(21, fields)) {
    entity = {2, FieldNumber(fields, 28, 32767), RecnumOfField(fields, 21)};
  } else if (!AttachmentContext::IsFieldEmpty(26, fields)) {
    if (Util::CompareStrings(AttachmentContext::ValueForField(23, fields), "2", Util::kCaseSensitive) == 0) {
      entity = {3, FieldNumber(fields, 24, 32767), RecnumOfField(fields, 26)};
    } else {
      // Kind 4 keeps no type or ident of its own, which fits GetAttachmentsForContext, where rows
      // of this kind are found by kind alone.
      entity = {4, -1, 0};
    }
  } else {
    // With no object field filled, the document goes to the Inbox as an online one, with the same
    // values WriteAttachmentRecordToDB uses.
    entity = {6, 2, 0};
  }
  m_entities->emplace(rid, entity);
  return S_OK;
}

DocManOnlineSync::DocManOnlineSync(DocManUploader* uploader, DocManUtil::SyncOperation operation)
    : m_uploader(uploader), m_operation(operation) {}

bool DocManOnlineSync::Sync(bool force, DocManUtil::SyncOperation operation) {
  m_operation = operation;
  std::vector<AttachmentRecord*> records;
  EntityMap entities;
  // An empty reply counts as success and skips the merge, so the links map also stays as it was.
  // The records are deleted below on every outcome, including those read before a parse failure.
  bool synced =
      FetchOnlineRecords(force, records, entities) && (records.empty() || MergeOnlineRecords(records, entities, force));
  for (AttachmentRecord* record : records) delete record;
  return synced;
}

bool DocManOnlineSync::FetchOnlineRecords(bool force, std::vector<AttachmentRecord*>& records, EntityMap& entities) {
  Util::TString replyFile;
  if (!QueryOnlineDocuments(replyFile, force)) return false;
  // One Parse call fills both outputs: the parser adds to `records`, and the client adds to
  // `entities`.
  SyncKXForParser client(&entities);
  DocManQueryResultsParser parser(replyFile, &records, &client);
  HRESULT result = parser.Parse();
  DocCenterDataProvider::SetNumOfOnlineDocs(static_cast<std::int32_t>(records.size()));
  if (FAILED(result)) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- The online documents could not be read (0x%08X); the company file is left as it is.",
     static_cast<unsigned>(result));
    return false;
  }
  return true;
}

bool DocManOnlineSync::QueryOnlineDocuments(Util::TString& replyFile, bool force) {
  const DocManConstants& c = DocManConstants::Get();
  bool cancelled = false;
  Util::TString ticket = DocManUtil::GetAuthenticationTicket(false, cancelled, false);
  if (cancelled || ticket.IsEmpty()) return false;

  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  builder.OpenMemory();
  builder.SetTicket(ticket);
  builder.SetAppToken(DocManUtil::GetAppToken());
  // The operation sets the scope: a named query for the Inbox, the context's own clause for the
  // attach dialog, and otherwise every document or just those changed lately. `force` matters only
  // in that last case.
  if (m_operation == DocManUtil::kSyncMiniDocCenter) {
    builder.SetQueryName("Inbox");
  } else if (m_operation == DocManUtil::kSyncAttachDialog) {
    AttachmentContext* context = DocManController::GetCurrentContext();
    if (context == nullptr) {
      KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)
      ("DocMan- No current context: the attach dialog's documents are not synced.");
      return false;
    }
    builder.OpenQuery();
    HRESULT lookup = context->BuildXMLForLookup(builder, true);
    builder.CloseQuery();
    // Without its clause the query would ask for every document.
    if (FAILED(lookup)) return false;
  } else if (!force) {
    // Without a stored time to start from, no clause is added and the query covers every document,
    // as a forced one does.
    Util::TString since = GetLastOnlineModifiedTime();
    if (!since.IsEmpty()) {
      builder.OpenQuery();
      // The three zeros turn seconds into milliseconds: "1700000000" becomes "1700000000000".
      builder.AddQueryClause("2", "GT", since + "000");
      builder.CloseQuery();
    }
  }
  builder.OpenColumnList();
  for (const char* column : kSyncColumns) builder.AddColumn(column);
  builder.CloseColumnList();
  builder.OpenSortList();
  builder.AddColumn("2");
  builder.CloseSortList();
  builder.OpenOptions();
  builder.AddColumn("sortorder-D");
  builder.CloseOptions();
  builder.SetStructuredFormat();
  builder.SetVerbose();
  builder.CloseMemory();
  // Refused values are checked once, after the whole request is built and before anything is sent.
  if (builder.HasRefusedValue()) return false;

  Util::TString url;
  if (FAILED(DocManUtil::GetTableURL(url))) return false;
  m_uploader->SetURL(url);
  m_uploader->SetUploadData(builder.GetRequestText());
  m_uploader->SetHeaders(c.ActionDoQuery);
  {
    CSessionAnim animation(3);
    DocManUploader* uploader = m_uploader;
    // The result is read right after this call, so the transfer has to be finished when
    // DoAnimation returns.
    animation.DoAnimation(CBFunctor0([uploader] { uploader->TransportCallback(); }));
  }
  if (m_uploader->GetResult() != 0) return false;
  replyFile = m_uploader->GetResponseFile();
  return true;
}

Util::TString DocManOnlineSync::GetLastOnlineModifiedTime() {
  Util::TString newest;
  std::unique_ptr<DQE::DQEObject> query = DQE::DQEFactory::GetDQEObject();
  if (query != nullptr) {
    query->SetSelect(kDocLastAccessDate, DQE::kAggregateMax);
    query->SetStatement(kIsLocal, DQE::kOpEqual, "0");
    if (query->Execute().Succeeded()) {
      if (DQE::IDBResultSetRow* row = query->First()) newest = query->GetString(row, 0);
    }
  }
  // A failed query leaves `newest` empty. If the conversion yields no plain decimal number, the
  // result is empty too, and the caller then asks for all documents.
  Util::TString seconds = DBAttachedDoc::ConvertDBDateTimeStringToSeconds(newest);
  std::uint64_t value = 0;
  if (seconds.IsEmpty() || !ParseDecimal(seconds.c_str(), value)) return Util::TString();
  Util::TString text;
  // The margin is 13 hours: 1700000000 becomes 1699953200. A value at or below the margin gives 0,
  // because the unsigned subtraction would wrap around.
  text.Format("%llu", static_cast<unsigned long long>(value > kModifiedTimeMargin ? value - kModifiedTimeMargin : 0));
  return text;
}

bool DocManOnlineSync::IsNewerUpdateId(const Util::TString& online, const Util::TString& stored) {
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  // Comparing as numbers matters when lengths differ: 10 is newer than 9, though as text "10"
  // sorts before "9". Equal ids are not newer, so an unchanged row is not written again.
  if (ParseDecimal(online.c_str(), a) && ParseDecimal(stored.c_str(), b)) return a > b;
  return Util::CompareStrings(online, stored, Util::kCaseInsensitive) > 0;
}

bool DocManOnlineSync::MergeOnlineRecords(std::vector<AttachmentRecord*>& records, const EntityMap& entities,
                                          bool force) {
  // The links are rebuilt before the table is read, so they are renewed even when that read fails.
  DocCenterDataProvider::ClearFileLinksMap();
  // The pointers are borrowed from `records`, which has to outlive this map.
  std::map<std::int64_t, const AttachmentRecord*> online;
  for (const AttachmentRecord* record : records) {
    DocCenterDataProvider::AddToFileLinksMap(record->GetRecordID(), record->GetLink().path);
    std::int64_t rid = 0;
    if (RecordIdNumber(record->GetRecordID(), rid)) online.emplace(rid, record);
  }

  // The reading loop below takes these columns by position: record id 0, update id 1, row id 2,
  // comments 3.
  DQEWrapper query;
  query.SetSelect(kNppRecordIdent);
  query.SetSelect(kNppUpdateID);
  query.SetSelect(kAttachedDocID);
  query.SetSelect(kComments);
  query.SetStatement(kIsLocal, DQE::kOpEqual, false);
  Util::Status status = query.DoQuery();
  if (status.Failed()) {
    // Without the table's rows every record would look new and be added
    // again: nothing is written, and the sync stays pending.
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- The online rows of the company file could not be read (status %d); nothing is synced.",
     static_cast<int>(status.GetCode()));
    return false;
  }
  std::map<std::int64_t, TableRow> table;
  std::vector<std::int32_t> doomed;
  for (DQE::IDBResultSetRow* row = query.First(); row != nullptr; row = query.Next()) {
    const std::int64_t rid = query.GetInt(row, 0);
    auto found = online.find(rid);
    if (found == online.end()) {
      // Only a forced Doc Center sync asks for every document. In a narrower reply a missing
      // record may just lie outside the query, and deleting its row would lose a valid document.
      if (force && m_operation == DocManUtil::kSyncDocCenter) doomed.push_back(query.GetInt(row, 2));
      continue;
    }
    TableRow stored;
    stored.attachedDocId = query.GetInt(row, 2);
    stored.description3 = query.GetString(row, 3);
    stored.updateId = query.GetString(row, 1);
    stored.changed = IsNewerUpdateId(found->second->GetUpdateID(), stored.updateId);
    table.emplace(rid, stored);
  }
  bool written = true;
  // A failed delete is remembered in the result but does not stop the inserts and updates.
  if (!doomed.empty()) written = DBAttachedDoc::DeleteAttachedDocAsBatch(doomed).Succeeded();

  std::vector<DBAttachedDocStruct> inserts;
  std::vector<DBAttachedDocStruct> updates;
  std::set<std::int64_t> done;
  for (const AttachmentRecord* record : records) {
    std::int64_t rid = 0;
    // A record the reply holds twice is taken from its first occurrence.
    if (!RecordIdNumber(record->GetRecordID(), rid) || !done.insert(rid).second) continue;
    auto stored = table.find(rid);
    // A record without a row is inserted, one with an older row is updated, and one whose row is
    // up to date is left alone.
    if (stored != table.end() && !stored->second.changed) continue;
    DBAttachedDocStruct row;
    auto entity = entities.find(rid);
    if (entity != entities.end()) {
      // The row holds kind and type in 16 bits; the fallback type 32767 is the largest value that
      // fits.
      row.kind = static_cast<std::int16_t>(entity->second.kind);
      row.type = static_cast<std::int16_t>(entity->second.type);
      row.ident = entity->second.ident;
    }
    row.locallyAttached = false;
    row.fileName = record->GetLink().fileName;
    row.name = record->GetLink().fileName;
    row.description1 = record->GetDescription1();
    row.description2 = record->GetDescription2();
    row.description3 = record->GetDescription3();
    row.kxUserName = record->GetKXUserName();
    row.title = record->GetTitle();
    row.userName = record->GetUserName();
    row.updateID = record->GetUpdateID();
    row.recordID = static_cast<std::int32_t>(rid);
    row.size = record->GetFileSizeNumeric();
    row.timeAdded = record->GetDateTimeAdded();
    row.timeModified = record->GetDateTimeModified();
    row.attachedTo = record->GetAttachedTo();
    if (stored == table.end()) {
      inserts.push_back(std::move(row));
    } else {
      // Only an update carries a row id; an inserted row keeps the default one.
      row.attachedDocID = stored->second.attachedDocId;
      updates.push_back(std::move(row));
    }
  }
  // Each batch is tried even if an earlier one failed, so one failure does not hold back the rest.
  if (!inserts.empty() && DBAttachedDoc::SetAttachedDocAsBatch(inserts).Failed()) written = false;
  if (!updates.empty() && DBAttachedDoc::UpdateAttachedDocAsBatch(updates).Failed()) written = false;
  // A batch that could not be written leaves the sync pending, so that the
  // next one tries again.
  return written;
}
