/*
 * Runs the inbox window as a form whose reference value is this object. Display creates the form,
 * and FormProc and TableProc fetch the object back from that value and pass events on to the
 * member functions. A table row and its record are matched by position in m_records, which
 * selection, colouring, sorting and change tracking share. Dragged data comes in through the
 * drop-target methods, where the verdict of DragEnter governs the DragOver and Drop that follow.
 * The destroy event has to be the last use of the object, because it deletes it.
 */
#include "ui/docmanuploadinboxui.h"

#include <algorithm>

#include "host/hostmainmodule.h"
#include "host/hosttoolslib.h"
#include "host/hostuilib.h"
#include "host/winuser.h"
#include "online/docmanutil.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/paperdeck.h"
#include "ui/docmanopenfilecommand.h"

namespace {

constexpr short kMsgNotSignedIn = 2213;
constexpr std::int32_t kTableValue = 180;
constexpr short kContextMenu = 307;
constexpr short kMenuItem = 2581;
constexpr short kFileNameColumn = 1;
constexpr short kStatusClearBitmap = 4519;
constexpr short kStatusSetBitmap = 4518;
constexpr std::int32_t kDeletedColour = 0x290013;
constexpr std::int32_t kReadOnlyColour = 0x29FFFE;
constexpr std::int32_t kTableOptions = 0xA000;
constexpr short kHeaderHeight = 59;

// The window being opened: a window whose form never came to be deletes
// its object in Display, one that did in its destroy event.
DocManUploadInboxUI* g_opening = nullptr;

}  // namespace

DocManUploadInboxUI::DocManUploadInboxUI() = default;

DocManUploadInboxUI::~DocManUploadInboxUI() {
  // The list is inherited, so it outlives this destructor's body; clearing it leaves no dangling
  // pointers for the base class's destructor.
  for (AttachmentRecord* record : m_records) delete record;
  m_records.clear();
}

void DocManUploadInboxUI::Display() {
  const std::int32_t colour = GetKaleoColor(0, -3);
  g_opening = this;
  FormWinTag* form = FormWinCreate(GetPaperdeckInstance(), kForm, &DocManUploadInboxUI::FormProc, this, 0, nullptr, 0,
                                   0, FormCreateValue(this), false, nullptr,
                                   {FOInitHeader(colour), FOInitTable(kTableValue, &DocManUploadInboxUI::TableProc)});
  // The destroy event can arrive while FormWinCreate is still running, for instance after
  // OnGetData has refused, and the object is then already deleted. OnDestroy clears g_opening in
  // that case, so this test compares only an address and no member is touched afterwards.
  if (g_opening == this) {
    g_opening = nullptr;
    // No destroy event came: the form was never made.
    if (form == nullptr) delete this;
  }
}

std::int32_t DocManUploadInboxUI::FormProc(FormWinTag* form, FormEventType event, FormObjTag* /*object*/,
                                           short objectId, std::int32_t a, std::int32_t b) {
  auto* ui = static_cast<DocManUploadInboxUI*>(FormWinGetRefCon(form));
  if (ui == nullptr) return 0;
  switch (event) {
    case kFormEvtCreate:
      // The member functions answer true for success, but the form is given 0 for success and 1
      // for failure, hence the inversion here and for the data event.
      return ui->OnCreate(form) ? 0 : 1;
    case kFormEvtGetData:
      return ui->OnGetData() ? 0 : 1;
    case kFormEvtObjClick:
      return ui->OnObjClick(objectId);
    case kFormEvtColumnClick:
      return ui->OnSortColumn(a);
    case kFormEvtRightClick:
      return FormArgFromPointer(ui->OnRightClick(objectId, a, b));
    case kFormEvtReleaseMenu:
      delete FormArgToPointer<MenuInfo>(a);
      return 0;
    case kFormEvtMenuUpdate:
      GlueEnableMenuItem(FormArgToPointer<HMENU__>(a), kMenuItem);
      return 0;
    case kFormEvtCommandContext:
      if (KXCommandMap* map = FormArgToPointer<KXCommandMap>(a)) map->Add(new DocManOpenFileCommand);
      return 0;
    case kFormEvtFilesDropped:
      return ui->OnDropFiles(objectId, FormArgToPointer<HDROP__>(a));
    case kFormEvtDestroy:
      ui->OnDestroy();
      return 0;
    default:
      return 0;
  }
}

