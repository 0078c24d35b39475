// Saving a record's pending change to the online store with one request:
// a new record is added with its file, an existing one edited or deleted.
#include <cstdlib>

#include "host/featureslib.h"
#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "host/hosttoolslib.h"
#include "host/internetclientlib.h"
#include "host/winbase.h"
#include "online/docmanconstants.h"
#include "online/docmanpermissionbuckets.h"
#include "online/docmanrecordresultparser.h"
#include "online/docmanresults.h"
#include "online/docmanuploader.h"
#include "online/docmanutil.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"

namespace {

using docmanresult::kNotSignedIn;
using docmanresult::kSaveFailed;
using docmanresult::kStoppedByUser;

// Failures Persist reports itself; a stopped transfer and an oversized request have codes of their
// own, apart from this one for other transport errors.
constexpr HRESULT kTransferFailed = static_cast<HRESULT>(0x80043806u);
constexpr HRESULT kCannotReadDocument = static_cast<HRESULT>(0x80043818u);
constexpr HRESULT kSignInFailed = static_cast<HRESULT>(0x8004381Fu);
constexpr HRESULT kTooLarge = static_cast<HRESULT>(0x80043820u);
constexpr short kSaveFailedMessage = 2231;
constexpr short kHostMessages = 2003;
constexpr short kCannotEmbedFile = 2211;
// The field id of "document", which names the upload's field.
constexpr const char* kDocumentFieldId = "6";

// A new file of a name no other file has, in the user's own temporary
// folder; empty (logged) when none can be made.
Util::TString NewBodyFile() {
  Util::TString folder = Util::GetSystemDirectoryPath(Util::kSystemDirTemp);
  char made[MAX_PATH] = {};
  // With 0 as its number argument GetTempFileNameA creates the file as well as naming it, which
  // reserves the name. An empty file therefore exists from here on and has to be deleted even if
  // nothing is ever written to it.
  if (folder.IsEmpty() || GetTempFileNameA(folder.c_str(), "kxr", 0, made) == 0) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- No request file can be made (error %u).", static_cast<unsigned>(GetLastError()));
    return Util::TString();
  }
  return Util::TString(made);
}

void WarnCannotEmbed(const Util::TString& fileName) {
  Util::TString format;
  format.LoadStringA(GetKXWinInstance(), kHostMessages, kCannotEmbedFile);
  Util::TString text;
  text.FormatPositional(format, fileName);
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), text.c_str(), false);
}

