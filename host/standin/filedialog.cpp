// The common open-file dialog and the host's set-up of it.  The installed UI
// driver chooses the files (the terminal asks for their paths; a test
// answers from its script); this lays the choice out in the dialog's buffer
// as the platform does.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "host/hosttoolslib.h"
#include "host/sim.h"
#include "host/utilitieslib.h"

namespace {

std::mutex g_helpMutex;
std::string g_helpId;
// Kept per thread, so a dialog on one thread does not change the error another thread reads.
thread_local DWORD t_dialogError = 0;

BOOL Refuse(DWORD error) {
  t_dialogError = error;
  return FALSE;
}

// The first filter of a filter list: its name and its pattern.
void FirstFilter(const char* filters, std::string& name, std::string& pattern) {
  if (filters == nullptr) return;
  name = filters;
  // The pattern starts just behind the zero that ends the name: for a name of 4 characters it is
  // at offset 5. The empty filter built by Initialize still works, as the string's own terminator
  // serves as an empty pattern.
  pattern = filters + name.size() + 1;
}

}  // namespace

void SetFileDialogHapID(const char* helpId) {
  std::lock_guard<std::mutex> lock(g_helpMutex);
  // Null and HAP_NO_HAP_ID both clear the help id, which otherwise stays set for later dialogs.
  g_helpId = helpId != nullptr && std::strcmp(helpId, "HAP_NO_HAP_ID") != 0 ? helpId : "";
}

// The dialog structure receives pointers into m_title and m_filter as well as the caller's
// buffers, so this object and those buffers must outlive its use.
void CFileOpenDlgExtBase::Initialize(OPENFILENAMEA* dialog, char* file, DWORD fileSize, char* fileTitle,
                                     DWORD fileTitleSize, HINSTANCE instance, HWND owner, const char* title,
                                     const char* filterName, const char* pattern, const GlueFSSpecTag* spec, int kind) {
  if (dialog == nullptr) return;
  *dialog = OPENFILENAMEA{};
  dialog->lStructSize = sizeof(OPENFILENAMEA);
  dialog->hwndOwner = owner;
  dialog->hInstance = instance;
  m_title = title != nullptr ? title : "";
  m_filter.clear();
  if (filterName != nullptr && pattern != nullptr) {
    m_filter.append(filterName).push_back('\0');
    m_filter.append(pattern).push_back('\0');
  }
  // This extra zero ends the filter list. Appending a C string leaves out its terminator, which is
  // why the zeros are pushed by hand.
  m_filter.push_back('\0');
  dialog->lpstrFilter = m_filter.data();
  dialog->nFilterIndex = 1;
  dialog->lpstrFile = file;
  dialog->nMaxFile = fileSize;
  if (file != nullptr && fileSize > 0) {
    std::memset(file, 0, fileSize);
    // A preset path must leave room for the zero from the memset. With a buffer of 260, a path of
    // 259 characters is copied; one of 260 is left out whole, not cut.
    if (spec != nullptr && static_cast<DWORD>(spec->path.GetLength()) < fileSize) {
      std::memcpy(file, spec->path.c_str(), static_cast<std::size_t>(spec->path.GetLength()));
    }
  }
  dialog->lpstrFileTitle = fileTitle;
  dialog->nMaxFileTitle = fileTitleSize;
  if (fileTitle != nullptr && fileTitleSize > 0) fileTitle[0] = 0;
  dialog->lpstrTitle = m_title.c_str();
  dialog->Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER;
  if (kind == kChooseSeveralFiles) dialog->Flags |= OFN_ALLOWMULTISELECT;
}

