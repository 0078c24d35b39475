/*
 * Turns the lines typed into a document window into calls of the docs functions, and registers a
 * window maker for each of three entries of the bridge library. One base class parses the shared
 * commands and keeps copies of the records last read. Its subclasses choose which records are
 * listed, where an added file goes and which extra commands exist. Display, refresh and closing
 * work from the copies, while a command on one document looks its record up afresh by id. So the
 * copies have to be reloaded after whatever may change the list.
 */
#include "shell/documentwindows.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/sim.h"
#include "paperdeck/attachmentcontext.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/doccenterdataprovider.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/minidoccenterform.h"
#include "shell/console.h"
#include "shell/documents.h"
#include "shell/shell.h"

namespace kxshell {
namespace {

namespace fs = std::filesystem;
namespace sim = korvex::sim;

constexpr char kLibrary[] = "FeaturesBridgeLib";

// What the three windows share: the list they show (copies of the records,
// so that a list rebuilt elsewhere leaves them whole), and the commands on
// one document, which find it by its id in the window's list as the module
// hands it out now.
class DocumentWindow : public sim::BridgeWindow {
 public:
  // The offline flag is held by reference, so the window sees its value at the time of each add;
  // the flag and the console must outlive the window.
  DocumentWindow(Console& console, const sim::BridgeLaunch& launch, const bool& offline)
      : m_console(console), m_out(console.Out()), m_container(launch.container), m_offline(offline) {}

  // The first read waits until here because Read() is pure virtual in this class and can't be
  // called from the constructor. Until then the list is empty.
  void Loaded() override { Reload(); }

  // Draws the copies of the last Reload() without asking the module again. The const_cast is there
  // only because PrintList takes pointers to non-const records.
  std::string Text() const override {
    std::ostringstream out;
    out << "[" << Title() << "]\n";
    std::vector<AttachmentRecord*> shown;
    for (const AttachmentRecord& r : m_shown) shown.push_back(const_cast<AttachmentRecord*>(&r));
    docs::PrintList(out, shown, What().c_str());
    return out.str();
  }

  // AddHelp() must come without a line break, which is added here; OwnHelp() must end with one, or
  // the "close" line would run on from it.
  std::string Help() const override {
    return "  list                   reads the window's documents again and shows them\n"
           "  add FILE [--local|--online] [--move]\n"
           "                         " +
           AddHelp() +
           "\n"
           "  open ID                opens document ID with the desktop's program for it\n"
           "  save ID                saves a copy of document ID on the desktop\n"
           "  detach ID              detaches document ID from its object: it goes to the Inbox\n"
           "  delete ID              deletes document ID, online and locally\n" +
           OwnHelp() + "  close                  closes the window\n";
  }

  // Tries the shared commands first and then the window's own. The word count is part of most
  // matches: "open 12" looks up document 12, while a bare "open" falls through to Own() and ends
  // as an unknown command.
  bool Execute(const std::string& line, std::string& error) override {
    std::vector<std::string> words;
    if (!SplitCommandLine(line, words)) {
      error = "a quote is not closed: " + line;
      return false;
    }
    // A blank line succeeds and does nothing; words[0] below relies on this check.
    if (words.empty()) return true;
    const std::string& command = words[0];
    if (command == "list" && words.size() == 1) {
      Reload();
      m_out << Text() << std::flush;
      return true;
    }
    if (command == "close" && words.size() == 1) {
      sim::FormView(m_container).CloseWindow();
      return true;
    }
    if (command == "add") return Add(words, error);
    if ((command == "open" || command == "save" || command == "detach" || command == "delete") && words.size() == 2) {
      // This is the module's own record, not the window's copy, so a document that has left the
      // list since it was shown gives an error here.
      AttachmentRecord* record = Find(words[1], error);
      if (record == nullptr) return false;
      bool done = false;
      if (command == "open") done = docs::OpenDocument(*record, m_out, error);
      if (command == "save") done = docs::SaveDocumentCopy(*record, m_out, error);
      if (command == "detach") done = docs::DetachDocument(*record, m_out, error);
      if (command == "delete") done = docs::DeleteDocument(*record, m_out, error);
      // Detaching and deleting can change which documents are listed, so the copies are read again
      // even after a failure. The record pointer must not be used past this point.
      if (command == "detach" || command == "delete") Reload();
      return done;
    }
    // `handled` tells "not my command" from "my command, but it failed": only in the first case is
    // the error replaced by the unknown-command message.
    bool handled = false;
    bool done = Own(words, handled, error);
    if (handled) return done;
    error = "the window knows no \"" + line + "\" (type \"help\")";
    return false;
  }

