// Writing records into the attached-document table, and attaching a new
// document to the current context.
#include <cstdlib>

#include "attachments/localstoragenames.h"
#include "host/appcorelib.h"
#include "host/hostformslib.h"
#include "host/winbase.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/paperdeck.h"

namespace {

constexpr std::int32_t kAttachFeature = 1039;
constexpr short kNoModifyRight = 2281;
constexpr short kLocalStorageTable = 113;
constexpr short kSaveFailed = 136;

void MarkAllListsDirty() {
  DocCenterDataProvider::s_isMainDocListDirty = true;
  DocCenterDataProvider::s_isAttachDialogDocListDirty = true;
  DocCenterDataProvider::s_isMiniDocCenterDocListDirty = true;
}

Util::Status WriteRow(DBAttachedDocStruct& row) {
  Util::Status status = DBAttachedDoc::SetAttachedDocRecord(row);
  if (status.Succeeded()) MarkAllListsDirty();
  return status;
}

// Takes a stored file back after its row could not be written: a moved
// file returns to `source`, a copy is deleted.  Tells the user either way.
void TakeBackStoredFile(const Util::TString& stored, const Util::TString& source, bool moved) {
  bool back = moved ? MoveFileA(stored.c_str(), source.c_str()) != FALSE : DeleteFileA(stored.c_str()) != FALSE;
  Util::TString format;
  format.LoadStringA(GetPaperdeckInstance(), kLocalStorageTable, kSaveFailed);
  const char* why = back    ? "its row could not be written to the company file, so the file was left where it was."
                    : moved ? "its row could not be written to the company file, and the file could not be moved "
                              "back; it is in local storage without a row."
                            : "its row could not be written to the company file.";
  Util::TString text;
  text.Format(format, LocalStorageNames::FileNamePart(source).c_str(), why);
  KXWarnMsgO(KX_SOURCE_CONTEXT(), text.c_str(), false);
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)("%s (%s)", text.c_str(), stored.c_str());
}

}  // namespace

void DocCenterDataProvider::AttachmentRecordToDBStruct(AttachmentRecord* record, DBAttachedDocStruct& row) {
  row = DBAttachedDocStruct();
  row.attachedDocID = static_cast<std::int32_t>(std::atol(record->GetAttachedDocID().c_str()));
  row.kind = record->GetEntityKind();
  row.type = record->GetEntityType();
  row.ident = record->GetEntityIdent();
  row.size = record->GetFileSizeNumeric();
  row.locallyAttached = record->GetIsLocallyAttached() != 0;
  row.recordID = static_cast<std::int32_t>(std::atol(record->GetRecordID().c_str()));
  row.fileName = record->GetFileName();
  row.name = record->GetName();
  row.title = record->GetTitle();
  row.description1 = record->GetDescription1();
  row.description2 = record->GetDescription2();
  row.description3 = record->GetDescription3();
  row.attachedTo = record->GetAttachedTo();
  row.userName = record->GetUserName();
  row.updateID = record->GetUpdateID();
  row.kxUserName = record->GetKXUserName();
  if (Util::CompareStrings(row.kxUserName, "", Util::kCaseSensitive) == 0) row.kxUserName = GetCurrentKXUserName();
  if (record->GetDateTimeAdded() != 0) row.timeAdded = record->GetDateTimeAdded();
  if (record->GetDateTimeModified() != 0) row.timeModified = record->GetDateTimeModified();
}

Util::Status DocCenterDataProvider::WriteAttachmentRecordToDB(AttachmentRecord* record, unsigned char attach) {
  if (record == nullptr || !SystemIsOpen()) return Util::Status::Fail();
  if (attach) {
    AttachmentContext* context = DocManController::GetCurrentContext();
    if (context == nullptr) return Util::Status::Fail();
    DocManUtil::ContextInfoForDBTag key = context->GetContextInfoForDB();
    record->SetEntityKind(key.kind);
    record->SetEntityType(key.type);
    record->SetEntityIdent(key.ident);
    record->SetAttachedTo(key.text);
  } else {
    record->SetEntityKind(6);
    record->SetEntityType(record->GetIsLocallyAttached() ? 1 : 2);
    record->SetEntityIdent(0);
  }
  DBAttachedDocStruct row;
  AttachmentRecordToDBStruct(record, row);
  return WriteRow(row);
}

Util::Status DocCenterDataProvider::WriteDocRecordToDB(AttachmentRecord* record) {
  if (record == nullptr || !SystemIsOpen()) return Util::Status::Fail();
  DBAttachedDocStruct row;
  AttachmentRecordToDBStruct(record, row);
  return WriteRow(row);
}

void DocCenterDataProvider::DeleteDocRecordFromDB(std::int32_t attachedDocId) {
  if (DBAttachedDoc::DeleteAttachedDocRecord(attachedDocId).Succeeded()) MarkAllListsDirty();
}

void DocCenterDataProvider::AddDocumentWithAttachment(AttachmentRecord* record, unsigned char move) {
  if (!ApproveLaunchFeature(kAttachFeature, 0, true).ApproveAll()) return;
  AttachmentContext* context = DocManController::GetCurrentContext();
  if (record == nullptr || context == nullptr) return;
  if (!record->GetIsLocallyAttached()) {
    // New documents are attached here in local storage only; a document for
    // the online store is not attached.
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- %s is not attached: it is not a local document.", record->GetFileName().c_str());
    return;
  }
  if (!IsAllowedToEdit(nullptr, context)) {
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kNoModifyRight, true);
    return;
  }
  const Util::TString source = record->GetFileName();
  const Util::TString name = record->GetName();
  Util::TString stored;
  if (!context->SaveLocalAttachment(source, stored, move)) return;
  if (name.IsEmpty()) {
    char folderPart[MAX_PATH] = {};
    char namePart[MAX_PATH] = {};
    GlueSplitIntoPathAndFilename(source.c_str(), folderPart, namePart);
    record->SetName(namePart);
  }
  record->SetFileName(stored);
  record->SetIsLocallyAttached(1);
  if (WriteAttachmentRecordToDB(record, true).Succeeded()) return;
  // The only copy of a moved file must not stay behind without a row.
  Util::TString storedPath;
  context->GetLocalStoragePath(storedPath);
  TakeBackStoredFile(storedPath + stored, source, move != 0);
  record->SetFileName(source);
  record->SetName(name);
}
