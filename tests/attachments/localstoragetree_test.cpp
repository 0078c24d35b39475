// The local storage tree beside the company file: object folders, storing
// files within the path limit under unique names, listing a folder, moving
// an object's files with their rows and deleting them, and the names that
// may never leave their folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/attacheddoclib.h"
#include "host/elementcorelib.h"
#include "host/hosttxnlib.h"
#include "host/prefslib.h"
#include "host/sim.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/companyattachmentcontext.h"
#include "paperdeck/contextaccountinfo.h"
#include "paperdeck/contextcompanyinfo.h"
#include "paperdeck/contextiteminfo.h"
#include "paperdeck/contextnameinfo.h"
#include "paperdeck/contexttxninfo.h"
#include "paperdeck/edlistattachmentcontext.h"
#include "paperdeck/txnattachmentcontext.h"
#include "tests/support/companyfixture.h"
#include "tests/support/localfiles.h"
#include "tests/support/scripteddriver.h"

namespace {

namespace fs = std::filesystem;
namespace sim = korvex::sim;
using kxtest::AttachLocally;
using kxtest::FolderOf;
using kxtest::ReadFile;
using kxtest::WriteFile;

// Every file below `folder`, as paths relative to it.
// The files below `folder`; an open company file's write-ahead log and its
// index count as part of it.
std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> files;
  // recursive_directory_iterator throws on a folder that does not exist, so a missing folder is
  // answered here with an empty list. Tests can thus ask about a tree in which nothing was ever
  // stored.
  if (!fs::exists(folder)) return files;
  auto companion = [](const std::string& name) {
    // The size check comes first because size() is unsigned: for a name shorter than four
    // characters, size() - 4 would wrap and compare() would throw out_of_range.
    return name.size() > 4 &&
           (name.compare(name.size() - 4, 4, "-wal") == 0 || name.compare(name.size() - 4, 4, "-shm") == 0);
  };
  // The walk goes into subfolders but lists regular files only, so an empty folder left behind
  // does not show in the result. Tests that care about folders check them with fs::exists.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && !companion(entry.path().filename().string()))
      files.push_back(fs::relative(entry.path(), folder).string());
  // Directory iteration has no fixed order; sorting makes the result the same on each run.
  std::sort(files.begin(), files.end());
  return files;
}

// The texts of the warnings shown since the last call.
std::vector<std::string> TakeWarnings() {
  // The text of each shown message is taken, whatever its kind. Clearing the list afterwards lets
  // a test count the messages of one step, provided the messages of the step before were taken
  // too.
  std::vector<std::string> texts;
  for (const sim::ShownMessage& m : sim::ShownMessages()) texts.push_back(m.text);
  sim::ClearShownMessages();
  return texts;
}

// Fixture for tests on a real folder tree: the company file and its storage lie under
// m_companyDir, the files to attach under m_dataDir. Keeping the two apart lets a test count what
// was written beside the company file without counting its own sources.
class LocalStorageTreeTest : public kxtest::CompanyFileTest {
 protected:
  // The base class prepares the company file before the module starts. Messages shown up to then
  // are dropped, so that a test's first TakeWarnings() holds only its own.
  void SetUp() override {
    CompanyFileTest::SetUp();
    StartModule();
    sim::ClearShownMessages();
  }

  // The live folder of the fixture's own company file. A file opened by
  // OpenCompanyWithFolderLength gets a folder beside this one, named by its stem, so Root() does
  // not apply to it.
  fs::path Root() const { return m_companyDir.path() / "Attach" / "Demo Company"; }

  // A file to attach, in the data folder.
  fs::path Source(const std::string& name, const std::string& bytes = "contents") {
    // The same name gives the same path, so a second call replaces the contents; tests use this to
    // attach two different files of one name.
    fs::path path = m_dataDir.path() / "sources" / name;
    WriteFile(path, bytes);
    return path;
  }

