// DocCenterForm: the container of the Doc Center, the modeless window that
// lists every document of the company file, kept in the host's bridge
// library.  The host commands that open it make it; from its display on it
// belongs to its window, which deletes it when it closes.
//
// Several Doc Centers may be open at once; each keeps its own window and
// its own refresh on activation.  The module knows one of them as the Doc
// Center: the newest one, or the one the user last turned to; its title
// shows the document count that the Doc Center's list holds.  When that one
// closes, the newest of the others becomes the Doc Center.
#pragma once

#include "host/hostformslib.h"

class DocCenterForm : public WPFContainerFormShared {
 public:
  // Makes the container's window, which becomes the Doc Center; refreshing
  // on activation is off.
  DocCenterForm(const char* bridgeLibrary, const char* entry, std::int32_t formId, const char* title,
                std::int32_t width, std::int32_t height, std::int32_t flag);
  ~DocCenterForm() override;

  // Whether the window refreshes its list whenever it becomes the active
  // window or the user acts in it.
  void SetRefreshOnActivate(bool refresh);

  // Refreshes every open Doc Center (its bridge window's "RefreshDocCenter");
  // nothing when none is open.
  static void RefreshDocCenter();
  // Titles the Doc Center "Doc Center (" + count + ")"; nothing when none is
  // open.
  static void UpdateTitleCount(int count);
  // The Doc Center's form window, or null when none is open.
  static FormWinTag* GetDocCenterFormWin();
  // Closes every open Doc Center.
  static void CloseAll();

  // Keeps the window's place with the icon-bar command that opens it again.
  void OnSaveDesktop(HWND window) override;
  // A new DocManBatchCommand.
  BatchCommand* OnCreateBatchCommand() override;
  // Activated, the window becomes the Doc Center and, when it refreshes on
  // activation and the company file is not closing, refreshes itself.
  void OnWinActivate(bool activated) override;
  // The same refresh as on activation; true.
  bool OnGetIsActiveCursor() override;

 private:
  // Makes this window the Doc Center and refreshes it.
  void Refresh();
  // Refreshes when the window refreshes on activation and the company file
  // is not closing.
  void RefreshIfDue();

  FormWinTag* m_formWin;
  bool m_refreshOnActivate = false;
};
