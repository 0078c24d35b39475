// A record's document as a file, against the test server and the host's
// desktop shell (which only records what it would open): fetching, opening,
// copying to the desktop, filing into the Inbox and deleting.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/attacheddoclib.h"
#include "host/hostformslib.h"
#include "host/hostmainmodule.h"
#include "host/prefslib.h"
#include "host/sim.h"
#include "host/winbase.h"
#include "host/winshell.h"
#include "online/docmanutil.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/companyattachmentcontext.h"
#include "paperdeck/contextcompanyinfo.h"
#include "paperdeck/doccenterdataprovider.h"
#include "tests/support/localfiles.h"
#include "tests/support/onlinefixture.h"

namespace {

namespace fs = std::filesystem;
namespace sim = korvex::sim;
using vaultrix::Table;

std::string HostText(short id) {
  Util::TString text;
  text.LoadStringA(GetKXWinInstance(), 2003, id);
  return text.c_str();
}

class FileOpsTest : public kxtest::OnlineTest {
 protected:
  void SetUp() override {
    OnlineTest::SetUp();
    if (HasFatalFailure()) return;
    sim::SetShellOpenRecordOnly(true);
    sim::ClearShellOpens();
    ASSERT_FALSE(SignIn().empty());
  }
  void TearDown() override {
    sim::SetShellOpenRecordOnly(false);
    sim::SetDesktopFolder({});
    OnlineTest::TearDown();
  }

  // An online record of a stored file, its link as the document lists make
  // it (the address URI-encoded).
  void OnlineRecord(AttachmentRecord& record, const std::string& fileName, const std::string& bytes) {
    const std::string rid =
        Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "title"}}, vaultrix::StoredFile{fileName, bytes});
    record.SetRecordID(rid.c_str());
    record.SetEntityKind(6);
    record.SetEntityType(2);
    record.SetFileName(fileName.c_str());
    record.GetLink().path = Util::EncodeURIComponent(Server().DownloadUrl(kDemoDbid, rid).c_str(), 0);
  }

  LinkMsgTag WebLink(const std::string& rid, const std::string& fileName) {
    LinkMsgTag link;
    link.linkKind = "WEBFILE";
    link.fileName = fileName.c_str();
    link.path = Server().DownloadUrl(kDemoDbid, rid).c_str();
    return link;
  }

  std::vector<std::string> OpenedPaths() {
    std::vector<std::string> paths;
    for (const sim::ShellOpen& open : sim::ShellOpens()) paths.push_back(open.verb + " " + open.path);
    return paths;
  }
};

TEST_F(FileOpsTest, DownloadFileByKindOfLink) {
  const std::string rid =
      Server().AddRecord(kDemoDbid, Table::kDocuments, {}, vaultrix::StoredFile{"scan.pdf", "scanned"});
  Util::TString path;
  LinkMsgTag local;
  local.linkKind = "LOCALFILE";
  local.path = "/some/where/file.pdf";
  EXPECT_TRUE(DownloadFile(local, path));
  EXPECT_STREQ(path.c_str(), "/some/where/file.pdf");
  EXPECT_TRUE(DownloadFile(LinkMsgTag(), path));
  EXPECT_TRUE(path.IsEmpty());

  // The fetched file keeps the document's name in a folder of its own.
  ASSERT_TRUE(DownloadFile(WebLink(rid, "scan.pdf"), path));
  EXPECT_EQ(fs::path(path.c_str()).filename(), "scan.pdf");
  EXPECT_EQ(kxtest::ReadFile(path.c_str()), "scanned");
  Util::TString second;
  ASSERT_TRUE(DownloadFile(WebLink(rid, "renamed.pdf"), second));
  EXPECT_EQ(fs::path(second.c_str()).filename(), "renamed.pdf");
  EXPECT_NE(fs::path(second.c_str()).parent_path(), fs::path(path.c_str()).parent_path());
  EXPECT_EQ(kxtest::ReadFile(second.c_str()), "scanned");

  // A name that is not one file is refused before anything is fetched.
  Server().ClearRequests();
  Driver().ExpectMessageText(
      "The document's file name \"../../escape.pdf\" is not the name of one file, so the "
      "document is not used.");
  EXPECT_FALSE(DownloadFile(WebLink(rid, "../../escape.pdf"), path));
  EXPECT_TRUE(path.IsEmpty());
  EXPECT_TRUE(Server().Requests().empty());

  // The store's refusal is shown with its code and text.
  LinkMsgTag gone = WebLink(rid, "scan.pdf");
  gone.path.ReplaceAll("/6/", "/7/", Util::kCaseSensitive);
  Util::TString text;
  text.Format(HostText(2264).c_str(), 30, "No such record");
  Driver().ExpectMessageText(text.c_str());
  EXPECT_FALSE(DownloadFile(gone, path));
}

