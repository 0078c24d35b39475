// The attachment list form: its life, its table, sorting, the rights it
// checks, scanning, opening and the removal of a record.  Adding files is in
// attachmentrecordform_files.cpp, saving in attachmentrecordform_save.cpp.
#include "paperdeck/attachmentrecordform.h"

#include <algorithm>

#include "host/hostformslib.h"
#include "host/hostuilib.h"
#include "host/winbase.h"
#include "host/winfind.h"
#include "online/docmanpermissionbuckets.h"
#include "online/docmanresults.h"
#include "online/docmanutil.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/docmanscanner.h"
#include "ui/docmandeletedialog.h"

namespace {

using docmanresult::kNotSignedIn;

constexpr short kMsgNoRightToAdd = 2243;
constexpr short kMsgNotSignedIn = 2213;
constexpr short kMsgNoRightToChange = 2244;
constexpr short kMsgNoRightToDelete = 2245;
constexpr short kDeleteFailedMessage = 2282;

// Both codes have the top bit set, so as an HRESULT they are negative and fail SUCCEEDED.
constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80043821);
constexpr HRESULT kSignInCancelled = static_cast<HRESULT>(0x8004381F);

// The dialog kinds of DocManDeleteDialog.
constexpr std::int32_t kAskDelete = 0;
constexpr std::int32_t kAskDeleteAlsoOnline = 1;
constexpr std::int32_t kAskDeletePermanently = 2;

}  // namespace

AttachmentRecordForm::AttachmentRecordForm() {
  InitDropFormats();
}

AttachmentRecordForm::AttachmentRecordForm(AttachmentContext* context, AttachmentsExistType* existState)
    : m_context(context), m_existState(existState) {
  InitDropFormats();
}

AttachmentRecordForm::~AttachmentRecordForm() {
  // The files written for dragged virtual files live as long as the form, because their records
  // refer to them by path until they are saved.
  for (const Util::TString& file : m_temporaryFiles) DeleteFileA(file.c_str());
}

// These bodies keep no count. OnMarkForDelete and OnSave still call the increments and decrements
// at the points where a record is added or taken away.
void AttachmentRecordForm::SetOnlineCount(std::int32_t /*count*/) {}
void AttachmentRecordForm::IncrementOnlineCount() {}
void AttachmentRecordForm::DecrementOnlineCount() {}
void AttachmentRecordForm::SetLocalCount(std::int32_t /*count*/) {}
void AttachmentRecordForm::IncrementLocalCount() {}
void AttachmentRecordForm::DecrementLocalCount() {}

// Accepts every location. A false result would make OnSave return false before it touches a record
// or the exist state.
bool AttachmentRecordForm::PreSaveValidate(NewAttachmentLocationType /*location*/) {
  return true;
}

// Maps table columns to the record's binders. The numbers differ: column 1 is the link, so column
// 2 shows binder 1, and binders 4 and 5 change places, with column 5 showing binder 5 and column 6
// showing binder 4.
bool AttachmentRecordForm::OnTableCreate(KaleoTableTag* table, short tableValue) {
  m_table = table;
  TableRowLayout<AttachmentRecord> layout;
  layout.Binder(0, [](AttachmentRecord& r) { return r.GetBinder(0); })
      .Link(1, [](AttachmentRecord& r) { return &r.GetLink(); })
      .Binder(2, [](AttachmentRecord& r) { return r.GetBinder(1); })
      .Binder(3, [](AttachmentRecord& r) { return r.GetBinder(2); })
      .Binder(4, [](AttachmentRecord& r) { return r.GetBinder(3); })
      .Binder(5, [](AttachmentRecord& r) { return r.GetBinder(5); })
      .Binder(6, [](AttachmentRecord& r) { return r.GetBinder(4); })
      .Binder(7, [](AttachmentRecord& r) { return r.GetBinder(6); });
  return TableSetOffsets(table, tableValue, layout) == 0;
}

std::int32_t AttachmentRecordForm::GetRecordCount() {
  return static_cast<std::int32_t>(m_records.size());
}

// Without a table the result is 0xFFFF, which reads as -1 in a short.
short AttachmentRecordForm::GetCurrentFieldId() {
  return m_table != nullptr ? TableGetCurrentFieldId(m_table) : static_cast<short>(0xFFFF);
}

