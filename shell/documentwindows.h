// The host's document windows in the shell: the Doc Center, the attach
// dialog and the mini Doc Center as terminal windows.  The shell supplies
// them as the windows of the host's bridge library (FeaturesBridgeLib), so
// that the module's containers start them by entry name as the host's do;
// they call DocCenterDataProvider, DocManController and AttachmentRecord as
// the host's windows do.  The terminal UI driver shows them and hands them
// the user's lines: list, add, open, save, detach, delete, close, and the
// commands of each window.
#pragma once

namespace kxshell {

class Console;

// Makes the three entries of the bridge library terminal windows that write
// to `console`; `offline` (which must outlive them) says whether kxhost runs
// without an online store.
void InstallDocumentWindows(Console& console, const bool& offline);
// Takes the entries back.
void RemoveDocumentWindows();

}  // namespace kxshell