BOOL GetOpenFileNameA(OPENFILENAMEA* dialog) {
  // Clears the error of an earlier call, so it cannot be taken for the outcome of this one.
  t_dialogError = 0;
  if (dialog == nullptr || dialog->lStructSize != sizeof(OPENFILENAMEA)) return Refuse(CDERR_STRUCTSIZE);
  // Two bytes are the minimum because the reply for a short buffer writes the needed size into
  // them.
  if (dialog->lpstrFile == nullptr || dialog->nMaxFile < 2) return Refuse(FNERR_BUFFERTOOSMALL);

  korvex::sim::OpenFileDialog shown;
  shown.title = dialog->lpstrTitle != nullptr ? dialog->lpstrTitle : "";
  FirstFilter(dialog->lpstrFilter, shown.filterName, shown.pattern);
  shown.initialFolder = dialog->lpstrInitialDir != nullptr ? dialog->lpstrInitialDir : "";
  {
    std::lock_guard<std::mutex> lock(g_helpMutex);
    // The id is copied under the lock, which is released before the driver runs and possibly waits
    // for the user.
    shown.helpId = g_helpId;
  }
  shown.multiSelect = (dialog->Flags & OFN_ALLOWMULTISELECT) != 0;
  shown.bufferSize = dialog->nMaxFile;

  std::vector<std::string> paths;
  korvex::sim::UiDriver* driver = korvex::sim::GetUiDriver();
  // No driver, a declined choice and an empty choice all count as cancelling: the result is FALSE
  // with error 0.
  if (driver == nullptr || !driver->ChooseFiles(shown, paths) || paths.empty()) return Refuse(0);

  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> files;
  for (const std::string& path : paths) {
    fs::path absolute = fs::absolute(path, ec);
    // Normalizing lets the folder comparison below work on different spellings: /docs/./a.txt and
    // /docs/b.txt both have the parent /docs.
    files.push_back(ec ? fs::path(path) : absolute.lexically_normal());
  }
  const fs::path folder = files.front().parent_path();
  for (const fs::path& file : files) {
    // The layout for several files stores the folder only once, so the files must share it. A path
    // that ends in a separator has no file name and is refused as well.
    if (file.parent_path() != folder || file.filename().empty()) {
      KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)
      ("The open-file dialog takes files of one folder; %s is not in %s.", file.c_str(), folder.c_str());
      return Refuse(FNERR_INVALIDFILENAME);
    }
  }
  if (files.size() > 1 && !shown.multiSelect) return Refuse(FNERR_INVALIDFILENAME);

  // One file: its full path.  Several: the folder, then each name.
  std::string laid;
  WORD offset = 0;
  if (files.size() == 1) {
    laid = files.front().string();
    // The offset is where the file name starts: /docs/a.txt has 11 characters and its name 5,
    // which gives 6. It is capped to fit a WORD.
    offset = static_cast<WORD>(std::min<std::size_t>(laid.size() - files.front().filename().string().size(), 0xFFFF));
    laid.push_back('\0');
  } else {
    laid = folder.string();
    laid.push_back('\0');
    // Taken after the folder's zero was added, so it points at the first name: 6 for the folder
    // /docs.
    offset = static_cast<WORD>(std::min<std::size_t>(laid.size(), 0xFFFF));
    for (const fs::path& file : files) laid.append(file.filename().string()).push_back('\0');
  }
  // Together with the zero after the last name this makes the double zero by which a reader finds
  // the end of the list.
  laid.push_back('\0');
  if (laid.size() > dialog->nMaxFile) {
    // The platform tells the characters needed in the buffer's first two bytes.
    const std::size_t needed = std::min<std::size_t>(laid.size(), 0xFFFF);
    // Low byte first: a need of 300 characters is stored as 0x2C, 0x01. The count includes the
    // closing zeros.
    dialog->lpstrFile[0] = static_cast<char>(needed & 0xFF);
    dialog->lpstrFile[1] = static_cast<char>((needed >> 8) & 0xFF);
    return Refuse(FNERR_BUFFERTOOSMALL);
  }
  std::memcpy(dialog->lpstrFile, laid.data(), laid.size());
  dialog->nFileOffset = offset;
  const std::string first = files.front().filename().string();
  const std::size_t dot = first.rfind('.');
  dialog->nFileExtension =
      dot == std::string::npos || dot == 0 ? 0 : static_cast<WORD>(std::min<std::size_t>(offset + dot + 1, 0xFFFF));
  if (dialog->lpstrFileTitle != nullptr && dialog->nMaxFileTitle > 0) {
    // A long title is cut to leave room for its zero, and the call still succeeds.
    std::size_t n = std::min<std::size_t>(first.size(), dialog->nMaxFileTitle - 1);
    std::memcpy(dialog->lpstrFileTitle, first.data(), n);
    dialog->lpstrFileTitle[n] = 0;
  }
  return TRUE;
}

DWORD CommDlgExtendedError() {
  return t_dialogError;
}
