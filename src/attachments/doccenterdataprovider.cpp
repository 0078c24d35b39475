/*
 * Answers what the document windows ask about a single record: where its files lie, whether the
 * user may edit its object, and how a failed online save is reported. Folder and permission are
 * worked out from a key of kind, type and ident, taken from the record or from a context.
 * ObjectPermission turns such a key into a host permission check and serves both the edit check
 * here and the view filter of the lists.
 */
#include "paperdeck/doccenterdataprovider.h"

#include <memory>

#include "attachments/doccenterpermissions.h"
#include "host/appcorelib.h"
#include "host/elementcorelib.h"
#include "host/hostformslib.h"
#include "host/prefslib.h"
#include "online/docmanresults.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/docmancontroller.h"

namespace {

using docmanresult::kNotSignedIn;

// These codes have the top bit set, so as an HRESULT they are negative and FAILED() catches them.
constexpr HRESULT kUnknownRecordFailure = static_cast<HRESULT>(0x80043807u);
constexpr HRESULT kSignInCancelled = static_cast<HRESULT>(0x8004381Fu);
constexpr HRESULT kFileTooLarge = static_cast<HRESULT>(0x80043820u);
constexpr HRESULT kFailure2C = static_cast<HRESULT>(0x8004382Cu);
constexpr HRESULT kFailure2D = static_cast<HRESULT>(0x8004382Du);

constexpr FeatureType kFromRecNum = 1;
constexpr int kActionModify = 5;
constexpr std::int32_t kCompanyFeature = 66;

}  // namespace

// Kinds 1 to 3 look up the object by ident and ask with its own type, ignoring the type passed in;
// kind 5 uses just the type, and kind 6, the Inbox, is open to everyone. legalOnly turns away
// idents that lead to no legal record, and otherKinds is the answer for unlisted kinds.
bool ObjectPermission(short kind, short type, std::int32_t ident, int action, bool legalOnly, bool otherKinds) {
  switch (kind) {
    case 1: {
      CName name(ident, kFromRecNum);
      if (legalOnly && !name.IsLegalRecNum()) return false;
      return ListPermissionAvailable(KxEnumerations::kEdListName, name.GetView(), action, &name, 0, 0);
    }
    case 2: {
      CAccnt account(ident, kFromRecNum);
      if (legalOnly && !account.IsLegalRecNum()) return false;
      return ListPermissionAvailable(KxEnumerations::kEdListAccount, static_cast<short>(account.GetType()), action,
                                     &account, 0, 0);
    }
    case 3: {
      CItem item(ident, kFromRecNum);
      if (legalOnly && !item.IsLegalRecNum()) return false;
      return ListPermissionAvailable(KxEnumerations::kEdListItem, static_cast<short>(item.GetType()), action, &item, 0,
                                     0);
    }
    case 4:
      return FeaturePermissionAvailable(kCompanyFeature, action, 0);
    case 5:
      return FeaturePermissionAvailable(TViewToFeature(type), action, 0);
    case 6:
      return true;
    default:
      return otherKinds;
  }
}

Util::TString DocCenterDataProvider::GetLocalStoragePath(AttachmentRecord* record) {
  Util::TString folder;
  if (record == nullptr) return folder;
  if (record->GetEntityKind() == 6) return DocManUtil::GetInboxPath();
  // A current context takes precedence over the record's own object; without one, a temporary
  // context is built from the record's key and freed on return. The folder stays empty if that
  // fails.
  if (AttachmentContext* current = DocManController::GetCurrentContext()) {
    current->GetLocalStoragePath(folder);
    return folder;
  }
  DocManUtil::ContextInfoForDBTag key;
  key.kind = record->GetEntityKind();
  key.type = record->GetEntityType();
  key.ident = record->GetEntityIdent();
  std::unique_ptr<AttachmentContext> context(AttachmentContext::CreateContextFromDBEntityValues(key));
  if (context != nullptr) context->GetLocalStoragePath(folder);
  return folder;
}

Util::TString DocCenterDataProvider::GetCurrentKXUserName() {
  return KXGetUserName(GetCurrentUserID(), 1);
}

// The record decides when both arguments are given, and with neither the answer is no.
bool DocCenterDataProvider::IsAllowedToEdit(const AttachmentRecord* record, const AttachmentContext* context) {
  DocManUtil::ContextInfoForDBTag key;
  if (record != nullptr) {
    key.kind = record->GetEntityKind();
    key.type = record->GetEntityType();
    key.ident = record->GetEntityIdent();
  } else if (context != nullptr) {
    key = context->GetContextInfoForDB();
  } else {
    return false;
  }
  return ObjectPermission(key.kind, key.type, key.ident, kActionModify, false, false);
}

// True tells a batch to stop, false to go on with the next document. A missing sign-in (2213) ends
// it, while an oversized file (2242) concerns that file alone. A cancelled sign-in stops without a
// message, and unlisted codes return false without one.
bool DocCenterDataProvider::HandleAndShowAppropriateErrors(HRESULT result) {
  auto warn = [](short message) { KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), message, false); };
  switch (result) {
    case kUnknownRecordFailure:
      warn(2209);
      return true;
    case kNotSignedIn:
      warn(2213);
      return true;
    case kSignInCancelled:
      return true;
    case kFileTooLarge:
      warn(2242);
      return false;
    case kFailure2C:
      warn(2271);
      return false;
    case kFailure2D:
      warn(2272);
      return false;
    default:
      return false;
  }
}
