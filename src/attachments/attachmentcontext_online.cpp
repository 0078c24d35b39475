// The online operations on all records of a context: find them, re-stamp
// or detach them in one CSV batch, purge them.
#include <functional>

#include "host/featureslib.h"
#include "host/internetclientlib.h"
#include "online/docmanconstants.h"
#include "online/docmanparser.h"
#include "online/docmanqueryresultsparser.h"
#include "online/docmanresults.h"
#include "online/docmanuploader.h"
#include "online/docmanutil.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"

namespace {

using docmanresult::kNoOnlineRecord;
using docmanresult::kNotSignedIn;

// These codes have the top bit set, so FAILED() is true for them and callers stop without a
// separate test.
constexpr HRESULT kQueryFailed = static_cast<HRESULT>(0x80043819u);
constexpr HRESULT kUpdateFailed = static_cast<HRESULT>(0x8004381Au);
constexpr HRESULT kPurgeFailed = static_cast<HRESULT>(0x8004381Bu);
constexpr HRESULT kSignInCancelled = static_cast<HRESULT>(0x8004381Fu);

// What differs between the three requests apart from their bodies. `actionLine` is a reference, so
// the string it names must outlive the request.
struct Operation {
  const Util::TString& actionLine;
  const char* failureText;
  HRESULT parseFailure;
  short parseMessage;
};

// One request on the documents table: the ticket, the body (`writeBody`
// writes the operation's elements and may refuse), the address, the
// transfer inside the busy animation, and the reply, read by `parse`.
// Nothing is sent when the ticket, the body or the address cannot be had.
HRESULT RunRequest(const Operation& op, bool prompt, const std::function<HRESULT(DocManXmlBuilder&)>& writeBody,
                   const std::function<HRESULT(const Util::TString& reply, DocManParser*& parser)>& parse) {
  bool cancelled = false;
  Util::TString ticket = DocManUtil::GetAuthenticationTicket(prompt, cancelled, false);
  // Cancelling is told apart from having no ticket, because callers warn about the second and stay
  // silent on the first.
  if (cancelled) return kSignInCancelled;
  if (ticket.IsEmpty()) return kNotSignedIn;

  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  builder.OpenMemory();
  builder.SetTicket(ticket);
  builder.SetAppToken(DocManUtil::GetAppToken());
  HRESULT result = writeBody(builder);
  if (FAILED(result)) return result;
  // The body has to be closed before GetRequestText is read below.
  builder.CloseMemory();

  Util::TString url;
  result = DocManUtil::GetTableURL(url);
  if (FAILED(result)) return result;

  DocManUploader uploader(DocManUploader::kSendData);
  uploader.SetURL(url);
  uploader.SetUploadData(builder.GetRequestText());
  uploader.SetHeaders(op.actionLine);
  CSessionAnim animation(3);
  // The transfer runs as the animation's callback and captures the uploader by reference; its
  // result is read once DoAnimation has returned.
  animation.DoAnimation(CBFunctor0([&uploader] { uploader.TransportCallback(); }));
  LONG transfer = uploader.GetResult();
  if (transfer != 0) {
    // A transfer that was stopped is not logged as an error, but the caller gets E_FAIL in both
    // cases.
    if (transfer != IC_ERR_STOPPED) KX_MESSAGE(5, Util::Ops::kEventDocMan)("%s", op.failureText);
    return E_FAIL;
  }
  DocManParser* parser = nullptr;
  result = parse(uploader.GetResponseFile(), parser);
  // `parse` must set `parser` even when it fails, since the parser turns the failure into the
  // operation's own code and message. It is deleted here on both paths.
  if (FAILED(result)) result = parser->HandleParserDetailedError(result, op.parseFailure, op.parseMessage, false);
  delete parser;
  return result;
}

// Parses a reply that carries nothing but its error elements.
HRESULT ParsePlain(const Util::TString& reply, DocManParser*& parser) {
  parser = new DocManParser(reply);
  return parser->Parse();
}

}  // namespace

// Asks for the record ids of the documents that match this context's lookup. The caller owns the
// records placed in the vector and must free them, also after a failure.
HRESULT AttachmentContext::FetchRecords(std::vector<AttachmentRecord*>& records, bool excludeTransactionDocuments,
                                        bool prompt) const {
  const DocManConstants& c = DocManConstants::Get();
  Operation op{c.ActionDoQuery, "Document Storage Query Request error.  See kxwin.log for details.", kQueryFailed,
               2228};
  HRESULT result = RunRequest(
      op, prompt,
      [&](DocManXmlBuilder& builder) {
        builder.OpenQuery();
        HRESULT lookup = BuildXMLForLookup(builder, excludeTransactionDocuments);
        if (FAILED(lookup)) return lookup;
        builder.CloseQuery();
        builder.OpenColumnList();
        builder.AddColumn(c.IdRecordId);
        builder.CloseColumnList();
        builder.SetStructuredFormat();
        return S_OK;
      },
      [&](const Util::TString& reply, DocManParser*& parser) {
        // Clearing drops the pointers without deleting the records, so the vector should not come
        // in holding records that nobody else owns.
        records.clear();
        parser = new DocManQueryResultsParser(reply, &records);
        return parser->Parse();
      });
  // A successful query without matches gets a result of its own, so that callers can tell it from
  // a failed request.
  if (SUCCEEDED(result) && records.empty()) return kNoOnlineRecord;
  return result;
}

// Sends all records in one request. The style picks the columns: an update takes the context's
// present values, an unattach those that detach the document.
HRESULT AttachmentContext::UpdateRecords(UpdateStyle style, std::vector<AttachmentRecord*>& records,
                                         bool prompt) const {
  const DocManConstants& c = DocManConstants::Get();
  Operation op{c.ActionImportFromCSV, "Document Storage Update Request error.  See kxwin.log for details.",
               kUpdateFailed, 2229};
  return RunRequest(
      op, prompt,
      [&](DocManXmlBuilder& builder) {
        builder.BeginBatchColumnList();
        HRESULT columns = S_OK;
        if (style == kUpdateStyleUpdate) {
          columns = BuildXMLForBatchUpdate(builder);
        } else if (style == kUpdateStyleUnattach) {
          columns = BuildXMLForBatchUnattach(builder);
        }
        // A refusal ends the body here, and RunRequest returns it before anything is sent.
        if (FAILED(columns)) return columns;
        // The record id column closes the list, and the rows follow with one id each: three
        // records give three rows under the same column list. The columns must therefore be
        // complete before the CSV part is opened.
        builder.EndBatchColumnList(c.IdRecordId);
        builder.OpenRecordsCsv();
        for (const AttachmentRecord* record : records) builder.WriteBatchRow(record->GetRecordID());
        builder.CloseRecordsCsv();
        return S_OK;
      },
      ParsePlain);
}

// Purges by query instead of by id: the lookup that finds the records is sent as the condition, so
// no FetchRecords call is needed first.
HRESULT AttachmentContext::DeleteRecords(bool prompt) const {
  const DocManConstants& c = DocManConstants::Get();
  Operation op{c.ActionPurgeRecords, "Document Storage Purge Request error.  See kxwin.log for details.", kPurgeFailed,
               2230};
  return RunRequest(
      op, prompt,
      [&](DocManXmlBuilder& builder) {
        builder.OpenQuery();
        // The lookup must succeed before the purge goes out; its failure is returned and nothing
        // is deleted. The `true` leaves transaction documents out of the purge.
        HRESULT lookup = BuildXMLForLookup(builder, true);
        if (FAILED(lookup)) return lookup;
        builder.CloseQuery();
        return S_OK;
      },
      ParsePlain);
}
