// The window "Add to Online Document Inbox" against the test server: files
// chosen in the open-file dialog, dropped from the shell and dragged as
// virtual files, sorted, removed after the confirmation and uploaded into
// the online Inbox; the save's refusals; the window that does not open
// without a sign-in.
#include "ui/docmanuploadinboxui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/hosttxnlib.h"
#include "host/ole.h"
#include "host/sim.h"
#include "online/docmanutil.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/txnattachmentcontext.h"
#include "tests/support/localfiles.h"
#include "tests/support/onlinefixture.h"

namespace {

namespace fs = std::filesystem;
namespace sim = korvex::sim;

constexpr int kWindow = 1400;
constexpr int kTable = 101;
constexpr int kDeleteDialog = 1500;
// The fields of an online document that the window writes.
constexpr int kDocName = 8;
constexpr int kDescription1 = 9;
constexpr int kDescription2 = 10;

class InboxWindowTest : public kxtest::OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(SignIn().empty());
    m_files = m_companyDir.path() / "files";
  }

  fs::path File(const std::string& name, const std::string& bytes) {
    kxtest::WriteFile(m_files / name, bytes);
    return m_files / name;
  }

  // Runs the host command and answers the window that opens.
  sim::FormView Open() {
    Driver().ExpectForm(kWindow);
    EXPECT_EQ(sim::RunCommand("kxw:docman_addtoinbox"), 0);
    for (sim::FormView& form : sim::OpenForms()) {
      if (form.FormId() == kWindow) return form;
    }
    ADD_FAILURE() << "the window did not open";
    return sim::FormView();
  }

  static std::vector<std::string> Column(const sim::FormView& form, int column) {
    std::vector<std::string> cells;
    const sim::FormSnapshot snapshot = form.Snapshot();
    const sim::FormObjectState* table = snapshot.Find(kTable);
    if (table == nullptr) return cells;
    for (const auto& row : table->table.rows) cells.push_back(row[static_cast<std::size_t>(column)].text);
    return cells;
  }

  std::vector<vaultrix::StoredRecord> Inbox() { return Server().Records(kDemoDbid, vaultrix::Table::kDocuments); }

  fs::path m_files;
};

