/*
 * Keeps a list of the open Doc Center windows and one pointer to the window that counts as the Doc
 * Center. Construction and destruction maintain both, together with the open flag in
 * DocManController, while activation moves the pointer and may refresh. The static calls work
 * either on the pointer, for the title, or on a copy of the list, for refreshing and closing,
 * because those calls can delete forms on the way.
 */
#include "ui/doccenterform.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"
#include "ui/docmanbatchcommand.h"
#include "ui/featuresbridge.h"

namespace {

// The open Doc Centers, oldest first, and the form window of the one the
// module knows as the Doc Center (null when none is open).
std::vector<DocCenterForm*> g_openDocCenters;
FormWinTag* g_docCenterFormWin = nullptr;

}  // namespace

DocCenterForm::DocCenterForm(const char* bridgeLibrary, const char* entry, std::int32_t formId, const char* title,
                             std::int32_t width, std::int32_t height, std::int32_t flag)
    : WPFContainerFormShared(bridgeLibrary, entry, formId, title, width, height, flag), m_formWin(GetFormWinHandle()) {
  g_docCenterFormWin = m_formWin;
  g_openDocCenters.push_back(this);
  DocManController::SetIsDocCenterOpen(true);
}

DocCenterForm::~DocCenterForm() {
  // The form leaves the list first, so that back() below cannot pick the one being destroyed.
  g_openDocCenters.erase(std::remove(g_openDocCenters.begin(), g_openDocCenters.end(), this), g_openDocCenters.end());
  // Another Doc Center still open stays known, and the flag stays set.
  if (g_docCenterFormWin == m_formWin) {
    // With A, B and C open and C known, closing C makes B known, while closing A leaves C known.
    g_docCenterFormWin = g_openDocCenters.empty() ? nullptr : g_openDocCenters.back()->m_formWin;
  }
  DocManController::SetIsDocCenterOpen(!g_openDocCenters.empty());
}

void DocCenterForm::SetRefreshOnActivate(bool refresh) {
  m_refreshOnActivate = refresh;
}

void DocCenterForm::Refresh() {
  FormObjTag* object = FormWinGetObjHandle(m_formWin, featuresbridge::kBridgeObject);
  if (object == nullptr) return;
  // Set before the bridge call, so that a count passed to UpdateTitleCount during the refresh
  // titles this window.
  g_docCenterFormWin = m_formWin;
  FORefreshWPF(object, featuresbridge::kLibrary, featuresbridge::kRefreshDocCenter);
}

void DocCenterForm::RefreshIfDue() {
  if (m_refreshOnActivate && !DocCenterDataProvider::IsCompanyFileClosing()) Refresh();
}

void DocCenterForm::RefreshDocCenter() {
  // Each Refresh makes its own window the known one, so the window known at the start is noted
  // here and put back at the end if it is still open.
  FormWinTag* known = g_docCenterFormWin;
  // A window that a refresh closes leaves the list.
  std::vector<DocCenterForm*> open = g_openDocCenters;
  for (DocCenterForm* form : open) {
    if (std::find(g_openDocCenters.begin(), g_openDocCenters.end(), form) != g_openDocCenters.end()) form->Refresh();
  }
  for (DocCenterForm* form : g_openDocCenters) {
    if (form->m_formWin == known) g_docCenterFormWin = known;
  }
}

void DocCenterForm::UpdateTitleCount(int count) {
  if (g_docCenterFormWin == nullptr) return;
  Util::TString title;
  title.Format("Doc Center (%d)", count);
  FormWinSetTitle(g_docCenterFormWin, title.c_str());
}

FormWinTag* DocCenterForm::GetDocCenterFormWin() {
  return g_docCenterFormWin;
}

void DocCenterForm::CloseAll() {
  // Closing a window deletes its form, which erases itself from the list, so the loop runs over a
  // copy and looks each pointer up before using it.
  std::vector<DocCenterForm*> open = g_openDocCenters;
  for (DocCenterForm* form : open) {
    if (std::find(g_openDocCenters.begin(), g_openDocCenters.end(), form) != g_openDocCenters.end()) {
      FormWinClose(form->m_formWin, 3, 0);
    }
  }
}

void DocCenterForm::OnSaveDesktop(HWND window) {
  std::unique_ptr<DocManBatchCommand> command(new DocManBatchCommand);
  SaveWindowRestoreInfo(window, DocManBatchCommand::kCommandType, command.get());
}

BatchCommand* DocCenterForm::OnCreateBatchCommand() {
  return new DocManBatchCommand;
}

void DocCenterForm::OnWinActivate(bool activated) {
  if (!activated) return;
  g_docCenterFormWin = m_formWin;
  RefreshIfDue();
}

bool DocCenterForm::OnGetIsActiveCursor() {
  g_docCenterFormWin = m_formWin;
  RefreshIfDue();
  return true;
}
