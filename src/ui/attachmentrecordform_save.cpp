// The attachment list form's save: new records go online or into the
// context's local storage, changed and marked ones are persisted, and each
// refusal of the online store is shown once as it should be.
#include <cstdint>
#include <vector>

#include "host/hostbrowserlib.h"
#include "host/hostmainmodule.h"
#include "host/winbase.h"
#include "online/docmanresults.h"
#include "online/docmanutil.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/attachmentrecordform.h"
#include "paperdeck/paperdeck.h"

namespace {

using docmanresult::kNotSignedIn;

constexpr short kHostMessages = 2003;
constexpr short kMsgStorageLimit = 2209;
constexpr short kMsgNotSignedIn = 2213;
constexpr short kMsgTooLarge = 2242;
constexpr short kMsgNoRightToAdd = 2243;
constexpr short kMsgNoRightToChange = 2244;
constexpr short kMsgNotAllSaved = 2246;
constexpr short kMsgLatePayment = 2271;
constexpr short kMsgRefused = 2272;
constexpr short kMsgNoRightToChangeAttached = 2274;
constexpr short kZeroSizeTemplate = 19200;
constexpr short kZeroSizeTable = 113;
constexpr short kZeroSizeText = 114;

// This is 100 * 1024 * 1024 bytes. The test is "greater than", so a file of exactly this size is
// still sent.
constexpr std::int32_t kMaxOnlineFileSize = 104857600;

constexpr HRESULT kStorageLimit = static_cast<HRESULT>(0x80043807);
constexpr HRESULT kSignInCancelled = static_cast<HRESULT>(0x8004381F);
constexpr HRESULT kTooLarge = static_cast<HRESULT>(0x80043820);
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80043821);
constexpr HRESULT kLatePayment = static_cast<HRESULT>(0x8004382C);
constexpr HRESULT kRefused = static_cast<HRESULT>(0x8004382D);

}  // namespace

namespace {

// What one save keeps while it walks the list.
struct SaveRun {
  // Refers to OnSave's own parameter, so a change made through the run is seen by the loop and by
  // the caller at once.
  AttachmentsExistType& exist;
  NewAttachmentLocationType location;
  bool ok = true;
  // Set at the first refusal to add; the walk then passes over the remaining new records, which
  // would be refused too.
  bool addRefused = false;
  // Keeps the general warning about changing to one per save.
  bool modifyWarned = false;
  // Set once a record has been dealt with, whether it succeeded or not; it decides whether the
  // survey is shown.
  bool handled = false;
  bool ended = false;  // a refusal that ends the save
};

// Turns "none" into undetermined and leaves every other state alone, so attachments already found
// stay known.
void MarkUndetermined(AttachmentsExistType& exist) {
  if (exist == kAttachmentsNone) exist = kAttachmentsNotDetermined;
}

}  // namespace