// The refresh comes first so that the table knows the present records before row 0 is selected.
// New files are inserted at the front, so row 0 is the newest one.
void AttachmentRecordForm::SelectFirstRow(short tableObjId) {
  FormMgrRefreshObj(m_formManager, tableObjId);
  TableSelectRow(m_table, 0, false, -1, false);
  ListMakeSelectionVisible(TableGetList(m_table), 1);
}

// Takes the record out of the list and deletes it, so a pointer to it is dead afterwards. An index
// past the end does nothing.
void AttachmentRecordForm::RemoveRecordAt(std::size_t index, short tableObjId) {
  if (index >= m_records.size()) return;
  AttachmentRecord* record = m_records[index];
  m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(index));
  // The rows are bound to the records: they are bound again before the
  // record goes.
  if (m_formManager != nullptr) FormMgrRefreshObj(m_formManager, tableObjId);
  delete record;
}

// A second click on the sorted column turns the order round, while another column starts
// ascending: with column 3 ascending, clicking 3 gives descending and then clicking 4 gives 4
// ascending.
std::int32_t AttachmentRecordForm::OnSortColumn(std::int32_t column) {
  bool ascending = true;
  if (column == m_sortColumn) ascending = !m_ascending;
  if (!m_records.empty() && TableValidateRow(m_table, true, true)) {
    const std::int32_t row = TableGetLastActiveRow(m_table);
    // The selection is remembered as a pointer, since sorting changes row numbers but not the
    // records themselves. It is looked up again after the sort.
    AttachmentRecord* selected = row >= 0 && static_cast<std::size_t>(row) < m_records.size()
                                     ? m_records[static_cast<std::size_t>(row)]
                                     : nullptr;
    Sort(static_cast<short>(column), ascending);
    if (selected != nullptr) {
      auto at = std::find(m_records.begin(), m_records.end(), selected);
      if (at != m_records.end()) {
        TableSelectRow(m_table, static_cast<std::int32_t>(at - m_records.begin()), false, static_cast<short>(column),
                       false);
      }
    }
  }
  m_sortColumn = static_cast<short>(column);
  m_ascending = ascending;
  return 1;
}

// Tells whether the user's roles leave out adding. If the roles cannot be read the answer is false
// and no warning is shown; a refusal by the online store then surfaces in OnSave.
bool AttachmentRecordForm::UserLacksAddPermission(bool warn) {
  bool error = false;
  const std::vector<Util::TString>& roles = DocManUtil::GetUserRoles(false, error);
  if (error) return false;
  const bool lacking = !DocManPermissionBuckets(roles).CanAdd();
  if (lacking && warn) KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgNoRightToAdd, true);
  return lacking;
}

FormClickReturnType AttachmentRecordForm::OnScan(short tableObjId) {
  if (UserLacksAddPermission(true)) return kFormClickDefault;
  const std::int32_t before = GetRecordCount();
  // The scan files its pages itself.  A list of no object belongs to the
  // online Inbox, so that is where its scans go too, as online documents;
  // a list of an object has its scans attached to the current object.
  const bool inbox = m_context == nullptr;
  DocManScanner::Display(inbox, inbox);
  // A changed record count is the sign that the scan added something to this list.
  if (GetRecordCount() != before) SelectFirstRow(tableObjId);
  return kFormClickDefault;
}

FormClickReturnType AttachmentRecordForm::OnOpenFile() {
  ExecuteCommandInCurrentContext(CCommandAndArgs("kxw:open_file"));
  return kFormClickDefault;
}