  // Compares the ids in order, so a document added, removed or moved within the list is announced.
  // A change to other fields of a record updates the copies silently.
  void Refresh(const std::string&) override {
    std::vector<std::string> before = Ids();
    Reload();
    if (Ids() != before) {
      m_out << "  [" << Title() << " refreshed: " << m_shown.size()
            << (m_shown.size() == 1 ? " document" : " documents") << "]\n"
            << std::flush;
    }
  }

 protected:
  // The window's list as the module hands it out now.
  virtual std::vector<AttachmentRecord*> Read() = 0;
  // The end of the list's count line.
  virtual std::string What() const = 0;
  virtual std::string AddHelp() const = 0;
  // Adds the file where the window adds documents.
  virtual bool AddFile(const fs::path& file, bool online, bool move, std::string& error) = 0;
  // The window's own commands besides the shared ones.
  virtual std::string OwnHelp() const { return std::string(); }
  // An override must set `handled` on every path, and fill the error when it handles a command and
  // returns false.
  virtual bool Own(const std::vector<std::string>&, bool& handled, std::string&) {
    handled = false;
    return false;
  }

  void Reload() {
    m_shown.clear();
    for (AttachmentRecord* r : Read()) m_shown.push_back(*r);
  }

  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    for (const AttachmentRecord& r : m_shown) ids.push_back(docs::Text(r.GetAttachedDocID()));
    return ids;
  }

  // The record of document `id` in the window's list now; null with `error`
  // set when the list holds none.
  AttachmentRecord* Find(const std::string& id, std::string& error) {
    // Ids are compared as text, so "07" does not find document "7". The pointer is borrowed from
    // the module's list and should be used at once, not kept across another read.
    for (AttachmentRecord* record : Read()) {
      if (docs::Text(record->GetAttachedDocID()) == id) return record;
    }
    error = "there is no document " + id + " in this window (\"list\" shows them)";
    return nullptr;
  }

  std::string Title() const { return sim::FormView(m_container).Snapshot().title; }

  // Answers for the last Reload(), not for the module's list at this moment.
  bool HasDocuments() const { return !m_shown.empty(); }

  Console& m_console;
  std::ostream& m_out;

 private:
  // The file must be the second word; options are looked for only after it, in any order.
  bool Add(const std::vector<std::string>& words, std::string& error) {
    const char* usage = "usage: add FILE [--local|--online] [--move]";
    if (words.size() < 2) {
      error = usage;
      return false;
    }
    // Without an option, the module's current storage setting decides.
    bool online = DocManController::IsUsingOnlineStorage();
    bool move = false;
    for (std::size_t i = 2; i < words.size(); ++i) {
      if (words[i] == "--local" || words[i] == "--online") {
        // The last of the two options wins: "add a.pdf --local --online" adds online.
        online = words[i] == "--online";
      } else if (words[i] == "--move") {
        move = true;
      } else {
        error = usage;
        return false;
      }
    }
    // Checked after the options are read, so it also refuses an add that is online only by
    // default, while "--local" still gets through.
    if (online && m_offline) {
      error = "kxhost runs offline (\"--offline\"): add with --local";
      return false;
    }
    bool done = AddFile(docs::Absolute(words[1]), online, move, error);
    Reload();
    return done;
  }

  sim::FormView m_container;
  const bool& m_offline;
  // Filled by Reload() alone, in the order Read() gives.
  std::vector<AttachmentRecord> m_shown;
};

// The Doc Center: every document the user may view.  What it adds goes to
// the Inbox.
class DocCenterWindow : public DocumentWindow {
 public:
  using DocumentWindow::DocumentWindow;

 protected:
  std::vector<AttachmentRecord*> Read() override { return DocCenterDataProvider::GetAllDocs(0); }
  std::string What() const override { return " in the Doc Center"; }
  std::string AddHelp() const override { return "files FILE into the Inbox (copied, or moved)"; }
  bool AddFile(const fs::path& file, bool online, bool move, std::string& error) override {
    return docs::FileIntoInbox(file, online, move, m_out, error);
  }
};

// The attach dialog: the documents of the current context.  It says when it
// closes whether it leaves any.
class AttachDialogWindow : public DocumentWindow {
 public:
  using DocumentWindow::DocumentWindow;