  // The index is a position in the current list, not a record number. Build the context before
  // deleting a transaction, since the positions may differ afterwards.
  std::unique_ptr<TxnAttachmentContext> Txn(std::size_t index = 0) {
    CTransaction transaction(sim::ListTransactions()[index].recnum);
    return std::make_unique<TxnAttachmentContext>(transaction);
  }
  std::unique_ptr<EdListAttachmentContext> Name(std::size_t index) {
    return std::make_unique<EdListAttachmentContext>(new ContextNameInfo(CName(sim::ListNames()[index].recnum, 1)));
  }

  // Opens a new company file whose company folder ("Company/" of its
  // local storage) is `folderLength` characters long.
  void OpenCompanyWithFolderLength(std::size_t folderLength) {
    // The empty place between the two slashes of "/Attach//Company/" is where the stem goes. With
    // a company directory of 20 characters, fixed is 20 + 17 = 37, and a folderLength of 247 needs
    // a stem of 210.
    const std::size_t fixed = m_companyDir.path().string().size() + std::string("/Attach//Company/").size();
    // Both lengths are unsigned: without this check a folderLength below fixed would wrap and ask
    // for an enormous stem.
    ASSERT_GT(folderLength, fixed);
    std::string stem(folderLength - fixed, 'c');
    fs::path path = MakeCompanyFile(stem + ".kxc", false);
    std::string error;
    ASSERT_TRUE(sim::OpenCompanyFile(path, &error)) << error;
    // Made after the new file is open, replacing the context of the file opened before, so that
    // its folder is the new file's.
    m_company = std::make_unique<CompanyAttachmentContext>(new ContextCompanyInfo(PrefGetPrefHandle()));
    // The tests work out path lengths to the character from folderLength, so the real folder is
    // measured here before they rely on it.
    ASSERT_EQ(FolderOf(*m_company).string().size(), folderLength);
  }

  // Null until OpenCompanyWithFolderLength has run; each successful call replaces it.
  std::unique_ptr<CompanyAttachmentContext> m_company;
};

TEST_F(LocalStorageTreeTest, EveryObjectHasAFolderOfItsOwnInBothTrees) {
  const std::string live = Root().string() + "/";
  const std::string deleted = (m_companyDir.path() / "Deleted" / "Demo Company").string() + "/";
  ContextTxnInfo txn;
  txn.SetID("8000002A-1000");
  ContextNameInfo name;
  name.SetID("80000003-9");
  ContextItemInfo item({{26, "80000004-2"}});
  ContextAccountInfo account({{21, "8000001F-2"}});
  ContextCompanyInfo company;
  // The infos get their ids in different ways: two through SetID, two from a map of field numbers,
  // and the company needs none. The expected folders end in a slash, so a file name can be
  // appended directly.
  const struct {
    const ContextInfo* info;
    const char* folder;
  } kCases[] = {{&txn, "Txn/8000002A-1000/"},
                {&name, "List/Name/80000003-9/"},
                {&item, "List/Item/80000004-2/"},
                {&account, "List/Account/8000001F-2/"},
                {&company, "Company/"}};
  for (const auto& c : kCases) {
    // Starts with text in it to show that the call replaces the string and does not append to it.
    Util::TString path("left over");
    c.info->GetLocalStoragePath(kLocalStoragePathLive, path);
    EXPECT_EQ(std::string(path.c_str()), live + c.folder);
    c.info->GetLocalStoragePath(kLocalStoragePathDeleted, path);
    EXPECT_EQ(std::string(path.c_str()), deleted + c.folder);
  }
}

