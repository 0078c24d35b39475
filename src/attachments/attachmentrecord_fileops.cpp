// A record's document as a file: its link, its download address, opening
// it, copying it to the desktop, filing it into the local Inbox and
// deleting it, locally or online.
#include <cstdlib>
#include <memory>
#include <vector>

#include "attachments/documentfiles.h"
#include "attachments/localstoragenames.h"
#include "host/appcorelib.h"
#include "host/featureslib.h"
#include "host/hostformslib.h"
#include "host/hosttoolslib.h"
#include "host/winbase.h"
#include "host/winfind.h"
#include "host/winshell.h"
#include "online/docmanconstants.h"
#include "online/docmanqueryresultsparser.h"
#include "online/docmanresults.h"
#include "online/docmanuploader.h"
#include "online/docmanutil.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/attachmentrecordform.h"
#include "paperdeck/doccenterdataprovider.h"

namespace {

using docmanresult::kAccessDenied;
using docmanresult::kSaveFailed;

constexpr std::int32_t kDeleteFeature = 1040;
constexpr std::int32_t kDocumentFeature = 1041;
constexpr short kSaveFailedMessage = 2231;
constexpr short kAccessDeniedMessage = 2245;

bool Approved(std::int32_t feature) {
  return ApproveLaunchFeature(feature, 0, true).ApproveAll();
}

// Steps shared by opening and saving a copy: the link made, its path
// decoded once, and the document made a local file.  False when there is
// nothing to work on (a refused approval, no link).  `fetched` tells
// whether the file was fetched from the store.
bool LocalFileOf(AttachmentRecord& record, Util::TString& path, bool& fetched) {
  if (record.GetIsLocallyAttached() && !Approved(kDocumentFeature)) return false;
  record.BuildFileLink();
  LinkMsgTag& link = record.GetLink();
  if (link.path.IsEmpty()) return false;
  Util::DecodeURIComponent(link.path, 0);
  fetched = Util::CompareStrings(link.linkKind, "WEBFILE", Util::kCaseSensitive) == 0;
  DownloadFile(link, path);
  return true;
}

}  // namespace

void AttachmentRecord::BuildFileLink() {
  LinkMsgTag& link = GetLink();
  if (link.path.IsEmpty()) {
    if (GetIsLocallyAttached()) {
      Util::TString folder = DocCenterDataProvider::GetLocalStoragePath(this);
      if (folder.IsEmpty()) return;
      if (!DocumentFiles::CheckFileName(GetFileName())) return;
      // Held URI-encoded, as the document lists hold a link's path, so
      // that its users decode every path exactly once.
      link.path = Util::EncodeURIComponent(folder + GetFileName(), 0);
    } else {
      link.path = Util::EncodeURIComponent(BuildFileURLForDownload(), 0);
    }
  }
  link.linkKind = GetIsLocallyAttached() ? "LOCALFILE" : "WEBFILE";
  link.fileName = GetFileName();
}

Util::TString AttachmentRecord::BuildFileURLForDownload() {
  return GetFileUrlFromVaultrix();
}

Util::TString AttachmentRecord::GetFileUrlFromVaultrix() {
  const DocManConstants& c = DocManConstants::Get();
  bool failed = false;
  Util::TString ticket = DocManUtil::GetAuthenticationTicket(true, failed, false);
  // Without a ticket the store would only refuse the query.
  if (ticket.IsEmpty()) return Util::TString();
  DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
  builder.OpenMemory();
  builder.SetTicket(ticket);
  builder.SetAppToken(DocManUtil::GetAppToken());
  builder.OpenColumnList();
  builder.AddColumn("6");
  builder.AddColumn("3");
  builder.CloseColumnList();
  builder.OpenQuery();
  builder.AddQueryClause("3", "EX", GetRecordID());
  builder.CloseQuery();
  builder.SetStructuredFormat();
  builder.SetVerbose();
  builder.CloseMemory();
  if (builder.HasRefusedValue()) return Util::TString();

  Util::TString url;
  if (FAILED(DocManUtil::GetTableURL(url))) return Util::TString();
  DocManUploader uploader(DocManUploader::kSendData);
  uploader.SetURL(url);
  uploader.SetUploadData(builder.GetRequestText());
  uploader.SetHeaders(c.ActionDoQuery);
  {
    CSessionAnim animation(3);
    animation.DoAnimation(CBFunctor0([&uploader] { uploader.TransportCallback(); }));
  }
  if (uploader.GetResult() != 0) return Util::TString();

  std::vector<AttachmentRecord*> records;
  DocManQueryResultsParser parser(uploader.GetResponseFile(), &records);
  HRESULT result = parser.Parse();
  Util::TString address;
  if (FAILED(result)) {
    parser.HandleParserDetailedError(result, kSaveFailed, kSaveFailedMessage, false);
  } else if (!records.empty()) {
    address = records.front()->GetLink().path;
  }
  for (AttachmentRecord* record : records) delete record;
  return address;
}