TEST_F(FileOpsTest, AFetchedFileThatCannotBeNamedIsAFailure) {
  const std::string rid = Server().AddRecord(kDemoDbid, Table::kDocuments, {}, vaultrix::StoredFile{"a.pdf", "a"});
  // Once the transfer is over, the second file call (the rename; the first
  // clears the way) fails.
  sim::SetAnimationObserver([](const sim::AnimationEvent& e) {
    if (e.kind == sim::AnimationEvent::Kind::kFinished) sim::FailNthCall(sim::Fault::kFileOperation, 2);
  });
  Util::TString path;
  EXPECT_FALSE(DownloadFile(WebLink(rid, "b.pdf"), path));
  sim::SetAnimationObserver(nullptr);
  sim::ClearFaults();
  EXPECT_TRUE(path.IsEmpty());
}

TEST_F(FileOpsTest, OpenFileShowsWhyAFileDidNotOpen) {
  const std::string file = (m_companyDir.path() / "a.pdf").string();
  kxtest::WriteFile(file, "a");
  struct Case {
    int result;
    DWORD lastError;
    const char* why;  // null: nothing shown
  } cases[] = {
      {0, 0, "The operating system is out of memory or resources."},
      {2, 0, "The specified file was not found."},
      {5, 0, "The operating system denied access to the specified file."},
      {30, 0, "The DDE transaction could not be completed because other DDE transactions were being processed. "},
      {32, 0, "The specified dynamic-link library was not found."},
      {12, 0, "An error occurred."},
      {5, ERROR_CANCELLED, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    sim::FailShellOpen("open", c.result, c.lastError);
    if (c.why != nullptr) {
      Util::TString text;
      text.FormatPositional(HostText(2212).c_str(), file.c_str(), c.why);
      Driver().ExpectMessageText(text.c_str());
    }
    Util::TString path(file.c_str());
    OpenFile(path);
    Driver().VerifyAllUsed();
  }

  // No program for it: the choice of one is offered; when even that fails,
  // message 2211.
  sim::ClearShellOpens();
  sim::FailShellOpen("open", SE_ERR_NOASSOC);
  Util::TString path(file.c_str());
  OpenFile(path);
  EXPECT_EQ(OpenedPaths(), (std::vector<std::string>{"open " + file, "openas " + file}));
  sim::FailShellOpen("open", SE_ERR_NOASSOC);
  sim::FailShellOpen("openas", SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION);
  Driver().ExpectMessageText("The file " + file + " could not be opened.");
  OpenFile(path);
  // An empty path opens nothing.
  sim::ClearShellOpens();
  Util::TString none;
  OpenFile(none);
  EXPECT_TRUE(sim::ShellOpens().empty());
}

TEST_F(FileOpsTest, OpeningDocumentsOpensExactlyTheFileTheyAre) {
  // A local document, once the host approves feature 1041.
  CompanyAttachmentContext company(new ContextCompanyInfo(PrefGetPrefHandle()));
  kxtest::WriteFile(m_companyDir.path() / "in" / "plan.pdf", "plan");
  const fs::path stored = kxtest::AttachLocally(company, m_companyDir.path() / "in" / "plan.pdf");
  ASSERT_FALSE(stored.empty());
  std::vector<AttachmentRecord*> rows = DocCenterDataProvider::GetAllDocs(1);
  ASSERT_EQ(rows.size(), 1u);
  sim::RefuseLaunchFeature(1041);
  rows[0]->OpenDoc();
  EXPECT_TRUE(sim::ShellOpens().empty());
  sim::RefuseLaunchFeature(1041, false);
  rows[0]->OpenDoc();
  EXPECT_EQ(OpenedPaths(), std::vector<std::string>{"open " + stored.string()});

  // An online document whose name holds a "%": decoded once, the file
  // opened is the one fetched.
  sim::ClearShellOpens();
  AttachmentRecord online;
  OnlineRecord(online, "a%41 b.pdf", "online bytes");
  online.OpenDoc();
  ASSERT_EQ(sim::ShellOpens().size(), 1u);
  const std::string opened = sim::ShellOpens()[0].path;
  EXPECT_EQ(fs::path(opened).filename(), "a%41 b.pdf");
  EXPECT_EQ(kxtest::ReadFile(opened), "online bytes");
  EXPECT_EQ(sim::ShellOpens()[0].argv, (std::vector<std::string>{"xdg-open", opened}));

  // One that would run as a program is opened only when the user says so.
  sim::ClearShellOpens();
  AttachmentRecord script;
  OnlineRecord(script, "tool.txt", "#!/bin/sh\necho hi\n");
  Driver().ExpectMessage(141, 0);
  script.OpenDoc();
  EXPECT_TRUE(sim::ShellOpens().empty());
  Driver().ExpectMessage(141, 1);
  script.OpenDoc();
  EXPECT_EQ(sim::ShellOpens().size(), 1u);

  // A failed fetch opens nothing.
  sim::ClearShellOpens();
  AttachmentRecord broken;
  OnlineRecord(broken, "x.pdf", "x");
  broken.GetLink().path.ReplaceAll("%2F6%2F", "%2F7%2F", Util::kCaseSensitive);
  Util::TString text;
  text.Format(HostText(2264).c_str(), 30, "No such record");
  Driver().ExpectMessageText(text.c_str());
  broken.OpenDoc();
  EXPECT_TRUE(sim::ShellOpens().empty());
}

TEST_F(FileOpsTest, AnOnlineDocumentWithoutALinkAsksTheStoreForItsAddress) {
  AttachmentRecord online;
  OnlineRecord(online, "asked.pdf", "asked");
  online.GetLink().path.Empty();
  Server().ClearRequests();
  online.OpenDoc();
  std::vector<vaultrix::ReceivedRequest> queries = Server().RequestsWithAction("API_DoQuery");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_NE(queries[0].body.find("<clist>6.3</clist>"), std::string::npos) << queries[0].body;
  EXPECT_NE(queries[0].body.find("<query>{'3'.EX.'" + std::string(online.GetRecordID().c_str()) + "'}</query>"),
            std::string::npos);
  ASSERT_EQ(sim::ShellOpens().size(), 1u);
  EXPECT_EQ(kxtest::ReadFile(sim::ShellOpens()[0].path), "asked");

  // Without a ticket the address is not asked for.
  DocManUtil::ClearSignInState();
  Server().ClearRequests();
  Driver().ExpectFormClick(kSignInForm, 52);
  AttachmentRecord again;
  again.SetRecordID(online.GetRecordID());
  EXPECT_TRUE(again.GetFileUrlFromVaultrix().IsEmpty());
  EXPECT_TRUE(Server().Requests().empty());
}

TEST_F(FileOpsTest, SavingCopiesToTheDesktopUnderFreeNames) {
  const fs::path desktop = m_companyDir.path() / "Desktop";
  AttachmentRecord online;
  OnlineRecord(online, "copy.pdf", "copied");
  online.SaveFileToDesktop(true);  // no desktop folder: nothing
  fs::create_directories(desktop);
  sim::SetDesktopFolder(desktop);
  online.SaveFileToDesktop(true);
  online.SaveFileToDesktop(true);
  EXPECT_EQ(kxtest::ReadFile(desktop / "copy.pdf"), "copied");
  EXPECT_EQ(kxtest::ReadFile(desktop / "copy-1.pdf"), "copied");

  // A record name that is not one file name never leaves the desktop.
  AttachmentRecord odd;
  OnlineRecord(odd, "odd.pdf", "odd");
  odd.SetFileName("../odd.pdf");
  Driver().ExpectMessageText(
      "The document's file name \"../odd.pdf\" is not the name of one file, so the document is not used.");
  odd.SaveFileToDesktop(true);
  EXPECT_FALSE(fs::exists(m_companyDir.path() / "odd.pdf"));
}

TEST_F(FileOpsTest, FilingIntoTheInboxByCopyAndByMove) {
  const fs::path inbox(DocManUtil::GetInboxPath().c_str());
  auto file = [&](const char* folder, const char* name) {
    fs::path path = m_companyDir.path() / folder / name;
    kxtest::WriteFile(path, name);
    return path;
  };
  auto inboxRecord = [](const fs::path& path) {
    auto* record = new AttachmentRecord;
    record->SetFileName(path.c_str());
    record->SetIsLocallyAttached(1);
    return record;
  };

  // By copy: the source stays.
  const fs::path copied = file("copies", "note.txt");
  std::unique_ptr<AttachmentRecord> a(inboxRecord(copied));
  DocCenterDataProvider::AddDocumentToInbox(a.get(), 0);
  EXPECT_TRUE(fs::exists(copied));
  EXPECT_EQ(kxtest::ReadFile(inbox / "note.txt"), "note.txt");
  EXPECT_STREQ(a->GetFileName().c_str(), "note.txt");
  ASSERT_EQ(sim::ListAttachedDocs().size(), 1u);
  EXPECT_EQ(sim::ListAttachedDocs()[0].kind, 6);
  EXPECT_EQ(sim::ListAttachedDocs()[0].type, 1);

  // By move: the source and its emptied folder go; a second file of that
  // name gets a free name.
  const fs::path moved = file("scanner", "note.txt");
  std::unique_ptr<AttachmentRecord> b(inboxRecord(moved));
  DocCenterDataProvider::AddDocumentToInbox(b.get(), 1);
  EXPECT_FALSE(fs::exists(moved));
  EXPECT_FALSE(fs::exists(moved.parent_path()));
  EXPECT_EQ(kxtest::ReadFile(inbox / "note-1.txt"), "note.txt");

  // The row cannot be written: a moved file goes back, a copy is deleted,
  // no folder is removed.
  for (bool move : {true, false}) {
    SCOPED_TRACE(move ? "move" : "copy");
    const fs::path source = file(move ? "keep-moved" : "keep-copied", "only.txt");
    std::unique_ptr<AttachmentRecord> c(inboxRecord(source));
    sim::FailNthCall(sim::Fault::kAttachedDocWrite, 1);
    Driver().ExpectMessageText(
        std::string("Failed to save \"only.txt\" locally: its row could not be written to the "
                    "company file, so the file was left where it was."));
    DocCenterDataProvider::AddDocumentToInbox(c.get(), move ? 1 : 0);
    EXPECT_EQ(kxtest::ReadFile(source), "only.txt") << "the only copy is kept";
    EXPECT_FALSE(fs::exists(inbox / "only.txt"));
    EXPECT_STREQ(c->GetFileName().c_str(), source.c_str());
    Driver().VerifyAllUsed();
  }
  EXPECT_EQ(sim::ListAttachedDocs().size(), 2u);
}

TEST_F(FileOpsTest, DeletingLocalAndOnlineDocuments) {
  CompanyAttachmentContext company(new ContextCompanyInfo(PrefGetPrefHandle()));
  kxtest::WriteFile(m_companyDir.path() / "in" / "gone.pdf", "gone");
  const fs::path stored = kxtest::AttachLocally(company, m_companyDir.path() / "in" / "gone.pdf");
  std::vector<AttachmentRecord*> rows = DocCenterDataProvider::GetAllDocs(1);
  ASSERT_EQ(rows.size(), 1u);

  // A table row whose file name leaves its folder deletes nothing.
  const fs::path outside = m_companyDir.path() / "outside.pdf";
  kxtest::WriteFile(outside, "keep me");
  AttachmentRecord evil = *rows[0];
  evil.SetFileName("../../../outside.pdf");
  Driver().ExpectMessageText(
      "The document's file name \"../../../outside.pdf\" is not the name of one file, so "
      "the document is not used.");
  EXPECT_TRUE(evil.DeleteAttachmentRecord(true, nullptr).Failed());
  EXPECT_TRUE(fs::exists(outside));

  EXPECT_TRUE(rows[0]->DeleteAttachmentRecord(true, nullptr).Succeeded());
  EXPECT_FALSE(fs::exists(stored));
  EXPECT_TRUE(sim::ListAttachedDocs().empty());

  // Online: the record goes, then its row; a refusal keeps the row.
  AttachmentRecord online;
  OnlineRecord(online, "online.pdf", "x");
  online.SetIsLocallyAttached(0);
  ASSERT_TRUE(DocCenterDataProvider::WriteDocRecordToDB(&online).Succeeded());
  Server().AddFault(vaultrix::Fault::ServiceError("API_DeleteRecord", vaultrix::errc::kAccessDenied));
  Driver().ExpectMessage(2245);
  online.DeleteAttachmentRecord(true, nullptr);
  EXPECT_EQ(sim::ListAttachedDocs().size(), 1u);
  EXPECT_TRUE(online.GetIsToBeDeleted());
  online.DeleteAttachmentRecord(true, nullptr);
  EXPECT_TRUE(sim::ListAttachedDocs().empty());
  EXPECT_FALSE(Server().Record(kDemoDbid, Table::kDocuments, online.GetRecordID().c_str()).has_value());
}

}  // namespace