// Builds one request body, sends it and copies the ids of the reply into the record. An empty
// record id means add, a filled one edit, and the deletion flag overrides the edit. A null context
// saves the record without any attachment fields. The dirty flag and the ids change only after the
// reply has parsed, so after a failed save the record is still marked as before.
HRESULT Persist(AttachmentRecord& record, const AttachmentContext* context, bool prompt, bool clear) {
  const DocManConstants& c = DocManConstants::Get();
  const bool toBeDeleted = record.GetIsToBeDeleted() != 0;
  const bool isNew = record.GetRecordID().IsEmpty();
  // A record without an id has nothing online to delete, so neither a ticket nor a request is
  // needed.
  if (toBeDeleted && isNew) return S_OK;

  bool failed = false;
  Util::TString ticket = DocManUtil::GetAuthenticationTicket(prompt, failed, false);
  // Tested before the empty ticket, so that a failed sign-in is not reported as the user merely
  // not being signed in.
  if (failed) return kSignInFailed;
  if (ticket.IsEmpty()) return kNotSignedIn;

  const bool multipart = DocManUtil::UseMultipartAddRecordRequest();
  // Three forms of body follow from these flags. Without multipart, a record with a file name
  // writes its body to disk; with multipart, a new record gets a multipart body; the rest, such as
  // an edit while multipart is on, stays in memory.
  const bool fileMode = !multipart && !record.GetFileName().IsEmpty();
  const bool multipartAdd = multipart && isNew;

  // The file-mode body goes to a file of its own, so that no other request
  // writes into it; the uploader deletes it once it has been sent.
  Util::TString bodyFile;
  DocManXmlBuilder builder(fileMode ? DocManXmlBuilder::kFileBody : DocManXmlBuilder::kMemoryBody);
  if (fileMode) {
    bodyFile = NewBodyFile();
    if (!bodyFile.IsEmpty()) builder.OpenFile(bodyFile);
  } else {
    builder.OpenMemory();
  }
  auto dropBodyFile = [&bodyFile] {
    if (!bodyFile.IsEmpty()) DeleteFileA(bodyFile.c_str());
  };
  builder.SetTicket(ticket);
  builder.SetAppToken(DocManUtil::GetAppToken());
  if (!isNew) builder.SetRecordID(record.GetRecordID());
  // A deletion carries no fields, only the ticket, the token and the record id.
  if (!toBeDeleted) {
    if (fileMode) {
      CancellableResultType embedded = builder.SetFile(c.FieldDocument, record.GetFileName());
      // The builder closes its file before the file is deleted, as Windows normally refuses to
      // delete a file that is still open. A cancel returns quietly; any other failure warns the
      // user first.
      if (embedded != kCancellableCompleted) {
        builder.CloseFile();
        dropBodyFile();
        if (embedded == kCancellableCancelled) return kStoppedByUser;
        WarnCannotEmbed(record.GetFileName());
        return kCannotReadDocument;
      }
    }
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
      // Clearing needs a context and comes after that context has written its own fields.
      if (clear) builder.SetEmptyContextFields();
    } else if (isNew) {
      // A new record without a context gets the roles of all areas. An edit without one sends no
      // access roles at all.
      builder.SetField(c.FieldAccessRoles, DocManPermissionBuckets::GetAllAreasAccessRoles());
    }
  }
  if (fileMode) {
    builder.CloseFile();
  } else {
    builder.CloseMemory();
  }
  // Asked once the body is closed, so that the answer covers each value set above, and before a
  // multipart file is made.
  if (builder.HasRefusedValue()) {
    // A value the request cannot carry: nothing is sent.
    dropBodyFile();
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- %s is not saved online: one of its values cannot be sent.", record.GetFileName().c_str());
    return E_INVALIDARG;
  }

  // A new record's multipart body is written, byte for byte as the block
  // would hold it, into a body file that the uploader streams.
  Util::TString multipartFile;
  Util::TString boundary;
  if (multipartAdd) {
    std::uint64_t length = 0;
    // The XML must be complete by now, because the multipart body takes it from GetRequestText.
    if (!record.WriteMultipartAddRecordRequest(builder.GetRequestText(), multipartFile, length, boundary)) {
      return kCannotReadDocument;
    }
  }

  // The mode must match what the uploader is given below: a request file for the two forms on
  // disk, the builder's text for the one in memory.
  DocManUploader uploader(fileMode || multipartAdd ? DocManUploader::kSendFile : DocManUploader::kSendData);
  if (fileMode) uploader.SetRequestFile(bodyFile);
  if (multipartAdd) uploader.SetRequestFile(multipartFile);
  Util::TString url;
  HRESULT result;
  // A multipart add goes to the file URL with field id, token and ticket as query parameters. The
  // other forms go to the table URL and name their action in a header.
  if (multipartAdd) {
    result = DocManUtil::GetFileURL(url);
    if (FAILED(result)) return result;
    url += "?fid=";
    url += kDocumentFieldId;
    url += "&apptoken=";
    url += Util::EncodeURIComponent(DocManUtil::GetAppToken(), 0);
    url += "&ticket=";
    url += Util::EncodeURIComponent(ticket, 0);
    uploader.SetURL(url);
    // No header line at all: neither the User-Agent nor an action.
    uploader.SetContentType("multipart/form-data; boundary=" + boundary + "\r\n");
  } else {
    result = DocManUtil::GetTableURL(url);
    if (FAILED(result)) return result;
    uploader.SetURL(url);
    if (!fileMode) uploader.SetUploadData(builder.GetRequestText());
    // Deletion is tested first, because a record to be deleted has an id and would otherwise count
    // as an edit.
    uploader.SetHeaders(toBeDeleted ? c.ActionDeleteRecord : isNew ? c.ActionAddRecord : c.ActionEditRecord);
  }

  if (isNew) {
    char folderPart[MAX_PATH] = {};
    char namePart[MAX_PATH] = {};
    // The body is complete, so the full path can give way to the bare name: C:\Docs\a.pdf becomes
    // a.pdf. Done any earlier, SetFile would be given a name without its folder.
    GlueSplitIntoPathAndFilename(record.GetFileName().c_str(), folderPart, namePart);
    record.SetFileName(namePart);
    record.SetName(namePart);
    uploader.SetProgressKind(DocManUploader::kProgressUploading);
  }

  {
    // The transfer runs in the animation's callback. The block ends the animation before the
    // result is read and any message appears.
    CSessionAnim animation(3);
    animation.DoAnimation(CBFunctor0([&uploader] { uploader.TransportCallback(); }));
  }
  LONG transfer = uploader.GetResult();
  // A stop and an oversized request return without a message here; other transport errors show the
  // library's text.
  if (transfer == IC_ERR_STOPPED) return kStoppedByUser;
  if (transfer == IC_ERR_REQUEST_TOO_LARGE) return kTooLarge;
  if (transfer != 0) {
    char text[4096] = {};
    ICGetErrorString(transfer, text, sizeof text);
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), text, false);
    return kTransferFailed;
  }
  DocManRecordResultParser parser(uploader.GetResponseFile());
  result = parser.Parse();
  // A transfer that went through can still bring back an error from the store, so the reply
  // decides whether the save succeeded.
  if (FAILED(result)) return parser.HandleParserDetailedError(result, kSaveFailed, kSaveFailedMessage, false);
  record.SetIsDirty(0);
  // Once it has an id the record counts as existing, so the next save edits it instead of adding
  // it a second time.
  record.SetRecordID(parser.GetRecordID());
  if (context != nullptr) record.SetUpdateID(parser.GetUpdateID());
  return result;
}

}  // namespace

HRESULT AttachmentRecord::PersistWithContext(const AttachmentContext* context, bool prompt,
                                             bool clearOtherContextFields) {
  // Refused here because Persist reads null as a save without context, which would give a new
  // record the roles of all areas.
  if (context == nullptr) return E_FAIL;
  return Persist(*this, context, prompt, clearOtherContextFields);
}

HRESULT AttachmentRecord::PersistWithoutContext(bool prompt) {
  return Persist(*this, nullptr, prompt, false);
}