TEST_F(InboxWindowTest, CollectedFilesAreUploadedIntoTheOnlineInbox) {
  const fs::path a = File("a.txt", "alpha");
  const fs::path b = File("b.txt", "bravo!");
  const fs::path c = File("c.txt", "charlie");
  sim::FormView form = Open();
  ASSERT_TRUE(form.IsOpen());
  EXPECT_TRUE(form.IsDropTarget());
  EXPECT_FALSE(form.Snapshot().Find(104)->enabled);
  EXPECT_FALSE(form.Snapshot().Find(105)->enabled);

  // The open-file dialog: each file chosen goes on top and is selected.
  Driver().ExpectFileDialog({a.string(), b.string()});
  ASSERT_TRUE(form.Click(102)) << form.LastError();
  ASSERT_EQ(Driver().FileDialogs().size(), 1u);
  const sim::OpenFileDialog& shown = Driver().FileDialogs()[0];
  EXPECT_EQ(shown.title, "Add New Attachments");
  EXPECT_EQ(shown.filterName, "All Files (*.*)");
  EXPECT_EQ(shown.pattern, "*");
  EXPECT_EQ(shown.helpId, "HAP_DOCMAN_BROWSE_LOCAL_FILES");
  EXPECT_TRUE(shown.multiSelect);
  EXPECT_EQ(shown.bufferSize, 32768u);
  EXPECT_EQ(Column(form, 1), (std::vector<std::string>{"b.txt", "a.txt"}));
  EXPECT_EQ(form.Snapshot().Find(kTable)->table.selectedRow, 0);

  // The next browse opens in that folder; cancelling it adds nothing.
  Driver().ExpectFileDialog({});
  ASSERT_TRUE(form.Click(102));
  EXPECT_EQ(Driver().FileDialogs()[1].initialFolder, m_files.string() + "/");

  // A shell drop, and two virtual files of one name from another program.
  ASSERT_TRUE(form.DropFiles(0, {c.string()})) << form.LastError();
  sim::VirtualFileDrag drag;
  sim::StorageContents message;
  message.streams["body"] = "Dear reader";
  drag.files = {{"note.msg", message}, {"note.msg", message}};
  sim::DragOutcome outcome;
  ASSERT_TRUE(form.DragVirtualFiles(drag, &outcome)) << form.LastError();
  EXPECT_TRUE(outcome.dropped);
  EXPECT_EQ(outcome.dropEffect, DROPEFFECT_COPY);
  EXPECT_EQ(Column(form, 1), (std::vector<std::string>{"note-1.msg", "note.msg", "c.txt", "b.txt", "a.txt"}));
  const fs::path temporary = fs::path(Util::GetSystemDirectoryPath(Util::kSystemDirTemp).c_str());
  sim::StorageContents written;
  ASSERT_TRUE(sim::ReadStorageFile(temporary / "note-1.msg", written));
  EXPECT_EQ(written, message);

  // The title, description and keywords of a.txt.
  ASSERT_TRUE(form.EditCell(kTable, 4, 2, "Invoice of May")) << form.LastError();
  ASSERT_TRUE(form.EditCell(kTable, 4, 3, "paid"));
  ASSERT_TRUE(form.EditCell(kTable, 4, 4, "may 2024"));

  // c.txt is removed after the confirmation, which names the Inbox.
  ASSERT_TRUE(form.ChooseRow(kTable, 2));
  EXPECT_TRUE(form.Snapshot().Find(105)->enabled);
  std::string question;
  Driver().ExpectForm(kDeleteDialog, [&question](sim::FormView& dialog) {
    question = dialog.Snapshot().Find(100)->title;
    dialog.Click(51);
  });
  ASSERT_TRUE(form.Click(105)) << form.LastError();
  EXPECT_EQ(question, "Are you sure you want to delete this attachment from this Inbox?");
  EXPECT_EQ(Column(form, 1), (std::vector<std::string>{"note-1.msg", "note.msg", "b.txt", "a.txt"}));
  EXPECT_TRUE(Inbox().empty());

  // OK uploads everything into the Inbox and closes the window.
  ASSERT_TRUE(form.Click(51)) << form.LastError();
  EXPECT_FALSE(form.IsOpen());
  EXPECT_EQ(sim::DropTargetCount(), 0u);
  std::vector<vaultrix::StoredRecord> inbox = Inbox();
  ASSERT_EQ(inbox.size(), 4u);
  std::vector<std::string> names;
  for (const vaultrix::StoredRecord& record : inbox) {
    names.push_back(record.fields.at(6));
    if (record.fields.at(6) == "a.txt") {
      EXPECT_EQ(record.fields.at(kDocName), "Invoice of May");
      EXPECT_EQ(record.fields.at(kDescription1), "paid");
      EXPECT_EQ(record.fields.at(kDescription2), "may 2024");
      EXPECT_EQ(Server().FileBytes(kDemoDbid, record.rid), "alpha");
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"note-1.msg", "note.msg", "b.txt", "a.txt"}));
  // The files chosen stay; the files written from the drag are gone.
  EXPECT_TRUE(fs::exists(a));
  EXPECT_TRUE(fs::exists(c));
  EXPECT_FALSE(fs::exists(temporary / "note.msg"));
  EXPECT_FALSE(fs::exists(temporary / "note-1.msg"));
}

TEST_F(InboxWindowTest, SortingRightClicksAndCancel) {
  const fs::path nine = File("nine.bin", std::string(9 * 1024, 'n'));
  const fs::path ten = File("ten.bin", std::string(10 * 1024, 't'));
  const fs::path small = File("a-small.bin", "s");
  sim::FormView form = Open();
  ASSERT_TRUE(form.DropFiles(0, {ten.string(), nine.string(), small.string()}));
  ASSERT_TRUE(form.ChooseRow(kTable, 1));  // nine.bin

  // By size: the numbers, not the texts; a second click reverses; the
  // selected record stays selected.
  ASSERT_TRUE(form.ClickColumnHeader(kTable, 7));
  EXPECT_EQ(Column(form, 1), (std::vector<std::string>{"a-small.bin", "nine.bin", "ten.bin"}));
  ASSERT_TRUE(form.ClickColumnHeader(kTable, 7));
  EXPECT_EQ(Column(form, 1), (std::vector<std::string>{"ten.bin", "nine.bin", "a-small.bin"}));
  ASSERT_TRUE(form.ClickColumnHeader(kTable, 1));  // a new column starts ascending
  EXPECT_EQ(Column(form, 1), (std::vector<std::string>{"a-small.bin", "nine.bin", "ten.bin"}));
  EXPECT_EQ(form.Snapshot().Find(kTable)->table.selectedRow, 1);

  // The host's menu 307 on a file name only, none below the rows.
  EXPECT_EQ(form.RightClick(kTable, 1, 0), 307);
  EXPECT_EQ(form.RightClick(kTable, 2, 0), 0);
  EXPECT_EQ(form.RightClick(kTable, 1, 3), 0);

  // Cancel uploads nothing.
  ASSERT_TRUE(form.Click(52));
  EXPECT_FALSE(form.IsOpen());
  EXPECT_TRUE(Inbox().empty());
  EXPECT_TRUE(Driver().Messages().empty());
}