TEST_F(LocalStorageTreeTest, AFileIsStoredUnderAUniqueNameWithItsRow) {
  std::unique_ptr<TxnAttachmentContext> txn = Txn();
  const std::string id = sim::ListTransactions()[0].txnID;
  // Both sources have the same name but different contents, so reading the stored files back shows
  // that the second did not overwrite the first. Its number goes before the extension:
  // "report-1.pdf".
  fs::path first = AttachLocally(*txn, Source("report.pdf", "one"));
  fs::path second = AttachLocally(*txn, Source("report.pdf", "two"));
  EXPECT_EQ(first, Root() / "Txn" / id / "report.pdf");
  EXPECT_EQ(second, Root() / "Txn" / id / "report-1.pdf");
  EXPECT_EQ(ReadFile(first), "one");
  EXPECT_EQ(ReadFile(second), "two");
  EXPECT_TRUE(fs::exists(m_dataDir.path() / "sources" / "report.pdf")) << "a copy leaves the source";

  std::vector<DBAttachedDocStruct> rows = sim::ListAttachedDocs();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_STREQ(rows[0].fileName.c_str(), "report.pdf");
  EXPECT_STREQ(rows[1].fileName.c_str(), "report-1.pdf");
  // The row keeps both names: fileName is the one on disk, with its number, and name is the one
  // the file was attached under.
  EXPECT_STREQ(rows[1].name.c_str(), "report.pdf");
  EXPECT_EQ(rows[1].kind, 5);
  // The row points to the transaction by record number, while the folder on disk is named by its
  // txnID. Code that goes from one to the other needs both.
  EXPECT_EQ(rows[1].ident, sim::ListTransactions()[0].recnum);
  EXPECT_TRUE(rows[1].locallyAttached);
  EXPECT_STREQ(rows[1].attachedTo.c_str(), txn->GetSummaryText().c_str());

  // A move takes the file away from where it was.
  fs::path moved = AttachLocally(*txn, Source("scan.png"), true);
  EXPECT_EQ(moved.filename(), "scan.png");
  EXPECT_FALSE(fs::exists(m_dataDir.path() / "sources" / "scan.png"));
  // The two reports and the moved scan. A moved file counts like a copied one.
  EXPECT_EQ(txn->GetLocalStorageCount(), 3);
}

TEST_F(LocalStorageTreeTest, AFolderKeepsTwelveCharactersForItsFileNames) {
  // 247 + 12 = 259, the longest path that is still stored, so this folder just leaves room for a
  // twelve-character name.
  OpenCompanyWithFolderLength(247);
  EXPECT_FALSE(AttachLocally(*m_company, Source("a.txt")).empty());
  TakeWarnings();

  // One character more gives 248 + 12 = 260. "a.txt" itself would end at 253, well inside the
  // limit, so the refusal comes from the folder's length and not from this file's path.
  OpenCompanyWithFolderLength(248);
  EXPECT_TRUE(AttachLocally(*m_company, Source("a.txt")).empty());
  std::vector<std::string> warnings = TakeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("Your company file is located at: " + sim::CompanyFilePath().string() + "."),
            std::string::npos);
  EXPECT_NE(warnings[0].find("The path should be 30 characters shorter."), std::string::npos) << warnings[0];
  // The search starts at "Attach" and so covers the folders of both company files, whereas the
  // list of rows below belongs to the file now open, which has none.
  EXPECT_TRUE(FilesBelow(m_companyDir.path() / "Attach").size() == 1) << "only the first company's file";
  EXPECT_TRUE(sim::ListAttachedDocs().empty());
}

TEST_F(LocalStorageTreeTest, AStoredFilesPathStaysBelowThePathLimit) {
  OpenCompanyWithFolderLength(200);
  // The advice counts what lies above 259: a path of 260 must lose one character and one of 261
  // two. The singular and plural wording is checked along with the number.
  const struct {
    std::size_t pathLength;
    const char* warning;  // null: stored
  } kCases[] = {
      {259, nullptr},
      {260, "Please shorten the filename by at least 1 character."},
      {261, "Please shorten the filename by at least 2 characters."},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pathLength);
    // The folder takes 200 characters and ".pdf" four. For a path of 259 that leaves 55 letters:
    // 200 + 55 + 4 = 259.
    std::string name = std::string(c.pathLength - 200 - 4, 'n') + ".pdf";
    fs::path stored = AttachLocally(*m_company, Source(name));
    std::vector<std::string> warnings = TakeWarnings();
    if (c.warning == nullptr) {
      EXPECT_EQ(stored.string().size(), c.pathLength);
      EXPECT_TRUE(warnings.empty());
    } else {
      EXPECT_TRUE(stored.empty());
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find("The resulting file path for \"" + name + "\" is too long."), std::string::npos);
      EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    }
  }
  // 258 characters fit, but the second such file would need "-1" and pass
  // the limit: it is refused, not stored past it.
  std::string name = std::string(258 - 200 - 4, 'm') + ".pdf";
  // 54 letters and ".pdf" end at 258. With "-1" the second file would end at 260, one past the
  // limit, which is why the warning asks for one character.
  EXPECT_FALSE(AttachLocally(*m_company, Source(name)).empty());
  EXPECT_TRUE(AttachLocally(*m_company, Source(name)).empty());
  std::vector<std::string> warnings = TakeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("by at least 1 character."), std::string::npos) << warnings[0];
  // The file of 259 characters and the first of 258; the refused ones left no row.
  EXPECT_EQ(sim::ListAttachedDocs().size(), 2u);
}

