// The shell's commands on documents, as the host's document windows use
// them: attaching a file to an object (in local storage or online), the
// user's storage choice, the three windows' lists (the Doc Center, the
// attach dialog, the mini Doc Center), opening, saving a copy, detaching
// and deleting a document, filing a file into the Inbox, and the sync of
// the company file's table with the online store.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>

#include "host/attacheddoclib.h"
#include "host/docprefslib.h"
#include "host/sim.h"
#include "host/winshell.h"
#include "online/docmanutil.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/minidoccenterform.h"
#include "shell/documents.h"
#include "shell/shell.h"

namespace kxshell {
namespace docs {

namespace fs = std::filesystem;

// Built from the pointer and the length, so the copy does not depend on where a terminator stands
// in the text.
std::string Text(const Util::TString& text) {
  return std::string(text.c_str(), static_cast<std::size_t>(text.GetLength()));
}

namespace {

// The date of a time in seconds since 1970 given as decimal text.
std::string DateOf(const Util::TString& seconds) {
  // A document without a time gets an empty text, which Column turns into a blank field of the
  // right width.
  if (seconds.IsEmpty()) return "";
  std::time_t time = static_cast<std::time_t>(std::strtoll(seconds.c_str(), nullptr, 10));
  std::tm parts{};
  // The date is that of the machine's own time zone, so the same second can show as different days
  // on two machines.
  if (localtime_r(&time, &parts) == nullptr) return "";
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

// `text` cut to `width` characters (the last one an ellipsis's dot) or
// filled to it.
std::string Column(const std::string& text, std::size_t width) {
  // Column counts bytes, so a name with multi-byte characters is cut or filled by its bytes. With
  // width 6, "1234567" becomes "12345~" and "abc" gets three spaces. A text of exactly the width
  // is left whole and touches the next column. The width must be at least 1.
  if (text.size() > width) return text.substr(0, width - 1) + "~";
  return text + std::string(width - text.size(), ' ');
}

// A new record for the file at `path`, with its size as the attach dialog
// gives it; false when the file cannot be examined.
bool RecordOfFile(const fs::path& path, AttachmentRecord& record, std::string& error) {
  std::error_code ec;
  // Folders and other things that are not regular files are refused here too, with the same
  // message as a missing file.
  if (!fs::is_regular_file(path, ec)) {
    error = "there is no file " + path.string();
    return false;
  }
  std::uintmax_t size = fs::file_size(path, ec);
  if (ec) {
    error = "the file " + path.string() + " cannot be read: " + ec.message();
    return false;
  }
  record.SetFileName(path.c_str());
  // The record keeps the size in 32 signed bits, so larger files are given the largest value: a
  // size of 3221225472 is stored as 2147483647.
  record.SetFileSizeNumeric(size > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(size));
  char text[64] = {};
  // The readable size has its own, higher limit, since the formatter takes 32 unsigned bits. If
  // formatting fails, the record is left without the text and the file is still accepted.
  if (StrFormatByteSizeA(static_cast<DWORD>(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size), text, sizeof text) != nullptr)
    record.SetFileSize(text);
  return true;
}

// A snapshot of the rows' IDs. AttachFile and FileIntoInbox take one before and one after the
// provider's call and compare them, which also notices a row replaced by another when the count is
// unchanged.
std::set<std::int32_t> RowIds() {
  std::set<std::int32_t> ids;
  for (const DBAttachedDocStruct& row : korvex::sim::ListAttachedDocs()) ids.insert(row.attachedDocID);
  return ids;
}

std::string DesktopFolder() {
  char folder[MAX_PATH] = {};
  // The last argument, FALSE, asks the shell not to create the folder, so a missing desktop gives
  // an empty text that SaveDocumentCopy reports.
  return SHGetSpecialFolderPathA(nullptr, folder, CSIDL_DESKTOPDIRECTORY, FALSE) ? std::string(folder) : "";
}

// The row of the document now; false when it has none.
bool RowOf(const AttachmentRecord& record, DBAttachedDocStruct& row) {
  // Just the ID is filled in; the lookup by it fills the rest of the row. The functions below use
  // this to learn what a provider call really did to a document, since the record they hold may be
  // out of date.
  row.attachedDocID = std::atoi(record.GetAttachedDocID().c_str());
  return DBAttachedDoc::GetAttachedDocRecord(row).Succeeded();
}

}  // namespace

// `what` follows "documents" directly, so it is either empty or starts with a space, as in "
// attached to X". The records are printed and not freed; they stay with whoever gave the list.
void PrintList(std::ostream& out, const std::vector<AttachmentRecord*>& records, const char* what) {
  if (records.empty()) {
    out << "No documents" << what << ".\n";
    return;
  }
  out << Column("ID", 6) << Column("Name", 26) << Column("Size", 11) << Column("Added", 11) << Column("By", 14)
      << Column("Kept", 7) << "Attached to\n";
  for (const AttachmentRecord* r : records) {
    // Kind 6 marks a document in the Inbox throughout these functions. Such a document has no
    // object to name.
    std::string attachedTo = r->GetEntityKind() == 6 ? "(Inbox)" : Text(r->GetAttachedTo());
    std::string by = Text(r->GetKXUserName());
    // The user name of the online account stands in when the record has no KX user name.
    if (by.empty()) by = Text(r->GetUserName());
    out << Column(Text(r->GetAttachedDocID()), 6) << Column(Text(r->GetName()), 26)
        << Column(Text(r->GetFileSize()), 11) << Column(DateOf(r->GetDateAttachedInSeconds()), 11) << Column(by, 14)
        << Column(r->GetIsLocallyAttached() ? "local" : "online", 7) << attachedTo << "\n";
  }
  out << records.size() << (records.size() == 1 ? " document" : " documents") << what << ".\n";
}

// If the absolute path cannot be worked out, the path is used as typed, and the later check of the
// file reports any problem.
fs::path Absolute(const std::string& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return ec ? fs::path(path) : absolute;
}

// Sets the current context for as long as this object lives and remembers the one before, so uses
// can be nested. It does not own the context: declare the context's owner first, so that this
// object is destroyed before it.
CurrentContext::CurrentContext(AttachmentContext* context) : m_previous(DocManController::GetCurrentContext()) {
  DocManController::SetCurrentContext(context);
}

// Because the old context is put back here, a command that leaves early through Fail restores it
// too.
CurrentContext::~CurrentContext() {
  DocManController::SetCurrentContext(m_previous);
}

// Attaches to the current context, which the caller must have set. The provider returns nothing
// that is tested here, so success is read from the company file's rows: if their IDs are the same
// as before, nothing was attached.
bool AttachFile(const fs::path& file, bool online, bool move, std::ostream& out, std::string& error) {
  AttachmentContext* context = DocManController::GetCurrentContext();
  if (context == nullptr) {
    error = "there is no object to attach to";
    return false;
  }
  AttachmentRecord record;
  if (!RecordOfFile(file, record, error)) return false;
  record.SetIsLocallyAttached(online ? 0 : 1);
  const std::set<std::int32_t> before = RowIds();
  // The record goes in with the source path and comes back filled in: the messages below take its
  // record ID, its row ID and the stored file name from it.
  DocCenterDataProvider::AddDocumentWithAttachment(&record, move ? 1 : 0);
  if (RowIds() == before) {
    error = "nothing was attached (the message above says why)";
    return false;
  }
  if (online) {
    out << "Uploaded " << file.filename().string() << " to the online store (record " << Text(record.GetRecordID())
        << ", row " << Text(record.GetAttachedDocID()) << ").\n";
  } else {
    Util::TString folder;
    // A local document's place is the object's folder followed by the name the file was stored
    // under, which the record holds after the call.
    context->GetLocalStoragePath(folder);
    out << (move ? "Moved " : "Copied ") << file.filename().string() << " to " << Text(folder)
        << Text(record.GetFileName()) << " (row " << Text(record.GetAttachedDocID()) << ").\n";
  }
  return true;
}

// Works as AttachFile does, with the same comparison of row IDs, but needs no current context,
// because the Inbox is the target and not an object.
bool FileIntoInbox(const fs::path& file, bool online, bool move, std::ostream& out, std::string& error) {
  AttachmentRecord record;
  if (!RecordOfFile(file, record, error)) return false;
  record.SetIsLocallyAttached(online ? 0 : 1);
  const std::set<std::int32_t> before = RowIds();
  DocCenterDataProvider::AddDocumentToInbox(&record, move ? 1 : 0);
  if (RowIds() == before) {
    error = "nothing was filed (the message above says why)";
    return false;
  }
  if (online) {
    out << "Uploaded " << file.filename().string() << " into the Inbox online (record " << Text(record.GetRecordID())
        << ", row " << Text(record.GetAttachedDocID()) << ").\n";
  } else {
    out << (move ? "Moved " : "Copied ") << file.filename().string() << " into the Inbox as "
        << Text(DocManUtil::GetInboxPath()) << Text(record.GetFileName()) << " (row " << Text(record.GetAttachedDocID())
        << ").\n";
  }
  return true;
}

bool AttachFromInbox(const AttachmentRecord& inboxed, std::ostream& out, std::string& error) {
  AttachmentContext* context = DocManController::GetCurrentContext();
  if (context == nullptr) {
    error = "there is no object to attach to";
    return false;
  }
  // A document already attached to an object is refused, so it has to be detached first to go to
  // another one.
  if (inboxed.GetEntityKind() != 6) {
    error = "document " + Text(inboxed.GetAttachedDocID()) + " is not in the Inbox";
    return false;
  }
  // The window hands over a record of its own: a local document with the
  // full path of its file in the Inbox, moved from there.
  AttachmentRecord record(inboxed);
  const bool local = record.GetIsLocallyAttached() != 0;
  // The record holds a bare file name, while the provider expects the full path of a source file.
  // The folder is worked out from the record first and the name added. This changes the copy
  // alone, so the listed record keeps its bare name.
  if (local) record.SetFileName(DocCenterDataProvider::GetLocalStoragePath(&record) + record.GetFileName());
  // A local file is moved out of the Inbox folder so that no second copy stays there; for an
  // online document there is no file to move, so the flag is 0.
  DocCenterDataProvider::AddDocumentWithAttachment(&record, local ? 1 : 0);
  DBAttachedDocStruct after;
  // The document keeps its row and changes its kind, so comparing row IDs would show nothing. It
  // counts as attached when its old row still exists and is no longer of kind 6.
  if (!RowOf(inboxed, after) || after.kind == 6) {
    error = "document " + Text(inboxed.GetAttachedDocID()) + " was not attached (the message above says why)";
    return false;
  }
  out << "Attached " << Text(after.name) << " to " << Text(context->GetSummaryText()) << ".\n";
  return true;
}

// OpenDoc gives no result that is used here. The host simulation keeps a list of what was handed
// to the desktop, and a longer list after the call tells that something was opened.
bool OpenDocument(AttachmentRecord& record, std::ostream& out, std::string& error) {
  const std::size_t before = korvex::sim::ShellOpens().size();
  record.OpenDoc();
  std::vector<korvex::sim::ShellOpen> opens = korvex::sim::ShellOpens();
  if (opens.size() == before || opens.back().argv.empty()) {
    error = "nothing was opened (the message above says why)";
    return false;
  }
  // Refers into the local copy `opens`, so it stays valid until the function returns.
  const korvex::sim::ShellOpen& open = opens.back();
  std::string command;
  // The words are joined with spaces for display; an argument that contains spaces is not quoted.
  for (const std::string& arg : open.argv) command += (command.empty() ? "" : " ") + arg;
  // `ran` is false when the open was recorded without starting a program, which is the mode
  // "opener print" chooses.
  out << (open.ran ? "Opened " : "Would open ") << open.path << " (" << command << ").\n";
  return true;
}

// Finds the copy by comparing the desktop's entries before and after the save, so the name the
// copy gets need not be known here. An entry counts as the copy when its path was not there
// before.
bool SaveDocumentCopy(AttachmentRecord& record, std::ostream& out, std::string& error) {
  const std::string desktop = DesktopFolder();
  if (desktop.empty()) {
    error = "there is no desktop folder (the XDG desktop folder, else ~/Desktop): make it and save again";
    return false;
  }
  std::set<fs::path> before;
  std::error_code ec;
  // If the folder cannot be opened, this form of the iterator reports through `ec` and yields no
  // entries instead of throwing.
  for (const auto& entry : fs::directory_iterator(desktop, ec)) before.insert(entry.path());
  record.SaveFileToDesktop(true);
  for (const auto& entry : fs::directory_iterator(desktop, ec)) {
    if (before.count(entry.path()) == 0) {
      out << "Saved a copy as " << entry.path().string() << ".\n";
      return true;
    }
  }
  error = "no copy was saved (the message above says why)";
  return false;
}

bool DetachDocument(const AttachmentRecord& shown, std::ostream& out, std::string& error) {
  const std::string id = Text(shown.GetAttachedDocID());
  // Detaching moves a document to the Inbox, so one that is there already has nowhere to go.
  if (shown.GetEntityKind() == 6) {
    error = "document " + id + " is in the Inbox already";
    return false;
  }
  // The windows hand over records of their own, which the call deletes: a
  // local document with the full path of its file, an online one with its
  // object as the current context.
  auto* record = new AttachmentRecord(shown);
  // The provider takes two lists and treats them differently. The record goes into exactly one of
  // them, by where the document is kept, and the other stays empty.
  std::vector<AttachmentRecord*> toInbox;
  std::vector<AttachmentRecord*> toUnattach;
  DocManUtil::ContextInfoForDBTag key;
  key.kind = record->GetEntityKind();
  key.type = record->GetEntityType();
  key.ident = record->GetEntityIdent();
  // Makes the context of the object the document is attached to from the row key, the reverse of
  // what "context" shows as the row key. It is owned here and has to outlive the call that uses it
  // as the current context.
  std::unique_ptr<AttachmentContext> object(AttachmentContext::CreateContextFromDBEntityValues(key));
  const bool local = record->GetIsLocallyAttached() != 0;
  if (local) {
    // The current context is cleared while the folder is looked up, so the path is that of the
    // record's own object and not of one a window may have set.
    CurrentContext none(nullptr);
    record->SetFileName(DocCenterDataProvider::GetLocalStoragePath(record) + record->GetFileName());
    toInbox.push_back(record);
  } else {
    toUnattach.push_back(record);
  }
  {
    // The block ends the guard right after the call, so the former context is back before the
    // outcome is checked. From here on `record` must not be used, because the call deletes it; the
    // checks below work with `shown`.
    CurrentContext current(local ? nullptr : object.get());
    DocCenterDataProvider::DetachDocuments(toInbox, toUnattach);
  }
  DBAttachedDocStruct after;
  // Success means that the row still exists and has become kind 6. A row that has vanished counts
  // as a failure here, unlike in DeleteDocument.
  if (!RowOf(shown, after) || after.kind != 6) {
    error = "document " + id + " was not detached (the message above says why)";
    return false;
  }
  out << "Detached " << Text(after.name) << ": it is in the Inbox now.\n";
  return true;
}

// Hands the provider a pointer to a local copy, so the caller's record is not touched and the copy
// can still be read for the message afterwards.
bool DeleteDocument(const AttachmentRecord& shown, std::ostream& out, std::string& error) {
  AttachmentRecord record(shown);
  std::vector<AttachmentRecord*> records{&record};
  DocCenterDataProvider::DeleteAttachmentRecords(records);
  DBAttachedDocStruct after;
  // The test is the reverse of the one in DetachDocument: finding the row again means that the
  // deletion did not happen.
  if (RowOf(shown, after)) {
    error = "document " + Text(shown.GetAttachedDocID()) + " was not deleted (the message above says why)";
    return false;
  }
  out << "Deleted " << Text(record.GetName()) << (record.GetIsLocallyAttached() ? "" : " online") << " and its row.\n";
  return true;
}

}  // namespace docs

void Shell::RegisterDocumentCommands() {
  // As with the commands on contexts, the callable holds the bare `this` pointer, so the Shell has
  // to outlive its registered commands.
  auto bind = [this](bool (Shell::*fn)(const std::vector<std::string>&)) {
    return [this, fn](const std::vector<std::string>& a) { return (this->*fn)(a); };
  };
  Register("attach", "attach KIND N | attach KIND N FILE [--local|--online]",
           "opens the attach dialog of the object (KIND: txn, name, item, account, or company without N), whose "
           "own commands attach, list, open, save, detach and delete its documents; with FILE, attaches the file "
           "as the dialog does: in local storage or uploaded to the online store, by the storage choice unless a "
           "flag says",
           bind(&Shell::CmdAttach));
  Register("storage", "storage [local|online]",
           "shows or sets the storage choice of the company file: keep documents online or locally",
           bind(&Shell::CmdStorage));
  Register("doccenter", "doccenter",
           "opens another Doc Center window (\"kxw:doccenter\"), which lists every document the user may view, "
           "synced first, and takes its own commands (list, add, open, save, detach, delete, close)",
           bind(&Shell::CmdDocCenter));
  Register("attached", "attached KIND N", "the attach dialog's list: the documents of one object (company without N)",
           bind(&Shell::CmdAttached));
  Register("inbox", "inbox",
           "opens the mini Doc Center, which lists the documents of the Inbox and takes its own commands",
           bind(&Shell::CmdInbox));
  Register("open", "open ID", "opens document ID (of the Doc Center) with the desktop's program for it",
           bind(&Shell::CmdOpen));
  Register("opener", "opener print|run",
           "print: \"open\" shows what it would open and starts nothing; run: it starts the desktop's opener",
           bind(&Shell::CmdOpener));
  Register("save", "save ID", "saves a copy of document ID on the desktop", bind(&Shell::CmdSave));
  Register("detach", "detach ID", "detaches document ID from its object: it goes to the Inbox",
           bind(&Shell::CmdDetach));
  Register("remove", "remove ID", "deletes document ID, online and locally", bind(&Shell::CmdRemove));
  Register("file-inbox", "file-inbox FILE [--move]", "files a copy of FILE (or moves it) into the local Inbox",
           bind(&Shell::CmdFileInbox));
  Register("sync", "sync [--force]",
           "syncs the company file's documents with the online store (--force: every document, and rows of "
           "documents no longer online are removed)",
           bind(&Shell::CmdSync), true);
}

bool Shell::CmdAttach(const std::vector<std::string>& args) {
  const char* usage = "usage: attach KIND N [FILE [--local|--online]]";
  if (!RequireCompany()) return false;
  std::size_t taken = 0;
  std::unique_ptr<AttachmentContext> context;
  if (!ContextArguments(args, 1, context, taken)) return false;
  // The index of the word after the object, which decides what the command does: "attach txn 12"
  // has exactly 3 words and opens the dialog, and a fourth word is the file to attach.
  const std::size_t rest = 1 + taken;
  if (args.size() == rest) return ShowAttachDialog(args);
  if (args.size() > rest + 2) return Fail(usage);
  // The company file's storage choice is the default; a flag, when given, replaces it for this one
  // document and leaves the choice itself unchanged.
  bool online = DocManController::IsUsingOnlineStorage();
  if (args.size() == rest + 2) {
    if (args[rest + 1] != "--local" && args[rest + 1] != "--online") return Fail(usage);
    online = args[rest + 1] == "--online";
  }
  // Tested after the flag is read, so "--local" works offline even when the storage choice is
  // online.
  if (online && m_offline) return Fail("attach: kxhost runs offline (\"--offline\"): use --local");
  // Declared after `context`, so it is destroyed first and the current context never points at a
  // freed object.
  docs::CurrentContext current(context.get());
  std::string error;
  // The move flag is fixed at false: this command copies or uploads the file and leaves the
  // original in place.
  if (!docs::AttachFile(docs::Absolute(args[rest]), online, false, m_out, error)) return Fail(error);
  return true;
}

bool Shell::CmdStorage(const std::vector<std::string>& args) {
  if (!RequireCompany()) return false;
  if (args.size() == 2 && (args[1] == "online" || args[1] == "local")) {
    // The two choices are set by different routes: online through the controller, local by writing
    // the preference directly.
    Util::Status status = args[1] == "online"
                              ? DocManController::SetOnlineUsage()
                              : DBPreferences::SetCompanyDBPreference("KADRecommendationChoice", "SwitchToLocal");
    if (status.Failed()) return Fail("the storage choice could not be written");
  } else if (args.size() != 1) {
    return Fail("usage: storage [local|online]");
  }
  // Also reached without an argument, which makes it the "show" form. The state is read back from
  // the controller and not taken from the word typed, so the text tells what is in force after the
  // change.
  m_out << "Documents are kept "
        << (DocManController::IsUsingOnlineStorage() ? "online: the document lists sync with the online store.\n"
                                                     : "locally: the document lists do not sync.\n");
  return true;
}

bool Shell::CmdDocCenter(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: doccenter");
  if (!RequireCompany()) return false;
  // Runs the registered window command, so this word and "kxw:doccenter" open the window in the
  // same way.
  return RunWindowCommand("kxw:doccenter");
}

bool Shell::CmdAttached(const std::vector<std::string>& args) {
  if (!RequireCompany()) return false;
  std::unique_ptr<AttachmentContext> context;
  std::size_t taken = 0;
  if (!ContextArguments(args, 1, context, taken)) return false;
  if (args.size() != 1 + taken) return Fail("usage: attached KIND N");
  // GetAttachDialogDocs is not given an object, so the context has to be current before the list
  // is asked for.
  docs::CurrentContext current(context.get());
  // A list of another object is read again.
  DocCenterDataProvider::s_isAttachDialogDocListDirty = true;
  // Kept in a variable because PrintList gets a bare pointer into it. The space at the front
  // separates it from the word "documents".
  std::string what = " attached to " + docs::Text(context->GetSummaryText());
  docs::PrintList(m_out, DocCenterDataProvider::GetAttachDialogDocs(0), what.c_str());
  return true;
}

bool Shell::CmdInbox(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: inbox");
  if (!RequireCompany()) return false;
  MiniDocCenterForm::Display();
  return true;
}

// The Doc Center's record of document `word`, which stays the Doc Center's.
AttachmentRecord* Shell::DocumentArgument(const std::vector<std::string>& args, const char* usage) {
  // Used by "open", "save", "detach" and "remove". Each failure is reported here, so a null result
  // means that the caller just returns false.
  if (!RequireCompany()) return nullptr;
  if (args.size() != 2) {
    Fail(usage);
    return nullptr;
  }
  // The ID is compared as text, so "07" does not find document 7. The record found still belongs
  // to the Doc Center's list: callers must not delete it, or keep it past a call that may rebuild
  // that list.
  for (AttachmentRecord* record : DocCenterDataProvider::GetAllDocs(0)) {
    if (docs::Text(record->GetAttachedDocID()) == args[1]) return record;
  }
  Fail("there is no document " + args[1] + " in the Doc Center (see \"doccenter\")");
  return nullptr;
}

bool Shell::CmdOpen(const std::vector<std::string>& args) {
  AttachmentRecord* record = DocumentArgument(args, "usage: open ID");
  std::string error;
  if (record == nullptr) return false;
  // `error` is filled by the helper and reported once here, so the helpers in `docs` can also
  // serve callers that show messages in their own way.
  if (!docs::OpenDocument(*record, m_out, error)) return Fail(error);
  return true;
}

bool Shell::CmdOpener(const std::vector<std::string>& args) {
  // Needs no company file, as it sets how every later open behaves and not anything in a company.
  if (args.size() != 2 || (args[1] != "print" && args[1] != "run")) return Fail("usage: opener print|run");
  korvex::sim::SetShellOpenRecordOnly(args[1] == "print");
  m_out << (args[1] == "print" ? "\"open\" shows what it would open and starts nothing.\n"
                               : "\"open\" starts the desktop's opener.\n");
  return true;
}

bool Shell::CmdSave(const std::vector<std::string>& args) {
  AttachmentRecord* record = DocumentArgument(args, "usage: save ID");
  std::string error;
  if (record == nullptr) return false;
  if (!docs::SaveDocumentCopy(*record, m_out, error)) return Fail(error);
  return true;
}

bool Shell::CmdDetach(const std::vector<std::string>& args) {
  AttachmentRecord* shown = DocumentArgument(args, "usage: detach ID");
  std::string error;
  if (shown == nullptr) return false;
  // DetachDocument makes its own copy for the provider to delete, so the Doc Center's record may
  // be passed as it is.
  if (!docs::DetachDocument(*shown, m_out, error)) return Fail(error);
  return true;
}

bool Shell::CmdRemove(const std::vector<std::string>& args) {
  AttachmentRecord* shown = DocumentArgument(args, "usage: remove ID");
  std::string error;
  if (shown == nullptr) return false;
  if (!docs::DeleteDocument(*shown, m_out, error)) return Fail(error);
  return true;
}

bool Shell::CmdFileInbox(const std::vector<std::string>& args) {
  const char* usage = "usage: file-inbox FILE [--move]";
  if (!RequireCompany()) return false;
  // The third word can be nothing but "--move" once this test has passed, so the call below uses
  // the number of words as the move flag.
  if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != "--move")) return Fail(usage);
  std::string error;
  // The online flag is fixed at false, so the file goes into the local Inbox whatever the storage
  // choice is.
  if (!docs::FileIntoInbox(docs::Absolute(args[1]), false, args.size() == 3, m_out, error)) return Fail(error);
  return true;
}