TEST_F(InboxWindowTest, FilesTheStoreCannotTakeAndItsRefusals) {
  // An empty file and one a byte over 100 MB leave the list unsent.
  const fs::path empty = File("empty.txt", "");
  const fs::path large = m_files / "large.bin";
  kxtest::WriteFile(large, "");
  fs::resize_file(large, 104857601);
  sim::FormView form = Open();
  ASSERT_TRUE(form.DropFiles(0, {empty.string(), large.string()}));
  Driver().ExpectMessage(2242).ExpectMessage(19200);
  ASSERT_TRUE(form.Click(51));
  EXPECT_EQ(Driver().MessageNumbers(), (std::vector<int>{2242, 19200}));
  EXPECT_NE(
      Driver().Messages()[1].text.find("empty.txt\ncan't be added as an attachment because the file size is zero"),
      std::string::npos)
      << Driver().Messages()[1].text;
  EXPECT_TRUE(Inbox().empty());

  // Refusals of the store: the message of each once, the save stops where
  // the refusal says so, and the save's failure is told last.
  struct Case {
    int errcode;
    std::vector<int> messages;
    std::size_t uploads;
  };
  for (const Case& test : {Case{3, {2243, 2246}, 1}, Case{70, {2209, 2246}, 1}, Case{4, {2213, 2246}, 1}}) {
    SCOPED_TRACE(test.errcode);
    Driver().ForgetShown();
    if (DocManUtil::s_ticket.IsEmpty()) {
      ASSERT_FALSE(SignIn().empty());
    }
    sim::FormView window = Open();
    ASSERT_TRUE(window.DropFiles(0, {File("one.txt", "1").string(), File("two.txt", "2").string()}));
    vaultrix::Fault fault = vaultrix::Fault::ServiceError("", test.errcode);
    fault.path_prefix = "/file/";
    fault.times = -1;
    Server().ClearFaults();
    Server().AddFault(fault);
    Server().ClearRequests();
    for (int number : test.messages) Driver().ExpectMessage(number);
    ASSERT_TRUE(window.Click(51));
    EXPECT_EQ(Driver().MessageNumbers(), test.messages);
    EXPECT_EQ(Server().Requests().size(), test.uploads);
    EXPECT_TRUE(Inbox().empty());
    Server().ClearFaults();
  }
}

TEST_F(InboxWindowTest, VirtualDropsAndTheirEffects) {
  sim::FormView form = Open();
  sim::StorageContents contents;
  contents.streams["s"] = "x";
  struct Case {
    DWORD keys;
    DWORD allowed;
    DWORD effect;
  };
  // Ctrl copies, Shift moves, where allowed; otherwise a copy, else a move.
  for (const Case& test :
       {Case{MK_CONTROL, DROPEFFECT_MOVE, DROPEFFECT_MOVE}, Case{0, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY},
        Case{MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE},
        Case{MK_CONTROL, DROPEFFECT_LINK, DROPEFFECT_NONE}}) {
    sim::VirtualFileDrag drag;
    drag.files = {{"effect.bin", contents}};
    drag.keyState = test.keys;
    drag.allowedEffects = test.allowed;
    sim::DragOutcome outcome;
    ASSERT_TRUE(form.DragVirtualFiles(drag, &outcome));
    EXPECT_EQ(outcome.overEffect, test.effect) << test.keys << " " << test.allowed;
  }
  const std::size_t listed = Column(form, 1).size();

  // Names only without their folders; a name that is no file's name is
  // refused with a message; a drag without contents shows no effect.
  sim::VirtualFileDrag names;
  names.files = {{"../../outside.txt", contents}, {"..", contents}, {"dir\\inner.txt", contents}};
  Driver().ExpectMessageText("A dropped file was not added: \"..\" is not the name of one file.");
  ASSERT_TRUE(form.DragVirtualFiles(names));
  std::vector<std::string> files = Column(form, 1);
  ASSERT_EQ(files.size(), listed + 2);
  EXPECT_EQ(files[0], "inner.txt");
  EXPECT_EQ(files[1], "outside.txt");
  EXPECT_FALSE(fs::exists(m_companyDir.path() / "outside.txt"));

  sim::VirtualFileDrag bare;
  bare.files = {{"bare.txt", contents}};
  bare.offersContents = false;
  sim::DragOutcome outcome;
  ASSERT_TRUE(form.DragVirtualFiles(bare, &outcome));
  EXPECT_EQ(outcome.enterEffect, DROPEFFECT_NONE);
  EXPECT_FALSE(outcome.dropped);
  EXPECT_EQ(Column(form, 1).size(), listed + 2);

  // A path too long for the host's file layer is told, not cut.
  const std::string longName = std::string(300, 'L') + ".txt";
  Driver().ExpectMessageText("\"" + (m_files / longName).string() +
                             "\" was not added: its path is longer than 259 characters.");
  ASSERT_TRUE(form.DropFiles(0, {(m_files / longName).string()}));
  EXPECT_EQ(Column(form, 1).size(), listed + 2);
  ASSERT_TRUE(form.Click(52));
}

