// The file operations of a context info on its object's folder in local
// storage: storing a file, listing the folder, finding the object's rows,
// moving its files with their rows, and deleting them.
#include <cstdint>

#include "attachments/documentfiles.h"
#include "attachments/localstoragenames.h"
#include "host/appcorelib.h"
#include "host/attacheddoclib.h"
#include "host/hostformslib.h"
#include "host/hosttoolslib.h"
#include "host/winbase.h"
#include "host/winfind.h"
#include "maintenance/attacheddocrowrepointing.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/contextinfo.h"
#include "paperdeck/paperdeck.h"

namespace {

using LocalStorageNames::kPathLimit;

constexpr short kFolderTooDeep = 133;
constexpr short kPathTooLong = 134;
constexpr short kSavingLocally = 135;
constexpr short kMoveFailed = 137;
constexpr short kDeleteFailed = 138;

// Room kept in a folder for the names of the files stored in it.
constexpr int kFileNameRoom = 12;

using DocumentFiles::SystemErrorText;
using DocumentFiles::WarnSaveFailed;

Util::TString LocalStorageText(short id) {
  return DocumentFiles::FileText(id);
}

void Warn(const Util::TString& text) {
  KXWarnMsgO(KX_SOURCE_CONTEXT(), text.c_str(), false);
}

// False, after message 134, when `path` (the destination of the file
// `name`) reaches the path limit.
bool FitsPathLimit(const Util::TString& path, const Util::TString& name) {
  // The longest path allowed has kPathLimit - 1 characters. At exactly kPathLimit characters over
  // is 1, and the message gets no plural "s".
  int over = path.GetLength() - (kPathLimit - 1);
  if (over <= 0) return true;
  Util::TString text;
  text.Format(LocalStorageText(kPathTooLong), name.c_str(), over, over > 1 ? "s" : "");
  Warn(text);
  return false;
}

// The unique destination of `name` in `folder` within the path limit: the
// name's stem is shortened as far as the limit asks, also after a "-N" was
// added to make it unique.  False when the stem is too short for that.
bool PlaceInFolder(const Util::TString& folder, const Util::TString& name, Util::TString& destination) {
  Util::TString base = folder + name;
  if (!LocalStorageNames::ShortenStem(base, base.GetLength() - (kPathLimit - 1))) return false;
  // Each round shortens the stem, so the rounds end.
  while (true) {
    // The suffix goes on a copy, so a round starts from the bare stem and suffixes do not pile up.
    // If base just fits and "-1" is added, over is 2; the stem loses two characters and the search
    // starts again with the shorter name.
    Util::TString unique = base;
    DocManUtil::MakeUniqueFileName(unique);
    int over = unique.GetLength() - (kPathLimit - 1);
    if (over <= 0) {
      destination = unique;
      return true;
    }
    if (!LocalStorageNames::ShortenStem(base, over)) return false;
  }
}

void ReportMoveFailure(const Util::TString& from, const Util::TString& to, const Util::TString& why, bool show) {
  Util::TString text;
  text.Format(LocalStorageText(kMoveFailed), from.c_str(), to.c_str(), why.c_str());
  // The log gets the text whether or not the user is shown it.
  if (show) Warn(text);
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)("%s", text.c_str());
}

}  // namespace

// Stores a file in the object's live folder under a name not yet used there, copying it or, with
// move set, moving it. storedName is set only on success and can differ from the source's name, so
// the caller has to record storedName and not the name it passed in.
bool ContextInfo::SaveLocalAttachment(const Util::TString& sourcePath, Util::TString& storedName,
                                      unsigned char move) const {
  char folderPart[MAX_PATH] = {};
  char namePart[MAX_PATH] = {};
  GlueSplitIntoPathAndFilename(sourcePath.c_str(), folderPart, namePart);
  Util::TString name(namePart);
  if (!LocalStorageNames::IsOnePathComponent(name)) {
    WarnSaveFailed(sourcePath, "the path names no file.");
    return false;
  }

  Util::TString folder;
  GetLocalStoragePath(kLocalStoragePathLive, folder);
  if (folder.IsEmpty()) {
    WarnSaveFailed(name, "the object it is attached to has no folder in local storage (see kxwin.log).");
    return false;
  }
  int folderLength = folder.GetLength();
  // Keeps room for 12 characters of file name: the folder is refused once its length plus 12
  // reaches the limit, before the actual name is looked at.
  if (folderLength + kFileNameRoom >= kPathLimit) {
    Util::TString text;
    text.Format(LocalStorageText(kFolderTooDeep), GetDataFilename().c_str(), folderLength - 218);
    Warn(text);
    return false;
  }
  Util::TString path = folder + name;
  // Tested before the folder is made, so a name that is too long leaves nothing new on disk.
  if (!FitsPathLimit(path, name)) return false;
  if (Util::FileSystem::MakeDirectory(path).Failed()) return false;
  DocManUtil::MakeUniqueFileName(path);
  // The "-N" of a unique name counts towards the limit too.
  if (!FitsPathLimit(path, name)) return false;

  Util::TString working;
  working.Format(LocalStorageText(kSavingLocally), name.c_str());
  SetWorkingClientTitleString(working.c_str());
  // The unique name is taken only if nothing has taken it since: a file
  // that appeared meanwhile is never replaced.
  BOOL stored =
      move ? MoveFileA(sourcePath.c_str(), path.c_str())
           : CopyFileExA(sourcePath.c_str(), path.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS);
  // Read at once, because the next call could change the thread's last error and the warning would
  // then give the wrong reason.
  DWORD error = GetLastError();
  SetUserAborted(false);
  if (!stored) {
    WarnSaveFailed(name, SystemErrorText(error).c_str());
    return false;
  }
  storedName = LocalStorageNames::FileNamePart(path);
  return true;
}