TEST_F(LocalStorageTreeTest, AListingShowsTheFolderFilesAsRecords) {
  std::unique_ptr<EdListAttachmentContext> name = Name(0);
  std::vector<AttachmentRecord*> records;
  EXPECT_TRUE(name->GetListFromLocalStorage(records)) << "a missing folder lists nothing";
  EXPECT_TRUE(records.empty());

  fs::path stored = AttachLocally(*name, Source("My Scan #1.pdf", "12345"));
  // A subfolder with a file in it: the listing shows neither, as it stays in the object's own
  // folder and skips directories.
  fs::create_directories(FolderOf(*name) / "sub");
  WriteFile(FolderOf(*name) / "sub" / "inner.txt", "x");
  EXPECT_TRUE(name->GetListFromLocalStorage(records));
  ASSERT_EQ(records.size(), 1u);
  const AttachmentRecord& r = *records[0];
  // For a listed file GetFileName() is the full path; the bare name is in the link's fileName.
  EXPECT_EQ(std::string(r.GetFileName().c_str()), stored.string());
  EXPECT_EQ(r.GetFileSizeNumeric(), 5);
  EXPECT_STREQ(r.GetFileSize().c_str(), "5 bytes");
  EXPECT_TRUE(r.GetDateAdded().IsZero());
  EXPECT_TRUE(r.GetIsLocallyAttached());
  EXPECT_STREQ(r.GetLink().linkKind.c_str(), "LOCALFILE");
  EXPECT_STREQ(r.GetLink().fileName.c_str(), "My Scan #1.pdf");
  // The name has a space and a '#' on purpose. Unencoded, the '#' would start a URL fragment and
  // the path would end at "My Scan ".
  EXPECT_EQ(std::string(r.GetLink().path.c_str()),
            "kxw:open_file?path=" + std::string(Util::EncodeURIComponent(stored.c_str(), 0).c_str()));
  // The listing leaves the records to the caller, who must delete them.
  for (AttachmentRecord* record : records) delete record;
}