bool Shell::CmdSync(const std::vector<std::string>& args) {
  if (!RequireCompany()) return false;
  if (args.size() > 2 || (args.size() == 2 && args[1] != "--force")) return Fail("usage: sync [--force]");
  // The storage choice and the sign-in are both tested before the sync is marked as due, so a
  // refusal here does not leave that mark set for the next list that is read.
  if (!DocManController::IsUsingOnlineStorage())
    return Fail("documents are kept locally, so they are not synced (\"storage online\" keeps them online)");
  Util::TString ticket;
  if (!DocManController::IsLoggedIn(ticket)) return Fail("not signed in to the online store (use \"signin\")");
  const std::size_t rows = korvex::sim::ListAttachedDocs().size();
  // The Doc Center's sync, due now.
  DocCenterDataProvider::s_syncOnlineDocs = true;
  // Reading the list is what starts the sync. The argument is 1 with "--force" and 0 without it;
  // the list returned is not needed.
  DocCenterDataProvider::GetAllDocs(args.size() == 2 ? 1 : 0);
  // The mark set above is expected to be cleared by a finished sync, so finding it still set means
  // that the sync stopped early.
  if (DocCenterDataProvider::s_syncOnlineDocs) return Fail("the sync did not complete (see \"log\")");
  const std::size_t now = korvex::sim::ListAttachedDocs().size();
  // The sizes are unsigned, so the smaller is always taken from the larger and the sign is printed
  // apart: from 5 rows to 3 prints "-2", and no change prints "+0". Subtracting the other way
  // would wrap to a huge number.
  m_out << "Synced: the online store returned " << DocCenterDataProvider::s_NumOfOnlineDocs << " document"
        << (DocCenterDataProvider::s_NumOfOnlineDocs == 1 ? "" : "s") << "; the company file has " << now
        << " document row" << (now == 1 ? "" : "s") << " (" << (now >= rows ? "+" : "-")
        << (now >= rows ? now - rows : rows - now) << ").\n";
  return true;
}

}  // namespace kxshell