// Lists what is on disk, without asking the database. A missing folder or one without files is a
// normal result: true, with nothing added. Records are appended, and since they are made with new,
// the caller has to see to their deletion.
bool ContextInfo::GetListFromLocalStorage(std::vector<AttachmentRecord*>& records) const {
  Util::TString folder;
  GetLocalStoragePath(kLocalStoragePathLive, folder);
  if (folder.IsEmpty()) return true;
  WIN32_FIND_DATAA entry{};
  HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return true;
  do {
    // In a do loop continue goes to the condition, so FindNextFileA still moves on. The test also
    // drops the "." and ".." entries.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    Util::TString fullPath = folder + entry.cFileName;
    auto* record = new AttachmentRecord;
    record->SetFileName(fullPath);
    record->SetDateAdded(NullDate());
    record->SetFileSizeNumeric(static_cast<std::int32_t>(entry.nFileSizeLow));
    char size[64] = {};
    if (StrFormatByteSizeA(entry.nFileSizeLow, size, sizeof size) != nullptr) record->SetFileSize(size);
    LinkMsgTag& link = record->GetLink();
    link.fileName = entry.cFileName;
    // Encoded so that a space, & or % in the path does not break up the link's parameter.
    link.path.Format("kxw:open_file?path=%s", Util::EncodeURIComponent(fullPath, 0).c_str());
    link.linkKind = "LOCALFILE";
    record->SetIsLocallyAttached(1);
    records.push_back(record);
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return true;
}

// Finds the object's files by their database rows instead of reading the folder. Results are
// appended to out; a failed query is logged and leaves out as it was.
void ContextInfo::GetListFromLocalStorageDQE(Util::TString folder, std::vector<MoveFileNameInfo>& out,
                                             DocManUtil::ContextInfoForDBTag key) {
  if (folder.IsEmpty() || folder.GetAt(folder.GetLength() - 1) != LocalStorageNames::kSeparator)
    folder += LocalStorageNames::kSeparator;
  DQEWrapper query;
  query.SetSelect(AttachedDocField::kAttachedDocID);
  query.SetSelect(AttachedDocField::kFileName);
  DQE::Statement* where = query.SetStatement(AttachedDocField::kIsLocal, DQE::kOpEqual, 1);
  // For these kinds the ident has to match as well: an account with ident 57 asks for local rows
  // of kind 2 and ident 57. Kind 4, the company, is a single object and needs the kind alone. Any
  // other kind adds no condition, which leaves all local rows selected.
  if (key.kind == 1 || key.kind == 2 || key.kind == 3 || key.kind == 5) {
    where = query.SetStatement(where, DQE::kOpAnd,
                               query.SetStatement(AttachedDocField::kEntityKind, DQE::kOpEqual, key.kind));
    where = query.SetStatement(where, DQE::kOpAnd,
                               query.SetStatement(AttachedDocField::kEntityIdent, DQE::kOpEqual, key.ident));
  } else if (key.kind == 4) {
    query.SetStatement(where, DQE::kOpAnd, query.SetStatement(AttachedDocField::kEntityKind, DQE::kOpEqual, 4));
  }
  Util::Status status = query.DoQuery();
  if (status.Failed()) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- The local documents of kind %d, ident %d could not be read (status %d).", key.kind,
     static_cast<int>(key.ident), static_cast<int>(status.GetCode()));
    return;
  }
  for (DQE::IDBResultSetRow* row = query.First(); row != nullptr; row = query.Next()) {
    MoveFileNameInfo file;
    // Column numbers follow the order of the SetSelect calls above: 0 is the id, 1 the file name.
    file.fileName = query.GetString(row, 1);
    file.attachedDocID = query.GetInt(row, 0);
    // The name is appended to the folder, and callers move or delete whatever fullPath says. A
    // name with folder parts of its own could lead out of the object's folder, so such a row is
    // skipped.
    if (!LocalStorageNames::IsOnePathComponent(file.fileName)) {
      KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
      ("DocMan- Row %d of the attached documents names no file of a folder (\"%s\"); it is left alone.",
       file.attachedDocID, file.fileName.c_str());
      continue;
    }
    file.fullPath = folder + file.fileName;
    out.push_back(file);
  }
}