// Moving files into a folder whose paths would pass the limit: the name is
// cut inside its stem, never into its extension or to nothing.
TEST_F(LocalStorageTreeTest, AMovedNameIsShortenedInsideItsStemOnly) {
  // Each moved path starts at 265 characters, so six must go to reach 259. "abcdefghij.pdf" has 14
  // characters in a folder of 251; cut to "abcd.pdf" it ends at 251 + 8 = 259.
  const struct {
    const char* name;
    const char* moved;  // null: not moved
  } kCases[] = {
      {"abcdefghij.pdf", "abcd.pdf"},      // six characters before the extension go
      {"abcdefg.pdf", "a.pdf"},            // one character of the stem is left
      {"abcdef.pdf", nullptr},             // the stem would be gone
      {"abc.defghijklm", nullptr},         // only the extension could give six
      {"abcdefghijklmnop", "abcdefghij"},  // no extension: the end goes
      {"abcdef", nullptr},                 // nothing would be left
  };
  const fs::path from = m_dataDir.path() / "from";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The destination folder makes the moved path 265 characters long.
    const std::size_t folderLength = 265 - std::string(c.name).size();
    // The 2 stands for the slashes before and after the run of 't', so that the folder with its
    // closing slash is exactly folderLength long.
    fs::path to = m_dataDir.path() / std::string(folderLength - m_dataDir.path().string().size() - 2, 't');
    // The folder depends only on the name's length, so "abc.defghijklm" gets the same one as
    // "abcdefghij.pdf", both 14 characters. What the earlier case moved there has to go first.
    fs::remove_all(to);
    WriteFile(from / c.name, "x");
    DBAttachedDocStruct row;
    row.fileName = c.name;
    ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
    std::vector<ContextInfo::MoveFileNameInfo> files = {{(from / c.name).c_str(), c.name, row.attachedDocID}};
    bool moved =
        ContextInfo::MoveLocalAttachments((from.string() + "/").c_str(), (to.string() + "/").c_str(), files, false, 0);
    EXPECT_EQ(moved, c.moved != nullptr);
    // The local struct does not follow the move. Its id is set again and the row is read back from
    // the table, which shows whether the new name was saved.
    row.attachedDocID = files[0].attachedDocID;
    ASSERT_TRUE(DBAttachedDoc::GetAttachedDocRecord(row).Succeeded());
    if (c.moved != nullptr) {
      EXPECT_TRUE(fs::exists(to / c.moved));
      EXPECT_EQ((to / c.moved).string().size(), 259u);
      EXPECT_STREQ(row.fileName.c_str(), c.moved);
      EXPECT_FALSE(fs::exists(from)) << "the emptied source folder goes";
    } else {
      EXPECT_TRUE(fs::exists(from / c.name)) << "the file stays where it was";
      EXPECT_STREQ(row.fileName.c_str(), c.name);
      // A file left here would keep the source folder from being emptied in a later case, and the
      // check that the folder goes would fail there.
      fs::remove_all(from);
    }
  }
  EXPECT_EQ(TakeWarnings().size(), 0u) << "errors were not to be shown";
  EXPECT_NE(Log().find("the name cannot be shortened to fit the path limit."), std::string::npos);
}

TEST_F(LocalStorageTreeTest, AShortenedNameStaysWithinTheLimitWithItsNumber) {
  const std::string name = "abcdefghij.pdf";
  const fs::path from = m_dataDir.path() / "from";
  // Leaves a folder of 245 characters, so that the 14-character name ends at exactly 259.
  fs::path to = m_dataDir.path() / std::string(259 - name.size() - m_dataDir.path().string().size() - 2, 't');
  // The name fits exactly, but it is taken, and so is the shorter name that
  // leaves room for "-1": the number is added to the shorter name.
  WriteFile(to / name, "taken");
  // "abcdefghij-1.pdf" would end at 261, so two letters go: "abcdefgh.pdf" ends at 257 and has
  // room for "-1". As that name is taken as well, the number is really needed, and
  // "abcdefgh-1.pdf" ends at 259.
  WriteFile(to / "abcdefgh.pdf", "taken too");
  WriteFile(from / name, "moved");
  DBAttachedDocStruct row;
  row.fileName = name.c_str();
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
  std::vector<ContextInfo::MoveFileNameInfo> files = {{(from / name).c_str(), name.c_str(), row.attachedDocID}};
  EXPECT_TRUE(
      ContextInfo::MoveLocalAttachments((from.string() + "/").c_str(), (to.string() + "/").c_str(), files, true, 0));
  EXPECT_EQ(ReadFile(to / "abcdefgh-1.pdf"), "moved");
  EXPECT_EQ(ReadFile(to / name), "taken");
}