// Walks the list by index, because records are inserted and removed on the way, and sends each
// new, changed or marked one online, into local storage, or both. The result is false when a store
// refused a record; a record dropped for its size does not make it false.
bool AttachmentRecordForm::OnSave(AttachmentsExistType& exist, NewAttachmentLocationType location) {
  if (!PreSaveValidate(location)) return false;
  SaveRun run{exist, location};
  // What was known before the save is dropped and has to be shown again by the records. "None"
  // stays until a record proves otherwise.
  if (exist == kAttachmentsExist || exist == kAttachmentsNotDetermined) exist = kAttachmentsNotDetermined;
  const short tableId = GetTableObjId();

  // The online steps of the record at `index`.  Returns the index of the
  // next record to handle.
  auto online = [&](std::size_t index) -> std::size_t {
    AttachmentRecord* record = m_records[index];
    const bool isNew = record->GetRecordID().IsEmpty();
    const std::int32_t size = record->GetFileSizeNumeric();
    // An empty file is reported and dropped from the list. The same index is returned because the
    // next record has moved into its place: after removing record 2 of 0 to 4, the former record 3
    // is at 2.
    if (size == 0) {
      Util::TString format(GetPaperdeckInstance(), kZeroSizeTable, kZeroSizeText);
      Util::TString text;
      text.Format(format, record->GetFileName().c_str());
      const std::vector<Util::TString> texts{text};
      KXActionMessageO(0, KX_SOURCE_CONTEXT(), GetKXWinInstance(), kZeroSizeTemplate, &texts, false);
      RemoveRecordAt(index, tableId);
      run.handled = true;
      return index;
    }
    // Sizes beyond 32 bits were capped at INT32_MAX when the file was added, so they are caught
    // here as well.
    if (size > kMaxOnlineFileSize) {
      KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgTooLarge, false);
      RemoveRecordAt(index, tableId);
      run.handled = true;
      return index;
    }

    // The title the user typed in the list's Title column is the document's
    // title online; the store keeps the name for the file.
    if (isNew && !record->GetName().IsEmpty()) record->SetTitle(record->GetName());
    // A new record's file name becomes its bare name as it is sent; the
    // file it came from is kept here.
    const Util::TString source = record->GetFileName();
    HRESULT result = m_context != nullptr
                         ? record->PersistWithContext(m_context, true, !record->GetAttachedTo().IsEmpty())
                         : record->PersistWithoutContext(true);
    if (SUCCEEDED(result)) {
      run.exist = kAttachmentsExist;
      // When the file is to be stored locally too, the local step still has to copy from it and
      // does the deleting itself.
      if (run.location != kNewAttachmentOnlineAndLocal && !record->GetIsLocalCopySaved()) {
        DeleteFileA(source.c_str());
      }
      // An existing document newly attached to this context counts as one more, just like a new
      // one.
      if (isNew || record->GetIsToBeAttached()) {
        IncrementOnlineCount();
        TrackingBrowser::TrackCustomLink("Attachments_AttachedOneOnline", "docman");
      }
      FormMgrRefresh(m_formManager, true);
      run.handled = true;
      return index + 1;
    }

    run.ok = false;
    if (isNew) {
      m_lastSaveResult = ONLINE_NEW_ATTACHMENT;
      if (result == kNoPermission && !run.addRefused) {
        KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgNoRightToAdd, true);
        run.addRefused = true;
        m_lastSaveResult = NO_PERMISSION_TO_ADD;
      }
    } else {
      m_lastSaveResult = ONLINE_EXISTING_ATTACHMENT;
      // A failed change to a document that was already attached leaves it there, so attachments
      // exist.
      if (!record->GetIsToBeAttached()) run.exist = kAttachmentsExist;
      if (result == kNoPermission) {
        // This message names the file and what it is attached to, so it is shown for each such
        // record, unlike the general one below, which comes once.
        if (record->GetIsToBeAttached() && !record->GetAttachedTo().IsEmpty()) {
          Util::TString format(GetKXWinInstance(), kHostMessages, kMsgNoRightToChangeAttached);
          Util::TString text;
          text.FormatPositional(format, record->GetLink().fileName, record->GetAttachedTo());
          KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), text.c_str(), true);
          m_lastSaveResult = NO_PERMISSION_TO_MODIFY_PREVIOUSLY_ATTACHED_ITEM;
        } else if (!run.modifyWarned) {
          KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgNoRightToChange, true);
          run.modifyWarned = true;
          m_lastSaveResult = NO_PERMISSION_TO_MODIFY;
        }
      }
    }

    // The codes below replace the result set above with a more exact one. Storage limit, missing
    // sign-in and cancelled sign-in end the walk, as later records would meet the same obstacle;
    // size, payment and refusal concern the record at hand and let it go on.
    if (result == kStorageLimit) {
      KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgStorageLimit, false);
      MarkUndetermined(run.exist);
      m_lastSaveResult = ONLINE_DISK_LIMIT_REACHED;
      run.ended = true;
    } else if (result == kNotSignedIn) {
      KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgNotSignedIn, false);
      MarkUndetermined(run.exist);
      m_lastSaveResult = NOT_LOGGED_IN;
      run.ended = true;
    } else if (result == kSignInCancelled) {
      MarkUndetermined(run.exist);
      m_lastSaveResult = LOGIN_CANCELED_BY_USER;
      run.ended = true;
    } else if (result == kTooLarge) {
      KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgTooLarge, false);
      m_lastSaveResult = FILE_TOO_LARGE;
    } else if (result == kLatePayment) {
      KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgLatePayment, false);
      m_lastSaveResult = LATE_PAYMENT;
    } else if (result == kRefused) {
      KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgRefused, false);
      m_lastSaveResult = GENERIC_ERROR;
    }
    if (run.ended) return index + 1;
    FormMgrRefresh(m_formManager, true);
    run.handled = true;
    return index + 1;
  };

  // The local steps of the record at `index`; nothing without a context.
  auto local = [&](std::size_t index) -> std::size_t {
    if (m_context == nullptr) return index + 1;
    AttachmentRecord* record = m_records[index];
    Util::TString stored;
    if (m_context->SaveLocalAttachment(record->GetFileName(), stored, 0)) {
      record->SetName(Util::TString());
      record->SetDescription1(Util::TString());
      record->SetDescription2(Util::TString());
      // No longer dirty, the record is passed over by the next save and counted as an existing
      // attachment.
      record->SetIsDirty(0);
      record->SetIsLocallyAttached(1);
      IncrementLocalCount();
      TrackingBrowser::TrackCustomLink("Attachments_AttachedOneLocally", "docman");
      run.exist = kAttachmentsExist;
      // The file is in local storage now; only then may the one it came
      // from go.
      if (!record->GetIsLocalCopySaved()) DeleteFileA(record->GetFileName().c_str());
    } else {
      // The record stays dirty, so a later save tries it again.
      run.ok = false;
      m_lastSaveResult = LOCAL_NEW_ATTACHMENT;
    }
    FormMgrRefresh(m_formManager, true);
    run.handled = true;
    return index + 1;
  };

  if (TableValidateRow(m_table, true, false)) {
    TableCloseRow(m_table, true);
    std::size_t index = 0;
    while (index < m_records.size() && !run.ended) {
      AttachmentRecord* record = m_records[index];
      if (record == nullptr) {
        ++index;
        continue;
      }
      // An untouched record needs no work, but its presence shows that attachments exist.
      if (!record->GetIsDirty() && !record->GetIsToBeDeleted() && !record->GetIsToBeUnattached()) {
        exist = kAttachmentsExist;
        ++index;
        continue;
      }
      const bool isNew = record->GetRecordID().IsEmpty();
      if (isNew && run.addRefused) {
        ++index;
        continue;
      }
      if (isNew && location == kNewAttachmentOnlineAndLocal) {
        // A copy goes online; the record itself into local storage.
        m_records.insert(m_records.begin() + static_cast<std::ptrdiff_t>(index), new AttachmentRecord(*record));
        const std::size_t before = m_records.size();
        std::size_t next = online(index);
        // A refusal that ends the save also skips the local step for the original.
        if (run.ended) break;
        // The copy may have left the list for its size.
        const std::size_t own = m_records.size() < before ? index : next;
        index = local(own);
      } else if (location == kNewAttachmentOnline || location == kNewAttachmentOnlineAndLocal || !isNew) {
        // Changes to existing records go online whatever the location, since that is where they
        // are kept. What remains is a new record meant for local storage alone.
        index = online(index);
      } else {
        index = local(index);
      }
    }
    if (run.handled) DocManUtil::ShowSatisfactionSurvey();
  }

  // An empty list proves "none" only for a user who may view the attachments and has not declined
  // to sign in; otherwise it may be empty because nothing could be read, and the state stays
  // undetermined.
  if (m_records.empty() && !DocManUtil::IsSignInDeclined() && m_context != nullptr &&
      m_context->CurrentUserHasViewPermission() && exist == kAttachmentsNotDetermined) {
    exist = kAttachmentsNone;
  }
  // Closes the save with one general message, after the particular warnings shown on the way.
  if (!run.ok) KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgNotAllSaved, false);
  return run.ok;
}