// Moves each file and then gives its row the new owner and name. A file that fails is reported and
// the loop goes on, so false can mean that some files moved and others did not. With no files it
// returns true without making or removing a folder.
bool ContextInfo::MoveLocalAttachments(Util::TString sourceFolder, const Util::TString& destinationFolder,
                                       std::vector<MoveFileNameInfo>& files, bool showErrors, int newIdent) {
  if (files.empty()) return true;
  if (destinationFolder.IsEmpty() || Util::FileSystem::MakeDirectory(destinationFolder).Failed()) return false;
  bool result = true;
  for (const MoveFileNameInfo& file : files) {
    // A provisional value for the failure report, replaced once PlaceInFolder has settled on a
    // name.
    Util::TString destination = destinationFolder + file.fileName;
    Util::TString why;
    // The conditions do the work in order: check the name, choose the destination, move the file,
    // change the row and, if that fails, move the file back. Only a changed row reaches continue;
    // the other branches set why and end in the report.
    if (!LocalStorageNames::IsOnePathComponent(file.fileName)) {
      why = "the row names no file of a folder.";
    } else if (!PlaceInFolder(destinationFolder, file.fileName, destination)) {
      why = "the name cannot be shortened to fit the path limit.";
    } else if (!MoveFileA(file.fullPath.c_str(), destination.c_str())) {
      why = SystemErrorText(GetLastError());
    } else if (ReassignAttachedDocRecord(file.attachedDocID, newIdent, LocalStorageNames::FileNamePart(destination))) {
      continue;
    } else if (MoveFileA(destination.c_str(), file.fullPath.c_str())) {
      // The row still describes the file at its old place, where it is back.
      why = "its row in the company file could not be changed, so it stays where it was.";
    } else {
      why = "its row in the company file could not be changed, and it could not be moved back.";
    }
    ReportMoveFailure(file.fullPath, destination, why, showErrors);
    result = false;
  }
  // Tried only when each file has moved. RemoveDirectoryA takes empty folders alone, so a file on
  // disk that has no row keeps the folder and makes the result false.
  if (result) result = RemoveDirectoryA(sourceFolder.c_str()) != FALSE;
  return result;
}

bool ContextInfo::MoveLocalAttachments(int newIdent, const Util::TString& destinationFolder, bool showErrors) const {
  DocManUtil::ContextInfoForDBTag key;
  GetContextInfoForDB(key);
  Util::TString folder;
  GetLocalStoragePath(kLocalStoragePathLive, folder);
  if (folder.IsEmpty()) return false;
  std::vector<MoveFileNameInfo> rows;
  GetListFromLocalStorageDQE(folder, rows, key);
  // The outcome for the files is not passed on: true says that the object has a folder and the
  // move was attempted.
  MoveLocalAttachments(folder, destinationFolder, rows, showErrors, newIdent);
  return true;
}

bool ContextInfo::MoveLocalAttachmentsForDeletedObject() const {
  if (DocManUtil::GetLocalStorageRoot().IsEmpty()) return false;
  // The files go to the inbox and their rows get ident 0, so they no longer refer to the deleted
  // object.
  return MoveLocalAttachments(0, DocManUtil::GetInboxPath(), true);
}

bool ContextInfo::DeleteLocalAttachmentsForDeletedObject() const {
  DocManUtil::ContextInfoForDBTag key;
  GetContextInfoForDB(key);
  Util::TString folder;
  GetLocalStoragePath(kLocalStoragePathLive, folder);
  if (folder.IsEmpty()) return false;
  std::vector<MoveFileNameInfo> rows;
  GetListFromLocalStorageDQE(folder, rows, key);
  // Without rows the folder is left as it is, even if it holds files.
  if (rows.empty()) return true;
  bool result = true;
  for (const MoveFileNameInfo& row : rows) {
    // DeleteFileA refuses a read-only file, so the attributes are reset first.
    SetFileAttributesA(row.fullPath.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileA(row.fullPath.c_str())) {
      Util::TString text;
      text.Format(LocalStorageText(kDeleteFailed), row.fullPath.c_str(), SystemErrorText(GetLastError()).c_str());
      Warn(text);
      result = false;
    }
    // The row goes whether or not its file did; a file left behind shows only in the warning and
    // the false result.
    DeleteAttachedDocRecordAndRefresh(row.attachedDocID);
  }
  // Skipped after a failed deletion, when the folder still holds a file. Files without a row also
  // keep the folder, and the result is then false.
  if (result) result = RemoveDirectoryA(folder.c_str()) != FALSE;
  return result;
}