TEST_F(InboxWindowTest, WithoutASignInTheWindowDoesNotOpen) {
  DocManUtil::LogOut();
  Driver().ForgetShown();
  // The sign-in form is cancelled: no window, no message.
  Driver().ExpectFormClick(kSignInForm, 52);
  EXPECT_EQ(sim::RunCommand("kxw:docman_addtoinbox"), 0);
  for (const sim::FormView& form : sim::OpenForms()) EXPECT_NE(form.FormId(), kWindow);
  EXPECT_TRUE(Driver().Messages().empty());
  EXPECT_EQ(sim::DropTargetCount(), 0u);
}

// The same list for the documents of an object: what it saves goes into
// the object's local storage, or online and there.
class ObjectList : public DocManUploadInboxUI {
 public:
  explicit ObjectList(AttachmentContext* context) { m_context = context; }
};

TEST_F(InboxWindowTest, AListOfAnObjectSavesIntoItsLocalStorageAndOnline) {
  CTransaction transaction(sim::ListTransactions().front().recnum);
  TxnAttachmentContext context(transaction);
  auto* list = new ObjectList(&context);
  Driver().ExpectForm(kWindow);
  list->Display();  // the window owns the list from now on
  sim::FormView form = sim::OpenForms().back();
  ASSERT_EQ(form.FormId(), kWindow);
  const fs::path local = File("local.txt", "kept here");
  ASSERT_TRUE(form.DropFiles(0, {local.string()}));

  AttachmentsExistType exist = kAttachmentsNone;
  EXPECT_TRUE(list->OnSave(exist, kNewAttachmentLocal));
  EXPECT_EQ(exist, kAttachmentsExist);
  const fs::path folder = kxtest::FolderOf(context);
  EXPECT_EQ(kxtest::ReadFile(folder / "local.txt"), "kept here");
  EXPECT_TRUE(fs::exists(local));
  EXPECT_TRUE(Inbox().empty());
  ASSERT_EQ(list->GetRecords().size(), 1u);
  EXPECT_TRUE(list->GetRecords()[0]->GetIsLocallyAttached());
  EXPECT_FALSE(list->GetRecords()[0]->GetIsDirty());

  // Online and local: a copy goes online, attached to the transaction, and
  // the file into its folder once more.
  const fs::path both = File("both.txt", "in two places");
  ASSERT_TRUE(form.DropFiles(0, {both.string()}));
  EXPECT_TRUE(list->OnSave(exist, kNewAttachmentOnlineAndLocal));
  std::vector<vaultrix::StoredRecord> online = Inbox();
  ASSERT_EQ(online.size(), 1u);
  EXPECT_EQ(online[0].fields.at(6), "both.txt");
  EXPECT_EQ(online[0].fields.at(38), "#1001 for Cedar Point Realty:Deck");
  EXPECT_EQ(kxtest::ReadFile(folder / "both.txt"), "in two places");
  EXPECT_EQ(list->GetRecords().size(), 3u);
  ASSERT_TRUE(form.Click(52));
}

}  // namespace
