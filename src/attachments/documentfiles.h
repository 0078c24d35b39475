// What the operations on documents as files share: the texts they show,
// the check of a file name before it is joined to a folder, taking back a
// stored file whose row could not be written, and telling a document that
// would run as a program.
#pragma once

#include "host/platform.h"
#include "host/utilitieslib.h"

namespace DocumentFiles {

// The module's string table of local storage and file texts.
inline constexpr short kFileTextTable = 113;

// Entry `id` of the module's table 113.
Util::TString FileText(short id);
// The system's text for the Windows error number `error`.
Util::TString SystemErrorText(DWORD error);
// Shows text 136, "Failed to save "%s" locally: %s", with `name` and `why`.
void WarnSaveFailed(const Util::TString& name, const Util::TString& why);

// True when `name` (a file name from the online store, a table row or a
// user) is one path component.  Otherwise shows that the document is not
// used, logs it, and returns false: such a name is never joined to a
// folder.
bool CheckFileName(const Util::TString& name);

// Takes back `stored`, a file just put into local storage from `source`,
// after its row could not be written: a moved file returns to `source`, a
// copy is deleted.  Tells the user either way; true when the file is back.
bool TakeBackStoredFile(const Util::TString& stored, const Util::TString& source, bool moved);

// True when the file at `path` would run as a program when opened: by its
// extension (executables, scripts, desktop launchers, installers) or by
// its first bytes (a "#!" line, an ELF or a Windows executable).
bool RunsAsProgram(const Util::TString& path);
// Asks the user whether the fetched document at `path`, which would run as
// a program, is to be opened; true for yes.
bool ConfirmOpeningProgram(const Util::TString& path);

}  // namespace DocumentFiles
