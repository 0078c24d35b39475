// Deleting a record's document, locally or online.
#include <cstdlib>
#include <memory>

#include "host/appcorelib.h"
#include "host/hostformslib.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/attachmentrecordform.h"
#include "paperdeck/doccenterdataprovider.h"

namespace {

constexpr std::int32_t kDeleteFeature = 1040;
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80043821u);
constexpr short kAccessDeniedMessage = 2245;

}  // namespace

Util::Status AttachmentRecord::DeleteAttachmentRecord(bool prompt, const AttachmentContext* context) {
  Util::Status status;
  if (!ApproveLaunchFeature(kDeleteFeature, 0, true).ApproveAll()) return status;
  const std::int32_t rowId = static_cast<std::int32_t>(std::atol(GetAttachedDocID().c_str()));
  if (GetIsLocallyAttached()) {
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
