// Saving a record's pending change to the online store: an edit of an
// existing record or its deletion.
#include <cstdlib>

#include "host/featureslib.h"
#include "host/hostformslib.h"
#include "host/internetclientlib.h"
#include "online/docmanconstants.h"
#include "online/docmanrecordresultparser.h"
#include "online/docmanuploader.h"
#include "online/docmanutil.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"

namespace {

constexpr HRESULT kStoppedByUser = static_cast<HRESULT>(0x80043805u);
constexpr HRESULT kTransferFailed = static_cast<HRESULT>(0x80043806u);
constexpr HRESULT kNotSignedIn = static_cast<HRESULT>(0x80043808u);
constexpr HRESULT kSaveFailed = static_cast<HRESULT>(0x8004381Eu);
constexpr HRESULT kSignInFailed = static_cast<HRESULT>(0x8004381Fu);
constexpr HRESULT kTooLarge = static_cast<HRESULT>(0x80043820u);
constexpr LONG kReplyTooLarge = 0x403019D;
constexpr short kSaveFailedMessage = 2231;

HRESULT Persist(AttachmentRecord& record, const AttachmentContext* context, bool prompt, bool clear) {
  const DocManConstants& c = DocManConstants::Get();
  const bool toBeDeleted = record.GetIsToBeDeleted() != 0;
  if (toBeDeleted && record.GetRecordID().IsEmpty()) return S_OK;

  bool failed = false;
  Util::TString ticket = DocManUtil::GetAuthenticationTicket(prompt, failed, false);
  if (failed) return kSignInFailed;
  if (ticket.IsEmpty()) return kNotSignedIn;

  if (record.GetRecordID().IsEmpty()) {
    // A new record travels with its file as an upload to the file address.
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- %s is not in the online store yet; only stored records are edited or deleted here.",
     record.GetFileName().c_str());
    return E_NOTIMPL;
  }

  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  builder.OpenMemory();
  builder.SetTicket(ticket);
  builder.SetAppToken(DocManUtil::GetAppToken());
  builder.SetRecordID(record.GetRecordID());
  if (!toBeDeleted) {
    builder.SetField(c.FieldDocName, record.GetTitle());
    builder.SetField(c.FieldDocDescription1, record.GetDescription1());
    builder.SetField(c.FieldDocDescription2, record.GetDescription2());
    builder.SetField(c.FieldDocDescription3, record.GetDescription3());
    builder.SetField(c.FieldDocKXUserName, record.GetKXUserName());
    Util::TString userId;
    userId.Format("%u", static_cast<unsigned>(record.GetKXUserID()));
    builder.SetField(c.FieldDocKXUserId, userId);
    if (context != nullptr) {
      if (record.GetIsToBeUnattached()) {
        context->BuildXMLForUnattach(builder);
      } else {
        context->BuildXMLForPersistence(builder);
      }
      if (clear) builder.SetEmptyContextFields();
    }
  }
  builder.CloseMemory();

  Util::TString url;
  HRESULT result = DocManUtil::GetTableURL(url);
  if (FAILED(result)) return result;
  DocManUploader uploader(DocManUploader::kSendData);
  uploader.SetURL(url);
  uploader.SetUploadData(builder.GetRequestText());
  uploader.SetHeaders(toBeDeleted ? c.ActionDeleteRecord : c.ActionEditRecord);
  {
    CSessionAnim animation(3);
    animation.DoAnimation(CBFunctor0([&uploader] { uploader.TransportCallback(); }));
  }
  LONG transfer = uploader.GetResult();
  if (transfer == IC_ERR_STOPPED) return kStoppedByUser;
  if (transfer == kReplyTooLarge) return kTooLarge;
  if (transfer != 0) {
    char text[4096] = {};
    ICGetErrorString(transfer, text, sizeof text);
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), text, false);
    return kTransferFailed;
  }
  DocManRecordResultParser parser(uploader.GetResponseFile());
  result = parser.Parse();
  if (FAILED(result)) return parser.HandleParserDetailedError(result, kSaveFailed, kSaveFailedMessage, false);
  record.SetIsDirty(0);
  record.SetRecordID(parser.GetRecordID());
  if (context != nullptr) record.SetUpdateID(parser.GetUpdateID());
  return result;
}

}  // namespace

HRESULT AttachmentRecord::PersistWithContext(const AttachmentContext* context, bool prompt,
                                             bool clearOtherContextFields) {
  if (context == nullptr) return E_FAIL;
  return Persist(*this, context, prompt, clearOtherContextFields);
}

HRESULT AttachmentRecord::PersistWithoutContext(bool prompt) {
  return Persist(*this, nullptr, prompt, false);
}