TEST_F(LocalStorageTreeTest, ADeletedObjectsFilesGoToTheInbox) {
  std::unique_ptr<TxnAttachmentContext> txn = Txn(3);
  fs::path a = AttachLocally(*txn, Source("a.pdf", "a"));
  fs::path b = AttachLocally(*txn, Source("b.pdf", "b"));
  // This file has no row, so the clash over "a.pdf" can be found only by looking at the folder
  // itself.
  WriteFile(Root() / "Inbox" / "a.pdf", "already there");
  std::string error;
  ASSERT_TRUE(sim::DeleteTransaction(sim::ListTransactions()[3].recnum, &error)) << error;

  // The context was made before the transaction was deleted and still knows its folder. With false
  // the documents go to the Inbox, and no answer to a question is scripted here.
  EXPECT_EQ(txn->ReflectKXDelete(false), S_OK);
  EXPECT_EQ(ReadFile(Root() / "Inbox" / "a-1.pdf"), "a");
  EXPECT_EQ(ReadFile(Root() / "Inbox" / "b.pdf"), "b");
  EXPECT_FALSE(fs::exists(a.parent_path())) << "the transaction's folder goes";
  for (const DBAttachedDocStruct& row : sim::ListAttachedDocs()) {
    EXPECT_EQ(row.kind, 6);
    // Type 1 marks the local Inbox; Inbox rows from the online sync have the same kind but type 2.
    EXPECT_EQ(row.type, 1);
    EXPECT_EQ(row.ident, 0);
    EXPECT_TRUE(row.attachedTo.IsEmpty());
  }
  EXPECT_STREQ(sim::ListAttachedDocs()[0].fileName.c_str(), "a-1.pdf");
}

TEST_F(LocalStorageTreeTest, AMergedNamesFilesGoToTheSurvivor) {
  // Two customers: the first is merged into the second.
  std::vector<sim::ListEntry> customers;
  for (const sim::ListEntry& n : sim::ListNames())
    if (n.type == 0 && n.parentRecnum == 0) customers.push_back(n);
  ASSERT_GE(customers.size(), 2u);
  EdListAttachmentContext away(new ContextNameInfo(CName(customers[0].recnum, 1)));
  EdListAttachmentContext kept(new ContextNameInfo(CName(customers[1].recnum, 1)));
  fs::path stored = AttachLocally(away, Source("contract.pdf", "signed"));
  AttachLocally(kept, Source("contract.pdf", "theirs"));
  // The entries in customers are copies made before either file was attached, so this is the
  // flag's starting value, and the true found at the end is a change.
  ASSERT_FALSE(customers[1].hasAttachments);

  std::string error;
  // The test calls nothing on the contexts after this: the merge itself sets off the move of the
  // files and the change of their rows.
  ASSERT_TRUE(sim::MergeListElements(2, customers[0].recnum, customers[1].recnum, &error)) << error;
  EXPECT_EQ(ReadFile(FolderOf(kept) / "contract-1.pdf"), "signed");
  EXPECT_EQ(ReadFile(FolderOf(kept) / "contract.pdf"), "theirs");
  EXPECT_FALSE(fs::exists(FolderOf(away)));
  std::vector<DBAttachedDocStruct> rows = sim::ListAttachedDocs();
  ASSERT_EQ(rows.size(), 2u);
  // The first row belonged to the merged customer. It is kept and re-pointed, with new ident, file
  // name and attachedTo, rather than replaced by a new row.
  EXPECT_EQ(rows[0].ident, customers[1].recnum);
  EXPECT_STREQ(rows[0].fileName.c_str(), "contract-1.pdf");
  EXPECT_STREQ(rows[0].attachedTo.c_str(), customers[1].qualifiedName.c_str());
  for (const sim::ListEntry& n : sim::ListNames()) {
    if (n.recnum == customers[1].recnum) {
      EXPECT_TRUE(n.hasAttachments);
    }
  }
}

