// The shell's document operations, as the host's document windows carry
// them out: shared by the shell's document commands (shell_documents.cpp)
// and its terminal document windows (documentwindows.cpp).  Each writes
// what it did to `out`; a failure returns false with `error` set (the
// module's own messages have been shown already).
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/utilitieslib.h"

class AttachmentContext;
class AttachmentRecord;

namespace kxshell::docs {

std::string Text(const Util::TString& text);

// The documents as a table with their count, or that there are none;
// `what` ends the count's line (" in the Doc Center").
void PrintList(std::ostream& out, const std::vector<AttachmentRecord*>& records, const char* what);

// `path` made absolute (as it is when that fails).
std::filesystem::path Absolute(const std::string& path);

// Makes `context` the current context while it lives and puts the one
// before back afterwards, as a window that works on the object does.
class CurrentContext {
 public:
  explicit CurrentContext(AttachmentContext* context);
  ~CurrentContext();
  CurrentContext(const CurrentContext&) = delete;
  CurrentContext& operator=(const CurrentContext&) = delete;

 private:
  AttachmentContext* m_previous;
};

// Attaches the file to the current context: kept online or in local
// storage, copied (with `move`: moved).
bool AttachFile(const std::filesystem::path& file, bool online, bool move, std::ostream& out, std::string& error);
// Files the file into the Inbox: online, or copied (moved) into the local
// Inbox.
bool FileIntoInbox(const std::filesystem::path& file, bool online, bool move, std::ostream& out, std::string& error);
// Attaches the Inbox document `inboxed` to the current context.
bool AttachFromInbox(const AttachmentRecord& inboxed, std::ostream& out, std::string& error);
// Opens the document with the desktop's program for it.
bool OpenDocument(AttachmentRecord& record, std::ostream& out, std::string& error);
// Saves a copy of the document on the desktop.
bool SaveDocumentCopy(AttachmentRecord& record, std::ostream& out, std::string& error);
// Detaches the document from its object: it goes to the Inbox.
bool DetachDocument(const AttachmentRecord& shown, std::ostream& out, std::string& error);
// Deletes the document, online and locally, with its row.
bool DeleteDocument(const AttachmentRecord& shown, std::ostream& out, std::string& error);

}  // namespace kxshell::docs