std::int32_t DocManUploadInboxUI::TableProc(KaleoTableTag* table, TableEventType event, std::int32_t a,
                                            std::int32_t b) {
  auto* ui = static_cast<DocManUploadInboxUI*>(FormWinGetRefCon(FormWinGetHandleFromTable(table)));
  if (ui == nullptr) return 0;
  switch (static_cast<int>(event)) {
    case kTableEvtCreated:
      return ui->OnTableCreate(table, static_cast<short>(a)) ? 0 : 1;
    case kTableEvtNewRow: {
      // The table's own row object: it stands in for the list's record of
      // its row (AllocateBinders), and is no list entry.
      auto* row = new AttachmentRecord;
      row->Init(ui);
      return FormArgFromPointer(row);
    }
    // Frees the row object made in the new-row event. The records in m_records are separate
    // objects and are freed by the window's destructor.
    case kTableEvtDeleteRowData:
      delete FormArgToPointer<AttachmentRecord>(a);
      return 1;
    case 99:
    case 150:
      return 1;
    case kTableEvtAllocBinders:
      if (AttachmentRecord* row = FormArgToPointer<AttachmentRecord>(b)) row->AllocateBinders(a);
      return 0;
    case kTableEvtRowCount:
      return ui->GetRecordCount();
    case kTableEvtRowChanged:
      // The row number is checked for a negative value before the cast, since -1 would otherwise
      // turn into a huge unsigned index.
      if (a >= 0 && static_cast<std::size_t>(a) < ui->m_records.size() && ui->m_records[a] != nullptr) {
        ui->m_records[a]->SetIsDirty(1);
      }
      return 0;
    case kTableEvtSelectionChanged:
      ui->OnSelectionChanged(a);
      return 0;
    case kTableEvtCellColour:
      return ui->GetCellColor(FormArgToPointer<TableCellColour>(b));
    case kTableEvtOptions:
      return kTableOptions;
    case kTableEvtHeaderHeight:
      if (short* height = FormArgToPointer<short>(a)) *height = kHeaderHeight;
      return 1;
    default:
      return 0;
  }
}

bool DocManUploadInboxUI::OnCreate(FormWinTag* form) {
  m_formManager = FormWinGetMgrHandle(form);
  // Nothing is selected yet, so both buttons start disabled; OnSelectionChanged enables them once
  // a row is chosen.
  FormMgrDisableObj(m_formManager, kViewButton);
  FormMgrDisableObj(m_formManager, kDeleteButton);
  TableSetFieldFormat(m_table, 0, 1, 0);
  FOClrSetGraphics(TableGetColumnObj(m_table, 0), GetPaperdeckInstance(), kStatusClearBitmap, 0, kStatusSetBitmap, 0,
                   1);
  m_dropWindow = FormMgrGetWindow(m_formManager);
  // OLE takes a reference of its own here, raising the count from its initial 1 to 2. The window
  // handle is kept because OnDestroy needs the same one to undo both registrations.
  RegisterDragDrop(m_dropWindow, this);
  DragAcceptFiles(m_dropWindow, TRUE);
  return true;
}

bool DocManUploadInboxUI::OnGetData() {
  bool error = false;
  const Util::TString ticket = DocManUtil::GetAuthenticationTicket(true, error, false);
  // The flag is tested before the ticket so that a cancelled sign-in closes the window silently;
  // only an empty ticket without the flag brings up the warning.
  if (error) return false;
  if (ticket.IsEmpty()) {
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgNotSignedIn, false);
    return false;
  }
  DocManUtil::ShowStorageUsage(m_formManager, kUsageLabel, kUsageMeter, kUsageText);
  return true;
}

