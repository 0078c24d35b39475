/*
 * Rewrites or deletes one row of the attached-document table and then marks the main document list
 * dirty. Re-pointing reads the row first, because the row's own kind decides in which list the
 * record number is looked up, and then writes the whole row back.
 */
#include "maintenance/attacheddocrowrepointing.h"

#include <memory>

#include "attachments/localstoragenames.h"
#include "host/attacheddoclib.h"
#include "host/elementcorelib.h"
#include "paperdeck/doccenterdataprovider.h"

namespace {

constexpr FeatureType kFromRecNum = 1;

// The type is handed out by reference because the result is only a base class pointer; it is read
// while the concrete class is still known. For an unknown kind it stays as the caller set it.
std::unique_ptr<CAbstractEdListElement> ElementOfKind(short kind, std::int32_t recnum, std::int32_t& type) {
  switch (kind) {
    case 1: {
      auto name = std::make_unique<CName>(recnum, kFromRecNum);
      type = name->GetType();
      return name;
    }
    case 2: {
      auto account = std::make_unique<CAccnt>(recnum, kFromRecNum);
      type = account->GetType();
      return account;
    }
    case 3: {
      auto item = std::make_unique<CItem>(recnum, kFromRecNum);
      type = item->GetType();
      return item;
    }
    default:
      return nullptr;
  }
}

bool Reassign(std::int32_t attachedDocID, std::int32_t recnum, const Util::TString& fileName) {
  // Checked before the row is read, so a refused name costs no database access.
  if (!LocalStorageNames::IsOnePathComponent(fileName)) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- Row %d is not re-pointed: \"%s\" names no file of a folder.", static_cast<int>(attachedDocID),
     fileName.c_str());
    return false;
  }
  DBAttachedDocStruct row;
  row.attachedDocID = attachedDocID;
  if (DBAttachedDoc::GetAttachedDocRecord(row).Failed()) return false;
  // Both numbers mean the Inbox, which has no element: kind and type get fixed values and the text
  // is cleared.
  if (recnum == 0 || recnum == -1) {
    row.kind = 6;
    row.type = 1;
    row.attachedTo.Empty();
  } else {
    std::int32_t type = 0;
    std::unique_ptr<CAbstractEdListElement> element = ElementOfKind(row.kind, recnum, type);
    if (element != nullptr && element->IsLegalRecNum()) {
      char name[CAbstractEdListElement::kQualifiedNameSize] = {};
      row.attachedTo = element->GetQualifiedName(name);
      row.type = static_cast<std::int16_t>(type);
      // The flag is tested first so that an element already marked is not locked again.
      if (!element->GetHasAttachments()) element->LockAndChangeAttachmentStatus(true);
    }
  }
  // -1 is stored as 0, so Inbox rows carry one ident whichever number the caller used.
  row.ident = (recnum == -1) ? 0 : recnum;
  row.fileName = fileName;
  return DBAttachedDoc::SetAttachedDocRecord(row).Succeeded();
}

}  // namespace

bool ReassignAttachedDocRecord(std::int32_t attachedDocID, std::int32_t recnum, Util::TString fileName) {
  bool written = Reassign(attachedDocID, recnum, fileName);
  // Done even when nothing was written; the list is then simply read again.
  DocCenterDataProvider::SetMainDocListDirty();
  return written;
}

void DeleteAttachedDocRecordAndRefresh(std::int32_t attachedDocID) {
  DBAttachedDoc::DeleteAttachedDocRecord(attachedDocID);
  DocCenterDataProvider::SetMainDocListDirty();
}
