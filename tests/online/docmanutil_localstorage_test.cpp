// Local storage beside the company file: its roots, unique names, counting
// its files and the company file's local rows, the maintenance update
// through UpdateHelperLib, list-merge notifications, loading XML and the
// edition check.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/appcorelib.h"
#include "host/attacheddoclib.h"
#include "host/elementcorelib.h"
#include "host/msxml.h"
#include "host/sim.h"
#include "host/utilitieslib.h"
#include "online/docmanutil.h"
#include "paperdeck/contextaccountinfo.h"
#include "paperdeck/contextiteminfo.h"
#include "paperdeck/contextnameinfo.h"
#include "paperdeck/edlistattachmentcontext.h"
#include "tests/support/companyfixture.h"
#include "tests/support/localfiles.h"
#include "tests/support/scripteddriver.h"

namespace kxtest {
namespace {

namespace fs = std::filesystem;
namespace sim = korvex::sim;

// Creates the parent folders first, because an output stream does not make them. The file is left
// holding one byte, and a file already at the path is overwritten.
void Touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// Adds a started module to the company file fixture. ExpectedRoot builds the root from the
// temporary folder alone, while Root asks the module, so a test can compare the two or use Root to
// put files where the module will look for them.
class LocalStorageTest : public CompanyFileTest {
 protected:
  void SetUp() override {
    CompanyFileTest::SetUp();
    // Follows the base SetUp, so the module starts with the fixture already in place.
    StartModule();
  }
  // The root the module should use for the fixture's company file.
  std::string ExpectedRoot() const { return (m_companyDir.path() / "Attach" / "Demo Company").string() + "/"; }
  // Asks the module on each call, so after another company file is opened this gives that file's
  // root.
  fs::path Root() const { return fs::path(DocManUtil::GetLocalStorageRoot().c_str()); }
  // Closes the company file and opens the one at `path`.
  void OpenOther(const fs::path& path) {
    // The open company file is closed first, and that closing also makes the module drop its
    // cached root.
    sim::CloseCompanyFile();
    std::string error;
    // A failed ASSERT leaves only this helper. The calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(sim::OpenCompanyFile(path, &error)) << error;
  }
};

TEST_F(LocalStorageTest, RootInboxAndDeletedRootOfTheCompanyFile) {
  // Expected texts are built from this folder: the file name without its extension names the
  // folder below Attach, and again the one below Deleted.
  const std::string folder = m_companyDir.path().string();
  EXPECT_EQ(std::string(DocManUtil::GetLocalStorageRoot().c_str()), ExpectedRoot());
  // The Inbox keeps the two separators in a row: callers store that text.
  EXPECT_EQ(std::string(DocManUtil::GetInboxPath().c_str()), folder + "/Attach/Demo Company//Inbox/");
  EXPECT_EQ(std::string(DocManUtil::GetDeletedAttachmentsRoot().c_str()), folder + "/Deleted/Demo Company/");
}

TEST_F(LocalStorageTest, ARootIsNeverUsedForAnotherCompanyFile) {
  // Kept as a reference and not as a copy, so that the address can be compared with that of a
  // second call.
  Util::TString& root = DocManUtil::GetLocalStorageRoot();
  EXPECT_EQ(std::string(root.c_str()), ExpectedRoot());
  EXPECT_EQ(&DocManUtil::GetLocalStorageRoot(), &root) << "callers share the cache";

  // The host's closing of the company file forgets the root.
  fs::path other = MakeCompanyFile("Other Books.kxc", false);
  // The cache is deliberately not cleared by hand here: closing alone has to make the next call
  // return an empty root.
  sim::CloseCompanyFile();
  EXPECT_EQ(std::string(DocManUtil::GetLocalStorageRoot().c_str()), "") << "no company file, no root";
  std::string error;
  ASSERT_TRUE(sim::OpenCompanyFile(other, &error)) << error;
  EXPECT_EQ(std::string(DocManUtil::GetLocalStorageRoot().c_str()),
            (m_companyDir.path() / "Attach" / "Other Books").string() + "/");
  // Clearing the cache while a company file is open loses nothing, since the next call works out
  // the same root again.
  DocManUtil::ClearLocalStorageRootCache();
  EXPECT_EQ(std::string(DocManUtil::GetLocalStorageRoot().c_str()),
            (m_companyDir.path() / "Attach" / "Other Books").string() + "/");
}

TEST_F(LocalStorageTest, DeletedRootReplacesOnlyTheAttachFolderTheRootAdded) {
  // The paths are relative to the temporary folder. Attach/Attach.kxc is the hardest case: its
  // root is Attach/Attach/Attach/, and only the middle folder may become Deleted. Replacing the
  // first would give Deleted/Attach/Attach/, and replacing the last would give
  // Attach/Attach/Deleted/.
  const struct {
    const char* file;  // below the temporary folder
    const char* root;
    const char* deleted;
  } kCases[] = {
      {"Books/Acme.kxc", "Books/Attach/Acme/", "Books/Deleted/Acme/"},
      {"Books/Acme.2024.kxc", "Books/Attach/Acme.2024/", "Books/Deleted/Acme.2024/"},
      {"Attach/Acme.kxc", "Attach/Attach/Acme/", "Attach/Deleted/Acme/"},
      // A company file named Attach: its deleted root stays outside the
      // live tree Books/Attach/.
      {"Books/Attach.kxc", "Books/Attach/Attach/", "Books/Deleted/Attach/"},
      {"Attach/Attach.kxc", "Attach/Attach/Attach/", "Attach/Deleted/Attach/"},
  };
  const std::string base = m_companyDir.path().string() + "/";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    // Several cases lie in sub-folders, which have to exist before a company file is made in them.
    // Making a folder that is already there does no harm.
    fs::create_directories((m_companyDir.path() / c.file).parent_path());
    OpenOther(MakeCompanyFile(c.file, false));
    EXPECT_EQ(std::string(DocManUtil::GetLocalStorageRoot().c_str()), base + c.root);
    // The root already ends in a separator, so the expected text has two in a row, as in
    // Books/Attach/Acme//Inbox/.
    EXPECT_EQ(std::string(DocManUtil::GetInboxPath().c_str()), base + c.root + "/Inbox/");
    EXPECT_EQ(std::string(DocManUtil::GetDeletedAttachmentsRoot().c_str()), base + c.deleted);
  }
}

TEST_F(LocalStorageTest, WithoutACompanyFileThereAreNoRoots) {
  // The fixture starts with a company file open, so it has to be closed to reach this state.
  sim::CloseCompanyFile();
  EXPECT_EQ(std::string(DocManUtil::GetLocalStorageRoot().c_str()), "");
  EXPECT_EQ(std::string(DocManUtil::GetDeletedAttachmentsRoot().c_str()), "");
  // With an empty root the count is zero; no folder is searched in its place.
  EXPECT_EQ(DocManUtil::CountLocalAttachmentFiles(), 0u);
}

TEST_F(LocalStorageTest, UniqueNamesCountBeforeTheExtension) {
  TempDir dir;
  const std::string d = dir.path().string();
  // Names with a slash also create the folders a.b and sub. Both report and report-1 are taken, so
  // the first free number for report is 2. Nothing is made for new.pdf, which therefore has to
  // come back unchanged.
  for (const char* existing : {"report", "report-1", "b.pdf", "b-1.pdf", "a.b/c", "archive.tar.gz", "sub/x.txt"}) {
    Touch(dir.path() / existing);
  }
  // Only the last dot of the file name starts the extension, so archive.tar.gz gets its number
  // before .gz and becomes archive.tar-1.gz.
  const struct {
    std::string path;
    std::string expected;
  } kCases[] = {
      {d + "/report", d + "/report-2"},
      {d + "/b.pdf", d + "/b-2.pdf"},
      {d + "/a.b/c", d + "/a.b/c-1"},  // the dot of a folder is no extension
      {d + "/archive.tar.gz", d + "/archive.tar-1.gz"},
      {d + "/sub", d + "/sub-1"},  // a folder of that name counts too
      {d + "/new.pdf", d + "/new.pdf"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    // MakeUniqueFileName changes its argument in place, so each case works on a string of its own.
    Util::TString path(c.path.c_str());
    DocManUtil::MakeUniqueFileName(path);
    EXPECT_EQ(std::string(path.c_str()), c.expected);
  }
}

TEST_F(LocalStorageTest, UniqueNamesAmongManyOfOneNameTakeTheFirstFreeNumber) {
  TempDir dir;
  const std::string base = (dir.path() / "scan.pdf").string();
  Touch(base);
  // Together with scan.pdf this takes every number up to 40, so the first free name is
  // scan-41.pdf.
  for (int i = 1; i <= 40; ++i) Touch(dir.path() / ("scan-" + std::to_string(i) + ".pdf"));
  // Every call starts from the same base name. A different answer can then come only from the
  // files on disk or from what the module remembers of earlier calls.
  auto unique = [&] {
    Util::TString path(base.c_str());
    DocManUtil::MakeUniqueFileName(path);
    return fs::path(path.c_str()).filename().string();
  };
  EXPECT_EQ(unique(), "scan-41.pdf");
  Touch(dir.path() / "scan-41.pdf");
  EXPECT_EQ(unique(), "scan-42.pdf") << "from the number given last";
  // The number given last was never used: the search starts over.
  EXPECT_EQ(unique(), "scan-42.pdf");
  Touch(dir.path() / "scan-42.pdf");
  Touch(dir.path() / "scan-43.pdf");
  // Numbers 42 and 43 are both taken by now, so the search has to step past the number it gave
  // last and the one after it.
  EXPECT_EQ(unique(), "scan-44.pdf");
  // A number freed in the middle: a free name is given, never a taken one.
  fs::remove(dir.path() / "scan-7.pdf");
  // Both scan-7.pdf and a number above 43 are free here. The test accepts either, because the rule
  // is only that the name is not in use.
  std::string name = unique();
  EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
}

TEST_F(LocalStorageTest, CountsEveryFileOfTheDocumentFoldersOnce) {
  const fs::path root = Root();
  // The first nine files count: two in Company, one in Inbox, three in the two Txn folders and
  // three in the List folders. The last three must not, which gives 9 and not 12.
  for (const char* file : {"Company/c1.pdf", "Company/c2.pdf", "Inbox/i1.pdf", "Txn/8000002A-1000/t1.pdf",
                           "Txn/8000002A-1000/t2.pdf", "Txn/8000002B-1001/t3.pdf", "List/Name/80000001-1/n1.pdf",
                           "List/Item/80000002-1/i1.pdf", "List/Account/80000003-1/a1.pdf",
                           // Not documents of the tree: the root's and List's own files and
                           // files below an object folder.
                           "stray.txt", "List/stray.txt", "Txn/8000002A-1000/sub/deep.pdf"}) {
    Touch(root / file);
  }
  EXPECT_EQ(DocManUtil::CountLocalAttachmentFiles(), 9u);

  // The folder is passed without a closing separator first and with one afterwards, and both forms
  // have to give 2. The search does not go down into sub, so deep.pdf is left out.
  const std::string txn = (root / "Txn" / "8000002A-1000").string();
  EXPECT_EQ(DocManUtil::CountFilesInFolder(txn.c_str()), 2u) << "the sub-folder is no file";
  EXPECT_EQ(DocManUtil::CountFilesInFolder((txn + "/").c_str()), 2u);
  // A folder that does not exist counts as empty and is not an error.
  EXPECT_EQ(DocManUtil::CountFilesInFolder((root / "missing").string().c_str()), 0u);
}

TEST_F(LocalStorageTest, CountsTheLocallyAttachedRows) {
  // The company file may hold such rows already, so the test compares the growth and not the
  // total.
  const unsigned before = DocManUtil::CountAttachedDocRecords();
  // Three of the five rows are local, hence the expected growth of 3. The other two show that rows
  // not marked as local are passed over.
  for (bool local : {true, false, true, true, false}) {
    DBAttachedDocStruct row;
    row.kind = 6;
    row.locallyAttached = local;
    row.recordID = local ? 0 : 77;
    row.fileName = "doc.pdf";
    ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
  }
  EXPECT_EQ(DocManUtil::CountAttachedDocRecords(), before + 3);
}

// UpdateHelperLib's export as the test registers it.
int g_updateCalls = 0;
// Global because the registered export is a plain function without an argument through which a
// test could hand it the result.
HRESULT g_updateResult = 0;
// Counts the call and returns the result the test chose, so a test can tell an update that failed
// from one that was never called.
HRESULT PerformUpdate() {
  ++g_updateCalls;
  return g_updateResult;
}

class MaintenanceUpdateTest : public LocalStorageTest {
 protected:
  // Without the export the library is still registered, but with an empty list. That separates a
  // library that cannot be found from one that lacks the function.
  void RegisterUpdateHelper(bool withExport, HRESULT result) {
    g_updateResult = result;
    std::vector<sim::LibraryExport> exports;
    if (withExport) {
      // The pointer passes through void (*)(), which compilers accept as a generic function
      // pointer, on its way to the library's type. It must be cast back to the real signature
      // before it is called.
      exports.push_back({"PerformUpdateForAttachedDocs",
                         reinterpret_cast<sim::LibraryFunction>(reinterpret_cast<void (*)()>(&PerformUpdate))});
    }
    sim::RegisterLibrary("UpdateHelperLib.dll", exports);
  }
  // Adds `count` locally attached rows.
  void AddLocalRows(int count) {
    for (int i = 0; i < count; ++i) {
      // The row leaves locallyAttached at its default, and the tests that use this helper rely on
      // that default counting as local.
      DBAttachedDocStruct row;
      row.kind = 6;
      row.fileName = "doc.pdf";
      ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
    }
  }
  // Searches the whole log of the test. To look at one step only, a test has to remember the log's
  // size beforehand and cut the text there.
  bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

  ScriptedUiDriver m_driver;
};

TEST_F(MaintenanceUpdateTest, AMissingCompanyFolderStopsWithMessage188) {
  // A working library is registered, so the missing call can only come from the missing folder.
  RegisterUpdateHelper(true, 0);
  // The expected message is set before the update runs, because it is shown during that call.
  m_driver.ExpectMessage(188);
  DocManUtil::PerformUpdateForAttachedDocs();
  EXPECT_EQ(g_updateCalls, 0);
  EXPECT_TRUE(Logged("DocMan- PerformUpdateForAttachedDocs " + ExpectedRoot()));
  EXPECT_TRUE(Logged("DocMan- Company specific folder not present within Attach Directory"));
  // This closing line must be absent, which shows that the run ended early and did not merely skip
  // the library call.
  EXPECT_FALSE(Logged("DocMan- Attach Folder entries updated!"));
}

TEST_F(MaintenanceUpdateTest, TheUpdateRunsAndIsFollowedByMessage187) {
  // With this folder present the run gets past the check that ends in message 188.
  fs::create_directories(Root() / "Company");
  const unsigned rows = DocManUtil::CountAttachedDocRecords();
  // Makes one file for each local row. Equal counts are not fewer files than rows, so question 337
  // is not asked. With no rows the loop makes no file, and the counts still agree.
  for (unsigned i = 0; i < rows; ++i) Touch(Root() / "Company" / ("f" + std::to_string(i)));
  RegisterUpdateHelper(true, 0);
  m_driver.ExpectMessage(187);
  DocManUtil::PerformUpdateForAttachedDocs();
  EXPECT_EQ(g_updateCalls, 1);
  EXPECT_EQ(sim::LibraryLoadCount("UpdateHelperLib.dll"), 0) << "the library is freed";
  // Each line is searched for by itself, so the order of the lines is not checked.
  for (const char* line :
       {"DocMan:: Update process started", "DocMan- Calling PerformUpdate function", "DocMan- PerformUpdate succeeded",
        "DocMan- Calling reconcile operation", "DocMan- Attach Folder entries updated!"}) {
    EXPECT_TRUE(Logged(line)) << line;
  }
  EXPECT_FALSE(Logged("DocMan:: Folder contains lesser number of files than the Doc Center"));
}

TEST_F(MaintenanceUpdateTest, WithoutTheLibraryOrItsExportOrSuccessThereIsNoMessage187) {
  // The root alone, still empty, is enough to avoid message 188.
  fs::create_directories(Root());
  const struct {
    const char* name;
    bool registered;
    bool withExport;
    // The failing case uses 0x80004005, the general failure code E_FAIL. The literal is unsigned,
    // so it needs the cast to fit the signed HRESULT inside a braced list.
    HRESULT result;
    int calls;
  } kCases[] = {
      {"not registered", false, false, 0, 0},
      {"no export", true, false, 0, 0},
      {"update fails", true, true, static_cast<HRESULT>(0x80004005), 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Removes what the previous case registered, so each case starts without the library.
    sim::UnregisterLibrary("UpdateHelperLib.dll");
    if (c.registered) RegisterUpdateHelper(c.withExport, c.result);
    // Counted afresh for each case, so that c.calls is the number for this run alone.
    g_updateCalls = 0;
    sim::ClearShownMessages();
    // The company file's local rows outnumber the files: the user is asked.
    AddLocalRows(1);
    // The answer 1 lets the update go on despite the shortage of files; the answer 0 stops it, as
    // the next test shows.
    m_driver.ExpectMessage(337, 1);
    // The log is not emptied between the cases. Only text beyond this size belongs to the present
    // one.
    const std::size_t before = Log().size();
    DocManUtil::PerformUpdateForAttachedDocs();
    const std::string added = Log().substr(before);
    EXPECT_EQ(g_updateCalls, c.calls);
    EXPECT_EQ(sim::LibraryLoadCount("UpdateHelperLib.dll"), 0);
    EXPECT_NE(added.find("DocMan:: Folder contains lesser number of files than the Doc Center"), std::string::npos);
    // The closing line is logged even when the update could not run or failed, so it is no sign of
    // success. Only the succeeded line, checked next, tells the two apart.
    EXPECT_NE(added.find("DocMan- Attach Folder entries updated!"), std::string::npos) << added;
    EXPECT_EQ(added.find("DocMan- PerformUpdate succeeded"), std::string::npos) << added;
  }
}

TEST_F(MaintenanceUpdateTest, NoToTheQuestionStopsBeforeTheUpdate) {
  fs::create_directories(Root());
  AddLocalRows(2);
  // One file against at least two local rows makes the folder short, so the question is asked.
  Touch(Root() / "Company" / "only.pdf");
  RegisterUpdateHelper(true, 0);
  m_driver.ExpectMessage(337, 0);
  DocManUtil::PerformUpdateForAttachedDocs();
  EXPECT_EQ(g_updateCalls, 0);
  // Exactly one message also shows that neither 187 nor 188 followed the answer.
  ASSERT_EQ(m_driver.Messages().size(), 1u);
  const sim::ShownMessage& question = m_driver.Messages()[0];
  EXPECT_EQ(question.templateId, 337);
  EXPECT_EQ(question.texts, (std::vector<std::string>{"[host message 4900/336]", "[host message 4900/337]"}));
  // The answer is taken before the update logs its start, so even that line must be missing.
  EXPECT_FALSE(Logged("DocMan:: Update process started"));
}

// Two live elements of the same kind in `list` (names: of one name type).
std::pair<std::int32_t, std::int32_t> TwoElements(std::int32_t list) {
  // List 1 holds accounts and list 2 names; any other number is taken as items. Element uses the
  // same numbers.
  std::vector<sim::ListEntry> entries = list == 1   ? sim::ListAccounts()
                                        : list == 2 ? sim::ListNames()
                                                    : sim::ListItems();
  // Points into entries, which therefore must not change while the loop runs.
  const sim::ListEntry* first = nullptr;
  for (const sim::ListEntry& e : entries) {
    if (e.deleted) continue;
    // Only the first live entry is tried as one half of the pair. If it is a name and no later
    // name shares its type, the search ends in the failure below.
    if (first == nullptr) {
      first = &e;
    } else if (list != 2 || e.type == first->type) {
      return {first->recnum, e.recnum};
    }
  }
  // Records the failure without stopping the test, which then goes on with two zero record
  // numbers.
  ADD_FAILURE() << "the demo company lacks two elements of list " << list;
  return {0, 0};
}

// The caller owns the element and has to keep it alive while a notification holds its plain
// pointer.
std::unique_ptr<CAbstractEdListElement> Element(std::int32_t list, std::int32_t recnum) {
  if (list == 1) return std::make_unique<CAccnt>(recnum, 1);
  if (list == 2) return std::make_unique<CName>(recnum, 1);
  return std::make_unique<CItem>(recnum, 1);
}

std::unique_ptr<AttachmentContext> ContextOf(const CAbstractEdListElement& element) {
  // The type of the element decides which information object is made. It stays null for an element
  // that is none of the three, and is handed to the context without being deleted here.
  ContextEdListInfo* info = nullptr;
  if (auto* account = dynamic_cast<const CAccnt*>(&element)) info = new ContextAccountInfo(*account);
  if (auto* name = dynamic_cast<const CName*>(&element)) info = new ContextNameInfo(*name);
  if (auto* item = dynamic_cast<const CItem*>(&element)) info = new ContextItemInfo(*item);
  return std::make_unique<EdListAttachmentContext>(info);
}

// A merge notification moves the merged-away element's local files to the
// survivor only for a merge of two names, items or accounts of the list it
// names, with both elements given; the files stay in every other case.
TEST_F(LocalStorageTest, OnlyMergesOfNamesItemsAndAccountsMoveLocalFiles) {
  // The first three rows are the merges that move files, one for each list. Each later row spoils
  // one condition: another list number, another event, a missing element, or elements that do not
  // belong to the list, as in the last row, where list 3 comes with two names.
  const struct {
    int event;
    std::int32_t list;          // the list the notification names
    std::int32_t elementsList;  // the list the elements come from
    bool element;
    bool survivor;
    bool moves;
  } kCases[] = {
      {2, 1, 1, true, true, true},  {2, 2, 2, true, true, true},   {2, 3, 3, true, true, true},
      {2, 4, 2, true, true, false}, {2, 0, 2, true, true, false},  {1, 2, 2, true, true, false},
      {3, 2, 2, true, true, false}, {2, 2, 2, false, true, false}, {2, 2, 2, true, false, false},
      {2, 3, 2, true, true, false},
  };
  int round = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "event " << c.event << ", list " << c.list << " of elements of list "
                                    << c.elementsList << ", element " << c.element << ", survivor " << c.survivor);
    auto [away, kept] = TwoElements(c.elementsList);
    std::unique_ptr<CAbstractEdListElement> merged = Element(c.elementsList, away);
    std::unique_ptr<CAbstractEdListElement> survivor = Element(c.elementsList, kept);
    std::unique_ptr<AttachmentContext> from = ContextOf(*merged);
    std::unique_ptr<AttachmentContext> to = ContextOf(*survivor);
    // The round number gives each case its own file name, so a file left over from one case cannot
    // be mistaken for that of another.
    const fs::path source = m_dataDir.path() / ("scan-" + std::to_string(++round) + ".pdf");
    WriteFile(source, "scan");
    const fs::path stored = AttachLocally(*from, source);
    ASSERT_FALSE(stored.empty());

    // The notification lives only for this statement, while both elements outlive it. A missing
    // element is passed as null.
    CNotifyDataEdListElement(c.event, c.list, c.element ? merged.get() : nullptr, c.survivor ? survivor.get() : nullptr)
        .NotifyAll();
    // A moved file keeps its name and changes only its folder.
    const fs::path moved = FolderOf(*to) / stored.filename();
    EXPECT_EQ(fs::exists(moved), c.moves);
    // Together with the line before, this shows that the file is in exactly one of the two places:
    // it is moved, not copied.
    EXPECT_EQ(fs::exists(stored), !c.moves);
    // Back where it came from for the next case.
    if (c.moves) CNotifyDataEdListElement(2, c.elementsList, survivor.get(), merged.get()).NotifyAll();
    // In the moving cases the second merge, with the two elements swapped, has brought the file
    // back. In the others it never left.
    EXPECT_TRUE(fs::exists(stored));
    fs::remove(stored);
  }
}

TEST_F(LocalStorageTest, WithLocalStorageOffAMergeMovesNothing) {
  // Written before the merge, so the notification already finds local storage switched off.
  Util::_UtilWritePrivateProfileString("debugging", "DocManLocalStorageEnabled", "N", sim::DebugIniPath().c_str(),
                                       __FILE__, __LINE__);
  auto [away, kept] = TwoElements(2);
  CName merged(away, 1), survivor(kept, 1);
  EdListAttachmentContext from(new ContextNameInfo(merged));
  const fs::path source = m_dataDir.path() / "scan.pdf";
  WriteFile(source, "scan");
  const fs::path stored = AttachLocally(from, source);
  ASSERT_FALSE(stored.empty());
  // Event and list match a case that moves files in the test above, so the setting alone accounts
  // for the file staying.
  CNotifyDataEdListElement(2, 2, &merged, &survivor).NotifyAll();
  EXPECT_TRUE(fs::exists(stored));
}

TEST_F(LocalStorageTest, LoadingXmlLogsWhereItFailedButNeverTheText) {
  CComPtr<IXMLDOMDocument2> document;
  ASSERT_EQ(Util::MSXML_XML::CreateDOMDocument(&document), S_OK);

  // A null text is accepted and must not log a parsing error.
  DocManUtil::LoadIntoXML(nullptr, document);  // nothing
  DocManUtil::LoadIntoXML(CComBSTR("<vrxapi><errcode>0</errcode></vrxapi>"), document);
  CComPtr<IXMLDOMElement> top;
  ASSERT_EQ(document->get_documentElement(&top), S_OK);
  EXPECT_EQ(Log().find("XSD parsing error"), std::string::npos);

  // The ticket element is never closed, so the parser stops at the closing vrxapi tag. That tag
  // stands on the third line, after the two line breaks, hence the 3 in the expected log text.
  DocManUtil::LoadIntoXML(
      CComBSTR("<vrxapi>\n<username>pat</username>\n<password>hunter2-secret</password><ticket>tk-9f8e7d</vrxapi>"),
      document);
  const std::string log = Log();
  EXPECT_NE(log.find("XSD parsing error in 3 line, pos "), std::string::npos) << log;
  // Request texts can carry a password or a ticket, so the log may say where parsing failed but
  // must not quote the source.
  EXPECT_EQ(log.find("hunter2-secret"), std::string::npos) << log;
  EXPECT_EQ(log.find("tk-9f8e7d"), std::string::npos) << log;
}

TEST_F(LocalStorageTest, AccountantEditionComesFromTheHost) {
  // Before a test sets any flavor, the fixture's host is not the accountant edition.
  EXPECT_FALSE(DocManUtil::IsAccountantEdition());
  sim::SetEditionFlavor("accountant");
  EXPECT_TRUE(DocManUtil::IsAccountantEdition());
  sim::SetEditionFlavor("premier");
  // The answer follows the host on each call and is not kept from the first one.
  EXPECT_FALSE(DocManUtil::IsAccountantEdition());
}

}  // namespace
}  // namespace kxtest