std::int32_t DocManUploadInboxUI::OnObjClick(short objectId) {
  switch (objectId) {
    case 51: {
      // OK saves and closes, whatever the save's outcome.
      AttachmentsExistType exist = kAttachmentsNone;
      OnSave(exist, kNewAttachmentOnline);
      return kFormClickDefault;
    }
    case kLocalFilesButton:
      return OnBrowse(kTable);
    case kScannerButton:
      return OnScan(kTable);
    case kViewButton:
      return OnOpenFile();
    case kDeleteButton:
      return OnMarkForDelete(kTable, "Inbox");
    default:
      return kFormClickDefault;
  }
}

MenuInfo* DocManUploadInboxUI::OnRightClick(short objectId, std::int32_t x, std::int32_t y) {
  if (objectId != kTable || m_table == nullptr) return nullptr;
  if (ListPointToItem(TableGetList(m_table), x, y) == -1) return nullptr;
  if (GetCurrentFieldId() != kFileNameColumn) return nullptr;
  // The menu is allocated for the form, which hands it back in the release-menu event, where
  // FormProc deletes it.
  return new MenuInfo(kContextMenu, GetKXWinInstance(), 0, 1);
}

void DocManUploadInboxUI::OnDestroy() {
  // Tells a Display that is still waiting in FormWinCreate that the object is gone, so that it
  // does not delete it a second time.
  if (g_opening == this) g_opening = nullptr;
  // Must come before the deletion, as OLE holds a pointer to this object until then. Revoking
  // gives back OLE's reference, taking the count from 2 to 1 when nobody else holds one, so
  // Release does not delete the object and the statement below does.
  RevokeDragDrop(m_dropWindow);
  DragAcceptFiles(m_dropWindow, FALSE);
  delete this;
}

void DocManUploadInboxUI::OnSelectionChanged(std::int32_t row) {
  if (row >= 0) {
    FormMgrEnableObj(m_formManager, kViewButton);
    FormMgrEnableObj(m_formManager, kDeleteButton);
  } else {
    FormMgrDisableObj(m_formManager, kViewButton);
    FormMgrDisableObj(m_formManager, kDeleteButton);
  }
  // With no row selected (-1) the buttons have just been disabled and there is no record whose
  // state could be shown.
  if (row < 0 || static_cast<std::size_t>(row) >= m_records.size() || m_records[row] == nullptr) return;
  // A record marked for deletion stays in the list. Its columns 0, 2, 3 and 4 are locked and the
  // button offers to take the mark back; selecting an unmarked row has to restore both, because
  // the table and the button are shared by all rows.
  if (m_records[row]->GetIsToBeDeleted()) {
    TableDisableColumns(m_table, {2, 3, 4, 0}, false);
    FormMgrSetObjTitle(m_formManager, kDeleteButton, "Undelete");
  } else {
    TableEnableColumns(m_table, {2, 3, 4, 0}, false);
    FormMgrSetObjTitle(m_formManager, kDeleteButton, "Delete");
  }
}

std::int32_t DocManUploadInboxUI::GetCellColor(TableCellColour* request) {
  if (request == nullptr || request->row < 0 || static_cast<std::size_t>(request->row) >= m_records.size()) return 0;
  const AttachmentRecord* record = m_records[static_cast<std::size_t>(request->row)];
  if (record == nullptr) return 0;
  // The deletion mark is tested first and so wins over the read-only colour. Column 6 of a marked
  // record gets kDeletedColour, column 6 of an unmarked one kReadOnlyColour, and column 2 of an
  // unmarked one returns 0 with the request's colour unchanged.
  if (record->GetIsToBeDeleted()) {
    request->colour = kDeletedColour;
    return 1;
  }
  if (request->column == 5 || request->column == 6 || request->column == 7) {
    request->colour = kReadOnlyColour;
    return 1;
  }
  return 0;
}