TEST_F(LocalStorageTreeTest, DeletingAnObjectsFilesTakesTheirRowsAndFolder) {
  std::unique_ptr<EdListAttachmentContext> name = Name(4);
  EXPECT_TRUE(name->DeleteLocalAttachmentsForDeletedObject()) << "no rows: nothing to do";

  fs::path a = AttachLocally(*name, Source("a.pdf"));
  AttachLocally(*name, Source("b.pdf"));
  EXPECT_TRUE(name->DeleteLocalAttachmentsForDeletedObject());
  EXPECT_FALSE(fs::exists(a.parent_path()));
  EXPECT_TRUE(sim::ListAttachedDocs().empty());

  // A file of the folder that has no row stays, and so does the folder.
  a = AttachLocally(*name, Source("a.pdf"));
  WriteFile(a.parent_path() / "stray.txt", "x");
  // False here means that the folder could not be removed, not that nothing was done: the file
  // with a row and the row itself are gone.
  EXPECT_FALSE(name->DeleteLocalAttachmentsForDeletedObject());
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(fs::exists(a.parent_path() / "stray.txt"));
  EXPECT_TRUE(sim::ListAttachedDocs().empty());
}

TEST_F(LocalStorageTreeTest, AnswerDeleteAndTheLocalFilesGo) {
  kxtest::ScriptedUiDriver driver;
  std::unique_ptr<EdListAttachmentContext> name = Name(6);
  fs::path a = AttachLocally(*name, Source("a.pdf"));
  // The answer has to be scripted before the call, because ReflectKXDelete(true) asks its question
  // while it runs. Answer 1 is the choice to delete.
  driver.ExpectMessage(19201, 1);
  EXPECT_EQ(name->ReflectKXDelete(true), S_OK);
  EXPECT_FALSE(fs::exists(a));
  EXPECT_TRUE(sim::ListAttachedDocs().empty());
  ASSERT_EQ(driver.Messages().size(), 1u);
  const sim::ShownMessage& question = driver.Messages()[0];
  const std::string summary = name->GetSummaryText().c_str();
  ASSERT_EQ(question.texts.size(), 3u);
  EXPECT_EQ(question.texts[0], summary + " is being deleted, and documents are attached to it.");
  EXPECT_EQ(question.texts[1], "Delete the documents attached to " + summary + ", online and in local storage.");
  EXPECT_EQ(question.texts[2], "Keep the documents: detach them and move them to the local Document Inbox.");
}

// Ids that would name folders elsewhere and file names that would leave
// their folder are refused, and nothing is written.
TEST_F(LocalStorageTreeTest, NamesThatWouldLeaveTheirFolderAreRefused) {
  // Besides steps to a parent folder, the list holds ids of the wrong form: empty, with a trailing
  // slash or a backslash, with 'G' as a hex digit, without a second part, and with a first part of
  // nine or a second part of eleven digits.
  const char* const kBadIds[] = {
      "../../outside", "8000002A-1000/../../x", "",   "80000001-1/",     "8000002G-1", "8000002A-",
      "123456789-1",   "8000002A-12345678901",  "..", "8000002A-1000\\x"};
  for (const char* id : kBadIds) {
    SCOPED_TRACE(id);
    auto* info = new ContextNameInfo;
    info->PopulateFromValues(id, 0, "Evil");
    EdListAttachmentContext context(info);
    Util::TString folder("unchanged");
    context.GetLocalStoragePath(folder);
    // A refused id empties the string instead of leaving it as it was, so a caller cannot go on
    // with an old path.
    EXPECT_TRUE(folder.IsEmpty());
    EXPECT_TRUE(AttachLocally(context, Source("a.pdf")).empty());
    std::vector<std::string> warnings = TakeWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              "Failed to save \"a.pdf\" locally: the object it is attached to has no folder in local storage (see "
              "kxwin.log).");
    DocManXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
    builder.OpenMemory();
    EXPECT_EQ(context.BuildXMLForLookup(builder, false), E_INVALIDARG);
    EXPECT_FALSE(context.MoveLocalAttachmentsForDeletedObject());
    // False, unlike the true that an object with a proper id and no rows gets: a refused folder is
    // a failure and not "nothing to do".
    EXPECT_FALSE(context.DeleteLocalAttachmentsForDeletedObject());
  }
  // The same from an online record.
  std::unique_ptr<AttachmentContext> fromRecord(
      AttachmentContext::CreateContextFromFieldMap({{15, "8000002A-1000/../../../x"}}));
  // The record still gives a context; its id is refused only when a folder is needed.
  ASSERT_NE(fromRecord, nullptr);
  EXPECT_TRUE(AttachLocally(*fromRecord, Source("a.pdf")).empty());

  // Source paths that name no file.
  std::unique_ptr<EdListAttachmentContext> name = Name(0);
  // Drops the warning from the online record's file, so that the count after the loop is one for
  // each of the four sources.
  TakeWarnings();
  for (const char* source : {"", "/tmp/", "/tmp/..", "/tmp/."}) {
    SCOPED_TRACE(source);
    Util::TString stored("unchanged");
    EXPECT_FALSE(name->SaveLocalAttachment(source, stored, 0));
    EXPECT_STREQ(stored.c_str(), "unchanged");
  }
  EXPECT_EQ(TakeWarnings().size(), 4u);
  EXPECT_TRUE(FilesBelow(m_companyDir.path()).size() == 1) << "only the company file itself";
  EXPECT_TRUE(sim::ListAttachedDocs().empty());

  // A row whose file name would leave the folder is never followed.
  const fs::path outside = m_companyDir.path() / "outside.txt";
  WriteFile(outside, "keep me");
  fs::path stored = AttachLocally(*name, Source("a.pdf"));
  DBAttachedDocStruct row = sim::ListAttachedDocs()[0];
  // Without an id the struct is stored as a new row, a copy of the first that belongs to the same
  // object; with the old id it would overwrite that row.
  row.attachedDocID = 0;
  row.fileName = "../../../../outside.txt";
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
  // True although one row remains: a row whose file name is refused is passed over and does not
  // count as a failure.
  EXPECT_TRUE(name->DeleteLocalAttachmentsForDeletedObject());
  EXPECT_EQ(ReadFile(outside), "keep me");
  EXPECT_FALSE(fs::exists(stored));
  EXPECT_EQ(sim::ListAttachedDocs().size(), 1u) << "the bad row is left alone";
}