// Asks about the last active row, then sets the flag that matches the answer, persists it at once
// if there is a context, and removes the row when that succeeds. Each early return leaves the
// record in the list.
FormClickReturnType AttachmentRecordForm::OnMarkForDelete(short tableObjId, Util::TString /*place*/) {
  if (m_table == nullptr) return kFormClickDefault;
  const std::int32_t row = TableGetLastActiveRow(m_table);
  if (row < 0 || static_cast<std::size_t>(row) >= m_records.size()) return kFormClickDefault;
  const std::size_t index = static_cast<std::size_t>(row);
  AttachmentRecord* record = m_records[index];
  if (!Util::Ops::Verify(record != nullptr, "pRowData != NULL", __FILE__, __LINE__, __func__, __PRETTY_FUNCTION__)) {
    return kFormClickDefault;
  }

  std::int32_t answer = 0;
  {
    DocManDeleteDialog dialog(m_context != nullptr ? m_context->GetTitle() : Util::TString("Inbox"));
    std::int32_t kind = kAskDelete;
    // Local attachment is tested first, so a record that is both local and online gets the
    // permanent question. A record with an ID that is not waiting to be attached is asked about
    // online deletion; one without an ID, such as a newly added file, gets the plain question.
    if (record->GetIsLocallyAttached()) {
      kind = kAskDeletePermanently;
    } else if (!record->GetRecordID().IsEmpty() && !record->GetIsToBeAttached()) {
      kind = kAskDeleteAlsoOnline;
    }
    answer = dialog.Show(kind);
  }
  if (answer == DocManDeleteDialog::kNotConfirmed) return kFormClickDefault;

  bool marked = false;
  TableCloseRow(m_table, false);
  if (answer == DocManDeleteDialog::kConfirmed) {
    if (record->GetIsToBeAttached()) {
      // Chosen for attaching only: it just leaves the list.
      record->SetIsToBeAttached(false);
    } else {
      if (record->GetIsLocallyAttached() && SafelyDeleteFile(record->GetFileName()).Succeeded()) {
        DecrementLocalCount();
      }
      // A plain confirmation unattaches an online document; it does not flag it for deletion. A
      // record without an ID has nothing to persist, so it stays unmarked and just leaves the
      // list.
      if (!record->GetRecordID().IsEmpty()) {
        record->SetIsToBeUnattached(1);
        marked = true;
      }
    }
  } else {
    // The remaining answer asks for deletion of the online document itself.
    record->SetIsToBeDeleted(1);
    marked = true;
  }

  if (marked && m_context != nullptr) {
    HRESULT result = record->PersistWithContext(m_context, true, !record->GetAttachedTo().IsEmpty());
    if (SUCCEEDED(result)) {
      DecrementOnlineCount();
    } else {
      // The record stays listed after a failure. A permission refusal clears the flag, so the next
      // OnSave does not try the same thing again; after a sign-in failure the flag stays and
      // OnSave picks the record up.
      if (m_existState != nullptr) {
        if (result == kNoPermission) {
          if (record->GetIsToBeDeleted()) {
            KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgNoRightToDelete, true);
            record->SetIsToBeDeleted(0);
          } else {
            KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgNoRightToChange, true);
            record->SetIsToBeUnattached(0);
          }
        } else if (result == kNotSignedIn) {
          KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgNotSignedIn, false);
          // Without a sign-in, "none" can no longer be vouched for, so it becomes undetermined.
          if (*m_existState == kAttachmentsNone) *m_existState = kAttachmentsNotDetermined;
        } else if (result == kSignInCancelled) {
          if (*m_existState == kAttachmentsNone) *m_existState = kAttachmentsNotDetermined;
        }
      }
      return kFormClickDefault;
    }
  }

  RemoveRecordAt(index, tableObjId);
  // Only records with an ID count here: if two new files without IDs are all that remains, the
  // state still becomes none.
  if (marked && m_existState != nullptr &&
      std::none_of(m_records.begin(), m_records.end(),
                   [](const AttachmentRecord* r) { return r != nullptr && !r->GetRecordID().IsEmpty(); })) {
    *m_existState = kAttachmentsNone;
  }
  return kFormClickDefault;
}

// Deletes a file and warns the user on failure. The attributes are set to normal first because
// DeleteFileA refuses a read-only file. A file that is already missing counts as deleted.
Util::Status SafelyDeleteFile(Util::TString path) {
  if (!SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL)) {
    // Read at once, before logging or another call can replace the thread's last error.
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return Util::Status::OK();
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("GetLastError() from SetFileAttributes() in SafelyDeleteFile - %d : %s.", static_cast<int>(error), path.c_str());
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kDeleteFailedMessage, false);
    return Util::Status::Fail();
  }
  if (!DeleteFileA(path.c_str())) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("GetLastError() from DeleteFile() in SafelyDeleteFile - %d : %s.", static_cast<int>(GetLastError()), path.c_str());
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kDeleteFailedMessage, false);
    return Util::Status::Fail();
  }
  return Util::Status::OK();
}