void DocManUploadInboxUI::Sort(short column, bool ascending) {
  // Reorders the records themselves, so a row number obtained before the sort may now mean another
  // record. The refresh makes the table ask again for what each row shows.
  std::sort(m_records.begin(), m_records.end(), AttachmentRecordsComparator{column, ascending});
  FormMgrRefreshObj(m_formManager, kTable);
}

short DocManUploadInboxUI::GetTableObjId() {
  return kTable;
}

bool DocManUploadInboxUI::AttachmentRecordsComparator::operator()(const AttachmentRecord* lhs,
                                                                  const AttachmentRecord* rhs) const {
  if (!KX_VERIFY(lhs != NULL && rhs != NULL)) return false;
  auto texts = [this](const Util::TString& left, const Util::TString& right) {
    const int order = Util::CompareStrings(left.c_str(), right.c_str(), Util::kCaseSensitive);
    // Descending order uses the opposite strict comparison, not the negation of the ascending one:
    // equal texts must give false in both directions, or std::sort would have undefined behaviour.
    return ascending ? order < 0 : order > 0;
  };
  switch (column) {
    case 1:
      return texts(lhs->GetLink().fileName, rhs->GetLink().fileName);
    case 2:
      return texts(lhs->GetName(), rhs->GetName());
    case 3:
      return texts(lhs->GetDescription1(), rhs->GetDescription1());
    case 4:
      return texts(lhs->GetDescription2(), rhs->GetDescription2());
    case 5:
      return ascending ? lhs->GetDateAdded() < rhs->GetDateAdded() : lhs->GetDateAdded() > rhs->GetDateAdded();
    case 6:
      return texts(lhs->GetUserName(), rhs->GetUserName());
    case 7:
      // Sizes are compared as numbers, so ascending order puts 900 before 1200, where a comparison
      // of texts would start with "1200".
      return ascending ? lhs->GetFileSizeNumeric() < rhs->GetFileSizeNumeric()
                       : lhs->GetFileSizeNumeric() > rhs->GetFileSizeNumeric();
    default:
      return false;
  }
}

HRESULT DocManUploadInboxUI::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDropTarget) {
    // The caller receives a counted reference and must give it back through Release.
    AddRef();
    *object = static_cast<IDropTarget*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG DocManUploadInboxUI::AddRef() {
  return ++m_refs;
}

ULONG DocManUploadInboxUI::Release() {
  // The new count is kept in a local variable because m_refs no longer exists once the object has
  // been deleted.
  const ULONG left = --m_refs;
  if (left == 0) delete this;
  return left;
}

HRESULT DocManUploadInboxUI::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
  // DragOver is not given the data object, so the verdict is stored here for it and for Drop.
  m_dropAccepted = CanAcceptData(data);
  if (effect == nullptr) return E_INVALIDARG;
  if (!m_dropAccepted) {
    *effect = DROPEFFECT_NONE;
  } else {
    *effect = GetDropEffect(keyState, point, *effect);
    SetFocus(m_dropWindow);
  }
  return S_OK;
}

HRESULT DocManUploadInboxUI::DragOver(DWORD keyState, POINTL point, DWORD* effect) {
  if (effect == nullptr) return E_INVALIDARG;
  *effect = m_dropAccepted ? GetDropEffect(keyState, point, *effect) : DROPEFFECT_NONE;
  return S_OK;
}

HRESULT DocManUploadInboxUI::DragLeave() {
  // The stored verdict may stay as it is, since the next DragEnter overwrites it.
  return S_OK;
}

HRESULT DocManUploadInboxUI::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
  if (effect == nullptr) return E_INVALIDARG;
  // Refused data is reported as S_OK with no effect: the call itself succeeded, but nothing was
  // taken.
  if (!m_dropAccepted) {
    *effect = DROPEFFECT_NONE;
    return S_OK;
  }
  DropFileGroup(data);
  *effect = GetDropEffect(keyState, point, *effect);
  return S_OK;
}