TEST_F(LocalStorageTreeTest, AMoveWhoseRowCannotBeWrittenPutsTheFileBack) {
  std::unique_ptr<TxnAttachmentContext> txn = Txn();
  const fs::path source = Source("only-copy.pdf", "precious");
  // Makes the next write of a row fail, once; it has to be armed again for each case below. The
  // file is already in place when its row is written, so a failure must undo the move.
  sim::FailNthCall(sim::Fault::kAttachedDocWrite, 1);
  EXPECT_TRUE(AttachLocally(*txn, source, true).empty());
  EXPECT_EQ(ReadFile(source), "precious");
  EXPECT_TRUE(FilesBelow(Root()).empty());
  EXPECT_TRUE(sim::ListAttachedDocs().empty());
  std::vector<std::string> warnings = TakeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "Failed to save \"only-copy.pdf\" locally: its row could not be written to the company file, so the file "
            "was left where it was.");

  // A copy whose row cannot be written is taken away again.
  sim::FailNthCall(sim::Fault::kAttachedDocWrite, 1);
  EXPECT_TRUE(AttachLocally(*txn, source, false).empty());
  EXPECT_EQ(ReadFile(source), "precious");
  EXPECT_TRUE(FilesBelow(Root()).empty());

  // Files moved between folders whose rows cannot be re-pointed go back.
  fs::path stored = AttachLocally(*txn, source, true);
  // This store must succeed before the fault is armed again, so that the failing write is the one
  // that re-points the row to the Inbox.
  ASSERT_FALSE(stored.empty());
  sim::FailNthCall(sim::Fault::kAttachedDocWrite, 1);
  // S_OK even though the file was not moved. The failure shows in the log and in the row, which
  // still has the transaction's kind, 5.
  EXPECT_EQ(txn->ReflectKXDelete(false), S_OK);
  EXPECT_EQ(ReadFile(stored), "precious");
  EXPECT_FALSE(fs::exists(Root() / "Inbox" / "only-copy.pdf"));
  EXPECT_EQ(sim::ListAttachedDocs()[0].kind, 5);
  EXPECT_NE(Log().find("its row in the company file could not be changed, so it stays where it was."),
            std::string::npos);
}

}  // namespace