  // Judges by the copies, so the answer is only as fresh as the last Reload(); that is why each
  // command that may change the list ends with one.
  void Closing() override {
    DocManController::SetAttachmentsExistClosingState(HasDocuments() ? kSomeAttachments : kNoAttachments);
  }

 protected:
  std::vector<AttachmentRecord*> Read() override { return DocCenterDataProvider::GetAttachDialogDocs(0); }
  // The context is asked for on every call; with none, the count line simply gets no ending.
  std::string What() const override {
    AttachmentContext* context = DocManController::GetCurrentContext();
    return context != nullptr ? " attached to " + docs::Text(context->GetSummaryText()) : std::string();
  }
  std::string AddHelp() const override { return "attaches FILE to the dialog's object (copied, or moved)"; }
  bool AddFile(const fs::path& file, bool online, bool move, std::string& error) override {
    return docs::AttachFile(file, online, move, m_out, error);
  }
  std::string OwnHelp() const override {
    return "  inbox                  opens the mini Doc Center, to attach documents of the Inbox\n";
  }
  // Claims "inbox" only when it stands alone. The list is read again after the form, since
  // documents may have been attached through it.
  bool Own(const std::vector<std::string>& words, bool& handled, std::string&) override {
    handled = words.size() == 1 && words[0] == "inbox";
    if (!handled) return false;
    MiniDocCenterForm::Display();
    Reload();
    m_out << Text() << std::flush;
    return true;
  }
};

// The mini Doc Center: the documents of the Inbox, which it attaches to the
// current context when one is open.
class MiniDocCenterWindow : public DocumentWindow {
 public:
  using DocumentWindow::DocumentWindow;

 protected:
  std::vector<AttachmentRecord*> Read() override { return DocCenterDataProvider::GetMiniDocCenterDocs(0); }
  std::string What() const override { return " in the Inbox"; }
  std::string AddHelp() const override { return "files FILE into the Inbox (copied, or moved)"; }
  bool AddFile(const fs::path& file, bool online, bool move, std::string& error) override {
    return docs::FileIntoInbox(file, online, move, m_out, error);
  }
  std::string OwnHelp() const override {
    return "  attach ID              attaches document ID to the object of the attach dialog open\n";
  }
  bool Own(const std::vector<std::string>& words, bool& handled, std::string& error) override {
    // Claims "attach" with any number of words, so that a missing ID gives the usage text instead
    // of the unknown-command message.
    handled = !words.empty() && words[0] == "attach";
    if (!handled) return false;
    if (words.size() != 2) {
      error = "usage: attach ID";
      return false;
    }
    AttachmentRecord* record = Find(words[1], error);
    if (record == nullptr) return false;
    bool done = docs::AttachFromInbox(*record, m_out, error);
    // Read again because attaching can take the document out of the Inbox; the result was saved
    // before.
    Reload();
    return done;
  }
};

// The maker keeps references to the console and the flag, and builds a new window at each launch.
// Both must therefore live as long as the entry stays registered, not just during the install
// call.
template <class Window>
sim::BridgeWindowMaker Maker(Console& console, const bool& offline) {
  return [&console, &offline](const sim::BridgeLaunch& launch) -> std::unique_ptr<sim::BridgeWindow> {
    return std::make_unique<Window>(console, launch, offline);
  };
}

}  // namespace

void InstallDocumentWindows(Console& console, const bool& offline) {
  sim::SetBridgeEntry(kLibrary, "LaunchDocCenter", Maker<DocCenterWindow>(console, offline));
  sim::SetBridgeEntry(kLibrary, "LaunchAttachDialog", Maker<AttachDialogWindow>(console, offline));
  sim::SetBridgeEntry(kLibrary, "LaunchMiniDocCenter", Maker<MiniDocCenterWindow>(console, offline));
}

// A null maker clears an entry. The names must match those installed above, or a maker would stay
// behind with references to a console that may be gone.
void RemoveDocumentWindows() {
  for (const char* entry : {"LaunchDocCenter", "LaunchAttachDialog", "LaunchMiniDocCenter"}) {
    sim::SetBridgeEntry(kLibrary, entry, nullptr);
  }
}

}  // namespace kxshell
