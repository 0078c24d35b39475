// Writing records into the attached-document table, attaching a new
// document to the current context, and filing one under the Inbox.
#include <cstdlib>

#include "attachments/documentfiles.h"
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
constexpr std::int32_t kDocumentFeature = 1041;
constexpr short kNoModifyRight = 2281;

// Each flag stands for a separate view of the same table, so a successful write or delete has to
// set all three, or one view would go on showing old rows.
void MarkAllListsDirty() {
  DocCenterDataProvider::s_isMainDocListDirty = true;
  DocCenterDataProvider::s_isAttachDialogDocListDirty = true;
  DocCenterDataProvider::s_isMiniDocCenterDocListDirty = true;
}

// Writes `record`'s row; a new row's id goes into the record, so that a
// second write replaces the row instead of adding another.
Util::Status WriteRow(AttachmentRecord* record, DBAttachedDocStruct& row) {
  // On failure the record keeps its old id and no list is marked dirty.
  Util::Status status = DBAttachedDoc::SetAttachedDocRecord(row);
  if (status.Failed()) return status;
  Util::TString id;
  id.Format("%d", static_cast<int>(row.attachedDocID));
  record->SetAttachedDocID(id);
  MarkAllListsDirty();
  return status;
}

}  // namespace

// The reverse of CreateAttachmentRecordFromDQE: it starts from a fresh row, so nothing of the
// row's earlier contents survives.
void DocCenterDataProvider::AttachmentRecordToDBStruct(AttachmentRecord* record, DBAttachedDocStruct& row) {
  row = DBAttachedDocStruct();
  // atol gives 0 for an empty text, so a record that has no id yet yields a row with id 0.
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
  // An empty user name is filled in with the current user in the row only; the record itself stays
  // empty.
  if (Util::CompareStrings(row.kxUserName, "", Util::kCaseSensitive) == 0) row.kxUserName = GetCurrentKXUserName();
  // A time of 0 means not set, and leaves the default that the fresh row came with.
  if (record->GetDateTimeAdded() != 0) row.timeAdded = record->GetDateTimeAdded();
  if (record->GetDateTimeModified() != 0) row.timeModified = record->GetDateTimeModified();
}

// Decides where the document belongs before it is written: the current context when `attach` is
// set, else the Inbox (kind 6, ident 0, type 1 for local and 2 for online). These fields must be
// set before the conversion, which copies them into the row, and they stay changed in the record
// even if the write fails.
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
  return WriteRow(record, row);
}

// Unlike WriteAttachmentRecordToDB, this keeps the kind, type and ident the record already has, so
// it needs no current context.
Util::Status DocCenterDataProvider::WriteDocRecordToDB(AttachmentRecord* record) {
  if (record == nullptr || !SystemIsOpen()) return Util::Status::Fail();
  DBAttachedDocStruct row;
  AttachmentRecordToDBStruct(record, row);
  return WriteRow(record, row);
}

void DocCenterDataProvider::DeleteDocRecordFromDB(std::int32_t attachedDocId) {
  if (DBAttachedDoc::DeleteAttachedDocRecord(attachedDocId).Succeeded()) MarkAllListsDirty();
}

// An online document is handed to UpdateOnlineDocuments. A local one is first copied or moved into
// the context's storage and only then gets its row, because the row must hold the name under which
// the file was stored.
void DocCenterDataProvider::AddDocumentWithAttachment(AttachmentRecord* record, unsigned char move) {
  if (!ApproveLaunchFeature(kAttachFeature, 0, true).ApproveAll()) return;
  AttachmentContext* context = DocManController::GetCurrentContext();
  if (record == nullptr || context == nullptr) return;
  if (!record->GetIsLocallyAttached()) {
    std::vector<AttachmentRecord*> records{record};
    UpdateOnlineDocuments(records, DocManUtil::kAttach);
    return;
  }
  if (!IsAllowedToEdit(nullptr, context)) {
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kNoModifyRight, true);
    return;
  }
  // Both values are copied because the record's own are overwritten below, and the undo after a
  // failed write needs the originals.
  const Util::TString source = record->GetFileName();
  const Util::TString name = record->GetName();
  Util::TString stored;
  if (!context->SaveLocalAttachment(source, stored, move)) return;
  // A document without a name takes the file part of its source: "C:\Docs\bill.pdf" gives
  // "bill.pdf".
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
  DocumentFiles::TakeBackStoredFile(storedPath + stored, source, move != 0);
  // Together with the name, this lets the caller try again with the same record. The local flag
  // needs no restoring, since it was already set on this path.
  record->SetFileName(source);
  record->SetName(name);
}

// Kind, ident and type are set before the hand-off, since both branches pass the record on and
// neither writes a row here itself.
void DocCenterDataProvider::AddDocumentToInbox(AttachmentRecord* record, unsigned char move) {
  if (!ApproveLaunchFeature(kDocumentFeature, 0, true).ApproveAll()) return;
  if (record == nullptr) return;
  record->SetEntityKind(6);
  record->SetEntityIdent(0);
  if (record->GetIsLocallyAttached()) {
    record->SetEntityType(1);
    record->SaveToLocalInbox(false, move != 0);
    return;
  }
  record->SetEntityType(2);
  std::vector<AttachmentRecord*> records{record};
  UpdateOnlineDocuments(records, DocManUtil::kSaveIntoInbox);
}
