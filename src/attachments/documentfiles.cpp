/*
 * Checks document file names, undoes a store whose row failed, and judges whether a file would run
 * as a program. Message texts come from one string table through FileText, are filled in with
 * Format and shown as warnings, and some are logged too. No state is kept between calls.
 * ConfirmOpeningProgram only asks the user; judging the path is the work of RunsAsProgram.
 */
#include "attachments/documentfiles.h"

#include <cctype>
#include <cstring>
#include <fstream>

#include "attachments/localstoragenames.h"
#include "host/hostformslib.h"
#include "host/winbase.h"
#include "paperdeck/paperdeck.h"

namespace DocumentFiles {
namespace {

constexpr short kSaveFailed = 136;
constexpr short kNotOneFileName = 139;
constexpr short kProgramHeading = 140;
constexpr short kProgramQuestion = 141;

// Extensions of files that a desktop runs rather than shows.
const char* const kProgramExtensions[] = {
    "exe",  "com", "bat",     "cmd", "msi",     "msp",      "scr",  "pif", "cpl",        "vbs",  "vbe",
    "js",   "jse", "wsf",     "wsh", "hta",     "ps1",      "psm1", "lnk", "reg",        "jar",  "sh",
    "bash", "zsh", "csh",     "ksh", "py",      "pyw",      "pl",   "rb",  "php",        "run",  "bin",
    "elf",  "out", "desktop", "app", "command", "appimage", "deb",  "rpm", "flatpakref", "snap", "apk"};

}  // namespace

Util::TString FileText(short id) {
  Util::TString text;
  text.LoadStringA(GetPaperdeckInstance(), kFileTextTable, id);
  return text;
}

Util::TString SystemErrorText(DWORD error) {
  char* buffer = nullptr;
  // With the allocate flag the system creates the buffer and stores its address through the cast
  // pointer, so it has to be released below. Inserts are ignored because no arguments are passed
  // for placeholders such as %1.
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, error,
      MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<char*>(&buffer), 0, nullptr);
  Util::TString text;
  // A number without a system text gives length 0; the caller then still gets something to show,
  // such as "error 1234567".
  if (length != 0 && buffer != nullptr) {
    text = buffer;
  } else {
    text.Format("error %u", static_cast<unsigned>(error));
  }
  LocalFree(buffer);
  return text;
}

void WarnSaveFailed(const Util::TString& name, const Util::TString& why) {
  Util::TString text;
  text.Format(FileText(kSaveFailed), name.c_str(), why.c_str());
  KXWarnMsgO(0, KX_SOURCE_CONTEXT(), text.c_str(), false);
}

bool CheckFileName(const Util::TString& name) {
  if (LocalStorageNames::IsOnePathComponent(name)) return true;
  Util::TString text;
  text.Format(FileText(kNotOneFileName), name.c_str());
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)("DocMan- %s", text.c_str());
  KXWarnMsgO(0, KX_SOURCE_CONTEXT(), text.c_str(), false);
  return false;
}

bool TakeBackStoredFile(const Util::TString& stored, const Util::TString& source, bool moved) {
  // After a move the stored file is the only one left, so it is moved back; after a copy the
  // source still exists and deleting the stored file is enough.
  bool back = moved ? MoveFileA(stored.c_str(), source.c_str()) != FALSE : DeleteFileA(stored.c_str()) != FALSE;
  const char* why = back    ? "its row could not be written to the company file, so the file was left where it was."
                    : moved ? "its row could not be written to the company file, and the file could not be moved "
                              "back; it is in local storage without a row."
                            : "its row could not be written to the company file.";
  Util::TString text;
  text.Format(FileText(kSaveFailed), LocalStorageNames::FileNamePart(source).c_str(), why);
  KXWarnMsgO(KX_SOURCE_CONTEXT(), text.c_str(), false);
  KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)("%s (%s)", text.c_str(), stored.c_str());
  return back;
}

bool RunsAsProgram(const Util::TString& path) {
  Util::TString name = LocalStorageNames::FileNamePart(path);
  const char* dot = std::strrchr(name.c_str(), '.');
  if (dot != nullptr) {
    std::string extension;
    // The cast is needed because tolower is undefined for negative values, which bytes of a UTF-8
    // name can have. "Setup.EXE" gives "exe", while "notes.sh.txt" gives "txt" and goes on to the
    // byte test.
    for (const char* p = dot + 1; *p != 0; ++p)
      extension += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    for (const char* known : kProgramExtensions)
      if (extension == known) return true;
  }
  char head[4] = {};
  std::ifstream in(path.c_str(), std::ios::binary);
  in.read(head, sizeof head);
  // A missing or empty file leaves the count at 0, so the tests below fail and the answer is
  // false.
  const std::streamsize got = in.gcount();
  if (got >= 2 && head[0] == '#' && head[1] == '!') return true;
  if (got >= 2 && head[0] == 'M' && head[1] == 'Z') return true;
  // The literal is split because "E" is a hexadecimal digit and would otherwise be read as part of
  // the \x7f escape.
  return got == 4 && std::memcmp(head,
                                 "\x7f"
                                 "ELF",
                                 4) == 0;
}

bool ConfirmOpeningProgram(const Util::TString& path) {
  KX_MESSAGE(Util::Ops::kLevelInfo, Util::Ops::kEventDocMan)
  ("DocMan- %s would run as a program; the user is asked before it is opened.", path.c_str());
  return MessageContextContainer::YesNoMsgOHTML(KX_SOURCE_CONTEXT(), GetPaperdeckInstance(), kFileTextTable,
                                                kProgramHeading, kProgramQuestion, true) == 1;
}

}  // namespace DocumentFiles