void AttachmentRecord::OpenDoc() {
  Util::TString path;
  bool fetched = false;
  if (!LocalFileOf(*this, path, fetched)) return;
  // The file opened is the one made above, as it is named: its path is not
  // decoded again.
  if (fetched && !path.IsEmpty() && DocumentFiles::RunsAsProgram(path) && !DocumentFiles::ConfirmOpeningProgram(path)) {
    return;
  }
  OpenFile(path);
}

void AttachmentRecord::SaveFileToDesktop(bool showErrors) {
  // The copy is named as the record's file, which must be one file name.
  if (!DocumentFiles::CheckFileName(GetFileName())) return;
  Util::TString source;
  bool fetched = false;
  if (!LocalFileOf(*this, source, fetched)) return;
  char desktop[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE)) return;
  Util::TString destination(desktop);
  destination += LocalStorageNames::kSeparator;
  destination += GetFileName();
  DocManUtil::MakeUniqueFileName(destination);
  if (!CopyFileExA(source.c_str(), destination.c_str(), nullptr, nullptr, nullptr, 0) && showErrors) {
    DocumentFiles::WarnSaveFailed(GetFileName(), DocumentFiles::SystemErrorText(GetLastError()));
  }
}

HRESULT AttachmentRecord::SaveToLocalInbox(bool showErrors, bool move) {
  if (!Approved(kDocumentFeature)) return S_OK;
  const Util::TString source = GetFileName();
  char folderPart[MAX_PATH] = {};
  char namePart[MAX_PATH] = {};
  GlueSplitIntoPathAndFilename(source.c_str(), folderPart, namePart);
  const Util::TString sourceFolder(folderPart);
  const Util::TString name(namePart);
  SetName(name);
  if (!DocumentFiles::CheckFileName(name)) return S_OK;

  Util::TString destination = DocManUtil::GetInboxPath() + name;
  DocManUtil::MakeUniqueFileName(destination);
  if (Util::FileSystem::MakeDirectory(destination).Failed()) return E_FAIL;
  BOOL filed = move ? MoveFileA(source.c_str(), destination.c_str())
                    : CopyFileExA(source.c_str(), destination.c_str(), nullptr, nullptr, nullptr, 0);
  if (!filed) {
    if (showErrors) DocumentFiles::WarnSaveFailed(name, DocumentFiles::SystemErrorText(GetLastError()));
    return S_OK;
  }
  SetFileName(LocalStorageNames::FileNamePart(destination));
  if (DocCenterDataProvider::WriteDocRecordToDB(this).Failed()) {
    // The only copy of a moved file goes back where it was.
    DocumentFiles::TakeBackStoredFile(destination, source, move);
    SetFileName(source);
    return S_OK;
  }
  if (move && !sourceFolder.IsEmpty()) {
    // The folder the file left is removed when nothing else is in it.
    WIN32_FIND_DATAA entry{};
    HANDLE find = FindFirstFileA((sourceFolder + "*").c_str(), &entry);
    bool empty = true;
    if (find != INVALID_HANDLE_VALUE) {
      do {
        Util::TString entryName(entry.cFileName);
        if (entryName != "." && entryName != "..") empty = false;
      } while (empty && FindNextFileA(find, &entry));
      FindClose(find);
    }
    if (empty) RemoveDirectoryA(sourceFolder.c_str());
  }
  return S_OK;
}

Util::Status AttachmentRecord::DeleteAttachmentRecord(bool prompt, const AttachmentContext* context) {
  Util::Status status;
  if (!Approved(kDeleteFeature)) return status;
  const std::int32_t rowId = static_cast<std::int32_t>(std::strtol(GetAttachedDocID().c_str(), nullptr, 10));
  if (GetIsLocallyAttached()) {
    // A file name from the table is joined to the folder only when it names
    // one file in it.
    if (!DocumentFiles::CheckFileName(GetFileName())) return Util::Status::Fail(Util::Status::kBadArgument);
    Util::TString path = DocCenterDataProvider::GetLocalStoragePath(this) + GetFileName();
    status = SafelyDeleteFile(path);
    if (status.Succeeded()) DocCenterDataProvider::DeleteDocRecordFromDB(rowId);
    return status;
  }
  if (GetRecordID().IsEmpty()) return status;

  SetIsToBeDeleted(1);
  HRESULT result;
  if (GetEntityKind() == 6) {
    result = PersistWithoutContext(prompt);
  } else if (context != nullptr) {
    result = PersistWithContext(context, prompt, false);
  } else {
    DocManUtil::ContextInfoForDBTag key;
    key.kind = GetEntityKind();
    key.type = GetEntityType();
    key.ident = GetEntityIdent();
    std::unique_ptr<AttachmentContext> made(AttachmentContext::CreateContextFromDBEntityValues(key));
    result = PersistWithContext(made.get(), prompt, false);
  }
  if (FAILED(result)) {
    if (result == kAccessDenied) KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kAccessDeniedMessage, true);
    DocCenterDataProvider::HandleAndShowAppropriateErrors(result);
  } else {
    DocCenterDataProvider::DeleteDocRecordFromDB(rowId);
  }
  return status;
}
