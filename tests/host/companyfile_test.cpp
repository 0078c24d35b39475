// Company files: the demo company, opening, closing and reopening, files
// that are not company files, and the file manager's values.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "host/appcorelib.h"
#include "host/attacheddoclib.h"
#include "host/databasemanagerlib.h"
#include "host/docprefslib.h"
#include "host/hostlistslib.h"
#include "host/prefslib.h"
#include "host/sim.h"
#include "tests/support/companyfixture.h"

namespace {

namespace sim = korvex::sim;
using Util::Status;
using CompanyFileTest = kxtest::CompanyFileTest;

// Checks company files on disk: what the demo company holds, what survives closing and reopening,
// which files are refused and what the file manager keeps. ReadFile returns the raw bytes of a
// file, to show that a refused call did not change it, and Describe turns the lists and
// transactions of the open company into one text, to compare two companies. One company file is
// open at a time, so the sim calls answer for whichever file was opened last, and results needed
// later must be copied before another is opened or the current one closed.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Everything the shell would list, as one text, to compare companies.
std::string Describe() {
  // The company GUID is left out, since it differs between two files made from the same seed.
  // Record idents are included, so equal texts mean that the same seed also gave the same idents.
  std::ostringstream s;
  for (auto* list : {sim::ListNames, sim::ListItems, sim::ListAccounts})
    for (const sim::ListEntry& e : list()) s << e.listIdent << ' ' << e.type << ' ' << e.qualifiedName << '\n';
  for (const sim::TransactionEntry& t : sim::ListTransactions())
    s << t.txnID << ' ' << t.viewType << ' ' << t.dateText << ' ' << t.docNumber << ' ' << t.amount << ' '
      << t.nameRecnum << ' ' << t.lineCount << '\n';
  return s.str();
}

TEST_F(CompanyFileTest, TheDemoCompanyHasEveryKindOfListAndTransaction) {
  EXPECT_EQ(sim::CompanyName(), "Demo Company");
  EXPECT_TRUE(sim::ListAttachedDocs().empty());
  EXPECT_TRUE(sim::ListMergeHistory().empty());
  EXPECT_EQ(sim::ListHostUsers().size(), 3u);

  const std::vector<sim::ListEntry> names = sim::ListNames();
  std::map<std::int32_t, int> perType;
  for (const sim::ListEntry& n : names) ++perType[n.type];
  // Has to come before the loop below: perType[type] inserts a zero entry for a missing type,
  // which would raise the size.
  EXPECT_EQ(perType.size(), 4u);
  for (std::int32_t type : {KxEnumerations::kNameCustomer, KxEnumerations::kNameVendor, KxEnumerations::kNameEmployee,
                            KxEnumerations::kNameOther})
    EXPECT_GE(perType[type], 8) << "name type " << type;
  EXPECT_GE(names.size(), 60u);
  EXPECT_EQ(HostLists::GetFileCount(KxEnumerations::kEdListName), static_cast<std::int32_t>(names.size()));
  EXPECT_EQ(HostLists::GetTotUsed(KxEnumerations::kEdListName), static_cast<std::int32_t>(names.size()));

  const std::vector<sim::ListEntry> items = sim::ListItems();
  const std::vector<sim::ListEntry> accounts = sim::ListAccounts();
  EXPECT_GE(items.size(), 15u);
  EXPECT_GE(accounts.size(), 20u);
  std::set<std::int32_t> itemTypes, accountTypes;
  for (const auto& i : items) itemTypes.insert(i.type);
  for (const auto& a : accounts) accountTypes.insert(a.type);
  EXPECT_GE(itemTypes.size(), 6u);
  EXPECT_GE(accountTypes.size(), 10u);
  // Sub-elements carry their parents' names.
  bool subAccount = false, subItem = false, job = false;
  // A qualified name joins the parent's name and the element's own with a colon, as in
  // Automobile:Fuel. One match in a list is enough, so the flags are collected with |= over the
  // whole list.
  for (const auto& a : accounts) subAccount |= a.qualifiedName == "Automobile:Fuel";
  for (const auto& i : items) subItem |= i.qualifiedName == "Cabinets:Light Pine";
  for (const auto& n : names) job |= n.parentRecnum != 0 && n.qualifiedName.find(':') != std::string::npos;
  EXPECT_TRUE(subAccount && subItem && job);

  const std::vector<sim::TransactionEntry> txns = sim::ListTransactions();
  EXPECT_GE(txns.size(), 200u);
  EXPECT_EQ(CDynamicPrefs::GetTotTrans(), static_cast<std::int32_t>(txns.size()));
  std::set<std::int32_t> views;
  int named = 0, numbered = 0;
  for (const sim::TransactionEntry& t : txns) {
    views.insert(t.viewType);
    EXPECT_NE(t.date, 0);
    EXPECT_GT(t.amount, 0);
    EXPECT_GE(t.lineCount, 1);
    // Adds 1 for a transaction that has a name and 0 for one without; the checks after the loop
    // ask for more than half.
    named += t.nameRecnum != 0;
    numbered += !t.docNumber.empty();
  }
  EXPECT_GE(views.size(), 8u);
  EXPECT_GT(named, static_cast<int>(txns.size()) / 2);
  EXPECT_GT(numbered, static_cast<int>(txns.size()) / 2);
}

TEST_F(CompanyFileTest, TheDemoFollowsFromItsSeedAlone) {
  // Taken while the first demo company is open, because opening the next file makes Describe and
  // CompanyGUID answer for that one.
  const std::string seed1 = Describe();
  const std::string guid1 = sim::CompanyGUID();
  std::string error;
  ASSERT_TRUE(sim::OpenCompanyFile(MakeCompanyFile("Again.kxc", true, 1), &error)) << error;
  EXPECT_EQ(Describe(), seed1);
  EXPECT_NE(sim::CompanyGUID(), guid1);  // every company file has a GUID of its own
  ASSERT_TRUE(sim::OpenCompanyFile(MakeCompanyFile("Other.kxc", true, 2), &error)) << error;
  EXPECT_NE(Describe(), seed1);
}

TEST_F(CompanyFileTest, ListIdentsAreThirtyTwoBitTexts) {
  struct Case {
    std::uint32_t recnum;
    std::int32_t stamp;
    const char* ident;
  };
  // An ident is the record number with bit 31 set, as eight hex digits, then a dash and the signed
  // time stamp. Record 42 is 2A in hex and becomes 8000002A; a stamp of -7 gives two dashes in a
  // row.
  for (Case c : {Case{42, 1000, "8000002A-1000"}, Case{1, 0, "80000001-0"}, Case{5, -7, "80000005--7"},
                 Case{0x7FFFFFFF, INT32_MIN, "FFFFFFFF--2147483648"}})
    EXPECT_STREQ(HostLists::FormatListIdent(c.recnum, c.stamp).c_str(), c.ident);

  for (const sim::ListEntry& n : sim::ListNames()) {
    ASSERT_EQ(n.listIdent, HostLists::FormatListIdent(n.recnum, n.timeStamp).c_str());
    // The 9 stands for the eight hex digits and the dash; the rest of the length is the decimal
    // time stamp with its sign.
    ASSERT_EQ(n.listIdent.size(), 9 + std::to_string(n.timeStamp).size());
    HostLists::ElementData found;
    ASSERT_TRUE(HostLists::FindElementByListIdent(KxEnumerations::kEdListName, n.listIdent.c_str(), found).Succeeded());
    EXPECT_EQ(found.recnum, n.recnum);
  }
  const sim::ListEntry first = sim::ListItems().front();
  HostLists::ElementData found;
  // The right record number with a time stamp one too high. It must not be found, so a lookup
  // compares the stamp as well as the number.
  Util::TString stale = HostLists::FormatListIdent(first.recnum, first.timeStamp + 1);
  EXPECT_EQ(HostLists::FindElementByListIdent(KxEnumerations::kEdListItem, stale, found).GetCode(), Status::kNotFound);
  EXPECT_EQ(HostLists::FindElementByListIdent(KxEnumerations::kEdListItem, "Inbox", found).GetCode(),
            Status::kNotFound);
  EXPECT_EQ(HostLists::GetElement(KxEnumerations::kEdListItem, 10000, found).GetCode(), Status::kNotFound);

  // Transaction ids have the same form as list idents, so the attached-document conversion must
  // give back the record number. Index 41 needs at least 42 transactions; the demo company has 200
  // or more.
  const sim::TransactionEntry txn = sim::ListTransactions()[41];
  std::uint32_t recnum = 0;
  EXPECT_TRUE(DBAttachedDoc::ConvertListIdToRecnum(txn.txnID.c_str(), recnum));
  EXPECT_EQ(recnum, static_cast<std::uint32_t>(txn.recnum));
}

TEST_F(CompanyFileTest, ReopeningKeepsEverythingWritten) {
  DBAttachedDocStruct row;
  row.fileName = "receipt.pdf";
  row.kind = 5;
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
  ASSERT_TRUE(DBPreferences::SetCompanyDBPreference("DocManCompanyAttachmentsExist", "true").Succeeded());
  // The next preference is written with Clerk as the current user, so Clerk is made current again
  // after the reopening before it is read.
  ASSERT_TRUE(sim::SetCurrentUser("Clerk"));
  ASSERT_TRUE(DBPreferences::SetUserDBPreference("DocManUserID", "sam").Succeeded());
  DBMgr::FileMgr* mgr = DBMgr::DBManager::GetActiveFileMgr();
  ASSERT_NE(mgr, nullptr);
  // No store id: the module, linked into this program, moves a stored id to
  // the previous id when the company file opens again.
  ASSERT_TRUE(mgr->SetPrevDocManDBID("bq1old000").Succeeded());
  const std::vector<sim::ListEntry> names = sim::ListNames();
  ASSERT_TRUE(HostLists::SetElementHasAttachments(KxEnumerations::kEdListName, names[3].recnum, true).Succeeded());
  // Record number 7 is at index 6 of the transaction list. The checks at the end also look at
  // index 7, the next transaction, which must have stayed unmarked.
  ASSERT_TRUE(HostLists::SetTransactionHasAttachments(7, true).Succeeded());
  const std::string guid = sim::CompanyGUID();
  // Kept as a text of its own, because GetDataFilename returns an empty text once the file is
  // closed and the path is needed for the checks after that.
  const std::string path = GetDataFilename().c_str();
  EXPECT_EQ(path, std::filesystem::absolute(m_companyPath).lexically_normal().string());

  sim::CloseCompanyFile();
  EXPECT_FALSE(sim::IsCompanyFileOpen());
  // The database lets go of the file: its log goes only with its last
  // connection, so no statement kept prepared holds it open.
  EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
  EXPECT_TRUE(GetDataFilename().IsEmpty());
  EXPECT_EQ(DBMgr::DBManager::GetActiveFileMgr(), nullptr);
  EXPECT_TRUE(sim::ListNames().empty());

  Reopen();
  EXPECT_STREQ(GetDataFilename().c_str(), path.c_str());
  DBAttachedDocStruct read;
  read.attachedDocID = row.attachedDocID;
  ASSERT_TRUE(DBAttachedDoc::GetAttachedDocRecord(read).Succeeded());
  EXPECT_STREQ(read.fileName.c_str(), "receipt.pdf");
  Util::TString value;
  ASSERT_TRUE(DBPreferences::GetCompanyDBPreference("DocManCompanyAttachmentsExist", value).Succeeded());
  EXPECT_STREQ(value.c_str(), "true");
  ASSERT_TRUE(sim::SetCurrentUser("Clerk"));
  ASSERT_TRUE(DBPreferences::GetUserDBPreference("DocManUserID", value).Succeeded());
  EXPECT_STREQ(value.c_str(), "sam");
  // Fetched again after the reopening, since there was no active file manager while the company
  // file was closed.
  mgr = DBMgr::DBManager::GetActiveFileMgr();
  ASSERT_TRUE(mgr->GetDocManDBID(value).Succeeded());
  EXPECT_STREQ(value.c_str(), "");
  ASSERT_TRUE(mgr->GetPrevDocManDBID(value).Succeeded());
  EXPECT_STREQ(value.c_str(), "bq1old000");
  EXPECT_EQ(sim::CompanyGUID(), guid);
  EXPECT_TRUE(sim::ListNames()[3].hasAttachments);
  EXPECT_TRUE(sim::ListTransactions()[6].hasAttachments);
  EXPECT_FALSE(sim::ListTransactions()[7].hasAttachments);
}

TEST_F(CompanyFileTest, FilesThatAreNotCompanyFilesDoNotOpen) {
  const std::filesystem::path dir = m_companyDir.path();
  {
    std::ofstream(dir / "notes.kxc") << "This is a text file, not a company file.\n";
    std::ofstream(dir / "empty.kxc");
    // Database files of another kind: a company file whose header names
    // another application, and one whose schema version is a later one.
    const std::string company = ReadFile(m_companyPath);
    // The header of an SQLite database takes the first 100 bytes, and the edits below overwrite
    // fields at offsets 68 and 60 in it. A shorter file would make replace throw or miss the
    // header.
    ASSERT_GT(company.size(), 100u);
    std::string other = company, future = company;
    // The length 4 must be given, because the text starts with a zero byte and would otherwise end
    // up empty. The header stores its numbers with the high byte first, so these bytes read as 1.
    other.replace(68, 4, std::string("\0\0\0\1", 4));     // application id
    // Hex 63 is 99, the version number that the error text for future.kxc has to name.
    future.replace(60, 4, std::string("\0\0\0\x63", 4));  // user version 99
    std::ofstream(dir / "other.kxc", std::ios::binary) << other;
    std::ofstream(dir / "future.kxc", std::ios::binary) << future;
    std::filesystem::create_directory(dir / "folder.kxc");
  }
  const std::string companyPath = GetDataFilename().c_str();
  struct Case {
    const char* name;
    const char* why;
  };
  for (Case c : {Case{"notes.kxc", "is not a company file"}, Case{"empty.kxc", "is not a company file"},
                 Case{"other.kxc", "is not a company file"}, Case{"future.kxc", "of another version (99)"},
                 Case{"folder.kxc", "folder.kxc is a folder, not a company file"},
                 Case{"missing.kxc", "missing.kxc does not exist"}}) {
    const std::filesystem::path path = dir / c.name;
    // The folder and the missing file have no bytes to read, so they get an empty text and are
    // left out of the comparison further down.
    const std::string before = std::filesystem::is_regular_file(path) ? ReadFile(path) : "";
    std::string error;
    EXPECT_FALSE(sim::OpenCompanyFile(path, &error)) << c.name;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.name << ": " << error;
    // The company file open before stays open, and the file is unchanged.
    EXPECT_STREQ(GetDataFilename().c_str(), companyPath.c_str()) << c.name;
    if (std::filesystem::is_regular_file(path)) {
      EXPECT_EQ(ReadFile(path), before) << c.name;
    }
  }
  // A failed open must not create the file it was looking for, as a database library may do by
  // default.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.kxc"));
  EXPECT_NE(Log().find("is not a company file"), std::string::npos);
}

TEST_F(CompanyFileTest, CreatingNeverOverwritesAFile) {
  const std::string before = ReadFile(m_companyPath);
  std::string error;
  EXPECT_FALSE(sim::CreateCompanyFile(m_companyPath, {}, &error));
  EXPECT_NE(error.find("already exists"), std::string::npos);
  // The file is closed before the second read, so the comparison also covers what closing the
  // database might write to it.
  sim::CloseCompanyFile();
  EXPECT_EQ(ReadFile(m_companyPath), before);
  EXPECT_FALSE(sim::CreateCompanyFile(m_companyDir.path() / "no such folder" / "x.kxc", {}, &error));
  EXPECT_NE(error.find("no such folder does not exist"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(m_companyDir.path() / "no such folder"));
}

TEST_F(CompanyFileTest, ANewCompanyFileIsOwnerOnlyWhateverTheUmask) {
  // With a umask of 0 the system takes no permission bits away, so an owner-only file can only
  // come from the mode the host sets itself.
  const mode_t saved = ::umask(0);
  const std::filesystem::path path = m_companyDir.path() / "open to all.kxc";
  std::string error;
  // The outcome is kept in a variable and asserted after the umask is restored. An ASSERT here
  // would return from the test on failure and leave the whole process with a umask of 0.
  bool made = sim::CreateCompanyFile(path, {}, &error) && sim::OpenCompanyFile(path, &error);
  ::umask(saved);
  ASSERT_TRUE(made) << error;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type from st_mode but keeps the set-id and sticky bits, so those must
  // be clear too.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(CompanyFileTest, OneCompanyFileIsOpenAtATime) {
  sim::CompanyFileOptions options;
  options.companyName = "Empty & Co.";
  const std::filesystem::path emptyPath = m_companyDir.path() / "empty company.kxc";
  std::string error;
  ASSERT_TRUE(sim::CreateCompanyFile(emptyPath, options, &error)) << error;
  ASSERT_TRUE(sim::OpenCompanyFile(emptyPath, &error)) << error;
  EXPECT_EQ(sim::CompanyFilePath(), std::filesystem::absolute(emptyPath).lexically_normal());
  EXPECT_EQ(sim::CompanyName(), "Empty & Co.");
  EXPECT_TRUE(sim::ListNames().empty());
  EXPECT_TRUE(sim::ListItems().empty());
  EXPECT_TRUE(sim::ListAccounts().empty());
  EXPECT_TRUE(sim::ListTransactions().empty());
  EXPECT_EQ(HostLists::GetFileCount(KxEnumerations::kEdListName), 0);
  EXPECT_EQ(GetCurrentUserID(), 1);
  // A company made without demo data still has one user, its owner, and that user is current with
  // id 1.
  ASSERT_EQ(sim::ListHostUsers().size(), 1u);
  EXPECT_TRUE(sim::ListHostUsers()[0].owner);

  DBAttachedDocStruct row;
  ASSERT_TRUE(DBAttachedDoc::SetAttachedDocRecord(row).Succeeded());
  Reopen();  // the demo company again: the row went to the other file
  EXPECT_TRUE(sim::ListAttachedDocs().empty());
}

TEST_F(CompanyFileTest, TheFileManagerKeepsStoreIdsAndSystemInformation) {
  DBMgr::FileMgr* mgr = DBMgr::DBManager::GetActiveFileMgr();
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(mgr->GetMultiUserMode(), 0);
  // Starts with a text so that the empty result is known to come from the call and not from an
  // unset variable.
  Util::TString dbid("untouched");
  ASSERT_TRUE(mgr->GetDocManDBID(dbid).Succeeded());
  EXPECT_TRUE(dbid.IsEmpty());
  ASSERT_TRUE(mgr->GetPrevDocManDBID(dbid).Succeeded());
  EXPECT_TRUE(dbid.IsEmpty());
  ASSERT_TRUE(mgr->SetDocManDBID("bq7x9zz2a").Succeeded());
  ASSERT_TRUE(mgr->SetDocManDBID("").Succeeded());  // cleared
  ASSERT_TRUE(mgr->GetDocManDBID(dbid).Succeeded());
  EXPECT_TRUE(dbid.IsEmpty());

  char buffer[8192];
  ASSERT_TRUE(mgr->GetSysInfo(DBMgr::kSysInfoCompanyName, buffer, sizeof buffer).Succeeded());
  EXPECT_STREQ(buffer, "Demo Company");
  ASSERT_TRUE(mgr->GetSysInfo(DBMgr::kSysInfoCompanyGUID, buffer, sizeof buffer).Succeeded());
  // The form of a random GUID in braces, with upper-case hex digits: the third group starts with 4
  // for the version and the fourth with 8, 9, A or B for the variant.
  EXPECT_TRUE(std::regex_match(buffer, std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                                  "[0-9A-F]{12}\\}")))
      << buffer;
  EXPECT_EQ(sim::CompanyGUID(), buffer);
  // Demo Company has 12 characters and needs 13 bytes with the closing zero, so this buffer is one
  // byte short. The call must refuse and leave the buffer as it was, not store a shortened name.
  char small[12] = "untouched";
  EXPECT_EQ(mgr->GetSysInfo(DBMgr::kSysInfoCompanyName, small, sizeof small).GetCode(), Status::kBadArgument);
  EXPECT_STREQ(small, "untouched");
  EXPECT_EQ(mgr->GetSysInfo(99, buffer, sizeof buffer).GetCode(), Status::kNotFound);

  // The pointer fetched earlier is used again after the close, and its calls must answer with
  // kNoCompanyFile.
  sim::CloseCompanyFile();
  EXPECT_EQ(mgr->GetDocManDBID(dbid).GetCode(), Status::kNoCompanyFile);
  EXPECT_EQ(mgr->SetPrevDocManDBID("x").GetCode(), Status::kNoCompanyFile);
}

}  // namespace
