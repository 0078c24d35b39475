// The platform's common open-file dialog as the host's file dialogs call it.
// Here the dialog is the installed UI driver's (korvex::sim::UiDriver::
// ChooseFiles): the terminal asks for the files' paths, a test answers
// from its script.
#pragma once

#include "host/platform.h"

// The dialog's set-up and, once it has closed, the files chosen.
struct OPENFILENAMEA {
  DWORD lStructSize;  // sizeof(OPENFILENAMEA)
  HWND hwndOwner;
  HINSTANCE hInstance;
  const char* lpstrFilter;  // pairs of a filter's name and pattern, each ended by a zero; a second zero ends them
  char* lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  // The chosen files: one file's full path; or, with OFN_ALLOWMULTISELECT
  // and several files, their folder and then each file's name, each ended
  // by a zero, the list ended by a second zero.
  char* lpstrFile;
  DWORD nMaxFile;  // the characters lpstrFile holds
  char* lpstrFileTitle;
  DWORD nMaxFileTitle;
  const char* lpstrInitialDir;  // the folder the dialog opens in; null or empty: its own choice
  const char* lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;     // where the (first) file's name starts in lpstrFile
  WORD nFileExtension;  // where its extension starts (0 for none)
  const char* lpstrDefExt;
};

#define OFN_HIDEREADONLY 0x00000004u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_EXPLORER 0x00080000u

// CommDlgExtendedError's codes.
#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_DIALOGFAILURE 0xFFFFu
#define FNERR_INVALIDFILENAME 0x3002u
#define FNERR_BUFFERTOOSMALL 0x3003u

// Shows the dialog and waits until it has closed.  TRUE when files were
// chosen (lpstrFile, nFileOffset and nFileExtension hold them); FALSE when
// the user cancelled or the dialog failed, CommDlgExtendedError telling
// which: 0 cancelled; FNERR_BUFFERTOOSMALL when the choice does not fit
// lpstrFile (whose first two bytes then hold the characters it needs);
// FNERR_INVALIDFILENAME for files of several folders, or several files
// where one may be chosen; CDERR_STRUCTSIZE for a bad lStructSize.
BOOL GetOpenFileNameA(OPENFILENAMEA* dialog);
// The reason of the calling thread's last failed or cancelled dialog.
DWORD CommDlgExtendedError();
