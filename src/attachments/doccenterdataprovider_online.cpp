// Saving, detaching and deleting documents through the document lists:
// the online saves in batches, and what they leave in the table.
#include <memory>

#include "host/appcorelib.h"
#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "online/docmanresults.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"

namespace {

using docmanresult::kAccessDenied;

constexpr std::int32_t kDeleteFeature = 1040;
constexpr std::int32_t kDocumentFeature = 1041;
// The largest document the online store takes.
constexpr std::int32_t kLargestOnlineDocument = 104857600;
constexpr short kHostMessages = 2003;
constexpr short kTooLarge = 2242;
constexpr short kInboxDocumentDenied = 2244;
constexpr short kNotAllSaved = 2246;
constexpr short kAttachedDocumentDenied = 2274;
constexpr short kNoModifyRight = 2281;

bool Approved(std::int32_t feature) {
  return ApproveLaunchFeature(feature, 0, true).ApproveAll();
}

void Warn(short message, bool flag) {
  KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), message, flag);
}

// The store refused the change of `record` (0x80043821): message 2274 for
// an attached record, else 2244 unless `inboxShown` says it was shown.
void WarnAccessDenied(const AttachmentRecord& record, bool* inboxShown) {
  // The message for an attached record names the file and its object, so it is shown for each one.
  // The Inbox message names nothing and is shown once per batch through the flag.
  if (record.GetIsAttached()) {
    Util::TString format;
    format.LoadStringA(GetKXWinInstance(), kHostMessages, kAttachedDocumentDenied);
    Util::TString text;
    text.FormatPositional(format, record.GetFileName(), record.GetAttachedTo());
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), text.c_str(), true);
  } else if (inboxShown == nullptr || !*inboxShown) {
    Warn(kInboxDocumentDenied, true);
    if (inboxShown != nullptr) *inboxShown = true;
  }
}

}  // namespace

// Saves each record online first and writes its table row after that, so a row never claims a save
// that failed. One failure marks the whole result as failed, but the loop goes on with the other
// records unless the error concerns them all.
Util::Status DocCenterDataProvider::UpdateOnlineDocuments(std::vector<AttachmentRecord*>& records,
                                                          DocManUtil::DocOperation operation) {
  Util::Status result;
  if (!Approved(kDocumentFeature)) return result;
  AttachmentContext* context = DocManController::GetCurrentContext();
  bool inboxDeniedShown = false;
  bool noRightShown = false;
  for (AttachmentRecord* record : records) {
    if (record == nullptr) continue;
    // A file of exactly 104857600 bytes, that is 100 times 1024 times 1024, still passes. A larger
    // one is skipped and the rest are tried.
    if (record->GetFileSizeNumeric() > kLargestOnlineDocument) {
      result = Util::Status::Fail();
      Warn(kTooLarge, false);
      continue;
    }
    const bool inbox = record->GetEntityKind() == 6;
    // Inbox records have no object, so both kinds of save send them without a context, even while
    // one is current.
    const bool withoutContext =
        inbox && (operation == DocManUtil::kSaveIntoInbox || operation == DocManUtil::kSaveWithContext);
    const bool attachOrUnattach = operation == DocManUtil::kAttach || operation == DocManUtil::kUnattach;
    // Saving a record of kind 3 with kSaveIntoInbox lands here, as does attaching without a
    // current context. The whole batch ends, but records already saved in it stay saved.
    if (!withoutContext && operation != DocManUtil::kSaveWithContext && (!attachOrUnattach || context == nullptr)) {
      // The operation needs the current context (or an Inbox document).
      Warn(kNotAllSaved, false);
      return Util::Status::Fail();
    }
    // The host's own right comes first, the store's roles second: on the
    // record's own object when it is unattached, else on the current
    // context's (the Inbox is open to everyone).
    const bool allowed = withoutContext                       ? true
                         : operation == DocManUtil::kUnattach ? IsAllowedToEdit(record, nullptr)
                         : context != nullptr                 ? IsAllowedToEdit(nullptr, context)
                                                              : true;
    if (!allowed) {
      result = Util::Status::Fail();
      // The flag limits this message to one per batch, while each refused record still marks the
      // result as failed.
      if (!noRightShown) Warn(kNoModifyRight, true);
      noRightShown = true;
      continue;
    }
    HRESULT saved;
    if (withoutContext) {
      saved = record->PersistWithoutContext(true);
    } else if (operation == DocManUtil::kAttach) {
      // Attached elsewhere before: the other kinds' fields are cleared.
      record->SetIsToBeAttached(true);
      saved = record->PersistWithContext(context, true, !record->GetAttachedTo().IsEmpty());
    } else if (operation == DocManUtil::kUnattach) {
      record->SetIsToBeUnattached(1);
      saved = record->PersistWithContext(context, true, false);
    } else {
      saved = record->PersistWithContext(context, true, false);
    }
    if (FAILED(saved)) {
      result = Util::Status::Fail();
      if (saved == kAccessDenied) WarnAccessDenied(*record, &inboxDeniedShown);
      // True means the error would hit the remaining records as well, such as a missing sign-in,
      // so the loop ends instead of repeating the message.
      if (HandleAndShowAppropriateErrors(saved)) break;
      continue;
    }
    // Raised before the row is written, so that a failed write is made good by the next sync.
    s_syncOnlineDocs = true;
    Util::Status written;
    // kSaveWithContext matches none of these branches, so no row is written here for it and the
    // next sync has to bring it.
    if (operation == DocManUtil::kSaveIntoInbox) {
      written = WriteDocRecordToDB(record);
    } else if (operation == DocManUtil::kAttach) {
      written = WriteAttachmentRecordToDB(record, true);
    } else if (operation == DocManUtil::kUnattach) {
      written = WriteAttachmentRecordToDB(record, false);
    }
    if (written.Failed()) {
      KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
      ("DocMan- %s is saved online, but its row could not be written (status %d); the next sync adds it.",
       record->GetFileName().c_str(), static_cast<int>(written.GetCode()));
    }
  }
  // Comes once after the loop, in addition to the specific messages shown for single records.
  if (result.Failed()) Warn(kNotAllSaved, false);
  return result;
}

// Saves one record against its own object rather than the current context, which is why the right
// is checked on the record.
void DocCenterDataProvider::SaveDocument(AttachmentRecord* record) {
  if (!Approved(kDocumentFeature) || record == nullptr) return;
  if (!IsAllowedToEdit(record, nullptr)) {
    Warn(kNoModifyRight, true);
    return;
  }
  // A locally attached document has no online copy to update, so its row is all that is written.
  if (record->GetIsLocallyAttached()) {
    WriteDocRecordToDB(record);
    return;
  }
  HRESULT saved;
  if (record->GetEntityKind() == 6) {
    saved = record->PersistWithoutContext(true);
  } else {
    DocManUtil::ContextInfoForDBTag key;
    key.kind = record->GetEntityKind();
    key.type = record->GetEntityType();
    key.ident = record->GetEntityIdent();
    // The context is needed just for this save and is freed with the block.
    std::unique_ptr<AttachmentContext> context(AttachmentContext::CreateContextFromDBEntityValues(key));
    if (context == nullptr) {
      // The object it is attached to is gone: nothing was saved.
      KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
      ("DocMan- %s is not saved: the object of kind %d, ident %d it is attached to cannot be found.",
       record->GetFileName().c_str(), key.kind, static_cast<int>(key.ident));
      Warn(kNotAllSaved, false);
      return;
    }
    saved = record->PersistWithContext(context.get(), true, false);
  }
  if (FAILED(saved)) {
    if (saved == kAccessDenied) WarnAccessDenied(*record, nullptr);
    // With a single document there is no batch to stop, so the returned flag is not needed.
    HandleAndShowAppropriateErrors(saved);
    return;
  }
  s_syncOnlineDocs = true;
  WriteDocRecordToDB(record);
}

// Takes ownership of the records in both lists: they are deleted and the lists emptied on every
// path, even when the feature is not approved. Callers must not use the pointers afterwards, and
// no record may stand in both lists, or it would be deleted twice.
void DocCenterDataProvider::DetachDocuments(std::vector<AttachmentRecord*>& toInbox,
                                            std::vector<AttachmentRecord*>& toUnattach) {
  if (Approved(kDocumentFeature)) {
    bool refused = false;
    for (AttachmentRecord* record : toInbox) {
      if (IsAllowedToEdit(record, nullptr)) {
        AddDocumentToInbox(record, true);
      } else {
        refused = true;
      }
    }
    if (refused) Warn(kNoModifyRight, true);
    // Unattaching goes through the batch save, which checks the rights itself, so no check is made
    // here.
    if (!toUnattach.empty()) UpdateOnlineDocuments(toUnattach, DocManUtil::kUnattach);
  }
  // Has to stay last, because filing and unattaching still read the records.
  for (std::vector<AttachmentRecord*>* list : {&toInbox, &toUnattach}) {
    for (AttachmentRecord* record : *list) delete record;
    list->clear();
  }
}

// Checks the right for each record, so one refusal does not hold up the others. The pointers stay
// in the caller's list, which this method neither frees nor shortens.
Util::Status DocCenterDataProvider::DeleteAttachmentRecords(std::vector<AttachmentRecord*>& records) {
  Util::Status result;
  if (!Approved(kDeleteFeature)) return result;
  bool refused = false;
  for (AttachmentRecord* record : records) {
    if (IsAllowedToEdit(record, nullptr)) {
      record->DeleteAttachmentRecord(true, nullptr);
    } else {
      refused = true;
    }
  }
  if (refused) Warn(kNoModifyRight, true);
  return result;
}
