// The scanner hand-off with the built scan application: the pages it scans
// come back as documents of the current object, its hand-back list is read
// for this scan only and only for files of the scan folder, and a scan
// application that fails, is missing or is closed early adds nothing.
#include "paperdeck/docmanscanner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/hosttxnlib.h"
#include "host/sim.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/txnattachmentcontext.h"
#include "tests/support/companyfixture.h"
#include "tests/support/localfiles.h"
#include "tests/support/scripteddriver.h"

namespace {

namespace fs = std::filesystem;
namespace sim = korvex::sim;
using kxtest::ReadFile;
using kxtest::WriteFile;

constexpr const char* kScanAppKey = "Software\\Scanwise\\Korvex Scan Manager";
constexpr int kWaitForm = 1300;
constexpr const char* kListName = "Korvex Scanned Files to be Uploaded.txt";

// The scan application's knobs this test sets; each test process starts
// with none of them.
const char* const kScanAppVariables[] = {
    "KX_SCANAPP_PAGES",       "KX_SCANAPP_DELAY_MS",        "KX_SCANAPP_FAIL",      "KX_SCANAPP_TITLE",
    "KX_SCANAPP_DESCRIPTION", "KX_SCANAPP_CUSTOM",          "KX_SCANAPP_PAGE_NAME", "KX_SCANAPP_OUTSIDE",
    "KX_SCANAPP_ARGS_FILE",   "KX_SCANAPP_SAVE_LOCAL_COPY",
};

// One block of the hand-back list as the scan application writes it.
std::string Block(const std::string& id, const std::string& path, const std::string& title,
                  const std::string& keep = "0", const std::string& requestHeader = "[requestid]") {
  return requestHeader + "\r\n" + id + "\r\n[filename]\r\n" + path + "\r\n[title]\r\n" + title +
         "\r\n[description]\r\nfirst\r\n[custom]\r\nsecond\r\n[savelocalcopy]\r\n" + keep + "\r\n[end]\r\n";
}

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', from)) {
    std::size_t end = nl > from && text[nl - 1] == '\r' ? nl - 1 : nl;
    lines.push_back(text.substr(from, end - from));
    from = nl + 1;
  }
  return lines;
}

class ScannerTest : public kxtest::CompanyFileTest {
 protected:
  void SetUp() override {
    for (const char* variable : kScanAppVariables) ::unsetenv(variable);
    CompanyFileTest::SetUp();
    StartModule();
    sim::SetMachineRegistryValue(kScanAppKey, "InstallPath", std::string(KX_BINARY_DIR) + "/scanapp/");
    m_transaction = sim::ListTransactions().front();
    CTransaction transaction(m_transaction.recnum);
    m_context = std::make_unique<TxnAttachmentContext>(transaction);
    DocManController::SetCurrentContext(m_context.get());
    m_driver = std::make_unique<kxtest::ScriptedUiDriver>();
  }

  void TearDown() override {
    m_driver.reset();
    DocManController::SetCurrentContext(nullptr);
    DocManScanner::ReleaseDocManScanner();
    CompanyFileTest::TearDown();
    for (const char* variable : kScanAppVariables) ::unsetenv(variable);
  }

  fs::path ScanFolder() const { return m_dataDir.path() / "AppData" / "Norvane" / "Korvex" / "Scanned Documents"; }
  fs::path ListFile() const { return ScanFolder() / kListName; }
  fs::path ObjectFolder() const { return kxtest::FolderOf(*m_context); }

  // Turns the host's loop, a second of its clock at a time, until the wait
  // form closes.
  static void WaitForScan(sim::FormView& form) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (form.IsOpen() && std::chrono::steady_clock::now() < deadline) {
      sim::AdvanceClock(1000);
      if (form.IsOpen()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(form.IsOpen()) << "the wait form is still open after a minute";
  }

  // Runs a scan into the current object and waits for it; `whileWaiting`
  // runs first on the open wait form.
  void Scan(std::function<void(sim::FormView&)> whileWaiting = {}) {
    m_driver->ExpectForm(kWaitForm, [whileWaiting](sim::FormView& form) {
      EXPECT_EQ(form.Snapshot().title, "Scanning");
      if (whileWaiting) whileWaiting(form);
      WaitForScan(form);
    });
    DocManScanner::Display(false, false);
  }

  // The request id the open scan handed over, as the settings file holds it.
  std::string HandedOverId() const {
    for (const std::string& line : Lines(ReadFile(ScanFolder() / "Scan.ini"))) {
      if (line.rfind("requestid=", 0) == 0) return line.substr(10);
    }
    return std::string();
  }

  std::vector<DBAttachedDocStruct> Rows() const { return sim::ListAttachedDocs(); }

  sim::TransactionEntry m_transaction;
  std::unique_ptr<TxnAttachmentContext> m_context;
  std::unique_ptr<kxtest::ScriptedUiDriver> m_driver;
};

TEST_F(ScannerTest, ScannedPagesBecomeDocumentsOfTheCurrentObject) {
  fs::path argsFile = m_dataDir.path() / "scanapp-args.txt";
  ::setenv("KX_SCANAPP_ARGS_FILE", argsFile.c_str(), 1);
  ::setenv("KX_SCANAPP_PAGES", "2", 1);
  ::setenv("KX_SCANAPP_DESCRIPTION", "Scanned at the front desk", 1);
  Scan();

  // The program and its arguments, each one whole although the settings
  // file's folder has a blank in its name.
  std::string settings = (ScanFolder() / "Scan.ini").string();
  EXPECT_EQ(Lines(ReadFile(argsFile)),
            (std::vector<std::string>{std::string(KX_BINARY_DIR) + "/scanapp/ScanApp.exe", "-i", settings, ""}));
  EXPECT_EQ(HandedOverId(), DocManScanner::GetDocManScanner()->GetRequestID().c_str());

  std::vector<DBAttachedDocStruct> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    const DBAttachedDocStruct& row = rows[i];
    std::string name = "Scan " + std::to_string(i + 1) + ".pdf";
    EXPECT_EQ(row.kind, 5);
    EXPECT_EQ(row.ident, m_transaction.recnum);
    EXPECT_TRUE(row.locallyAttached);
    EXPECT_EQ(std::string(row.fileName.c_str()), name);
    EXPECT_EQ(std::string(row.name.c_str()), name);
    EXPECT_EQ(std::string(row.title.c_str()), "Scanned page " + std::to_string(i + 1));
    EXPECT_EQ(std::string(row.description1.c_str()), "Scanned at the front desk");
    EXPECT_EQ(row.size, static_cast<std::int32_t>(fs::file_size(ObjectFolder() / name)));
    EXPECT_EQ(std::string(row.kxUserName.c_str()), "Admin");
    // Stored in the object's folder, and gone from the scan folder.
    EXPECT_EQ(ReadFile(ObjectFolder() / name).rfind("%PDF-", 0), 0u);
    EXPECT_FALSE(fs::exists(ScanFolder() / name));
  }
  // The scan leaves no process handle and no timer behind.
  EXPECT_EQ(sim::Handles().processes, 0u);
  EXPECT_TRUE(sim::Timers().empty());
  ASSERT_EQ(m_driver->Forms().size(), 1u);
  EXPECT_EQ(m_driver->Forms()[0].closingId, 0);
}

// The block's "[savelocalcopy]": any number but 0 keeps the scanned file
// once its document is stored.
TEST_F(ScannerTest, TheScannedFileStaysOnlyWhenItsBlockAsksForIt) {
  const struct {
    const char* value;
    bool kept;
  } kCases[] = {{"0", false}, {"1", true}, {"yes", false}, {"256", true}, {"-1", true}, {"", false}};
  std::size_t rows = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("[savelocalcopy] ") + c.value);
    ::setenv("KX_SCANAPP_SAVE_LOCAL_COPY", c.value, 1);
    ::setenv("KX_SCANAPP_PAGE_NAME", (std::string("Keep ") + (c.kept ? "yes " : "no ") + std::to_string(rows)).c_str(),
             1);
    Scan();
    ASSERT_EQ(Rows().size(), ++rows);
    std::string name = std::string("Keep ") + (c.kept ? "yes " : "no ") + std::to_string(rows - 1) + " 1.pdf";
    EXPECT_EQ(fs::exists(ScanFolder() / name), c.kept);
    EXPECT_TRUE(fs::exists(ObjectFolder() / name));
  }
}

TEST_F(ScannerTest, OnlyFilesInsideTheScanFolderAreTakenOrDeleted) {
  fs::path outside = m_dataDir.path() / "outside.pdf";
  WriteFile(outside, "%PDF-1.4 the user's own file");
  fs::create_directories(ScanFolder());
  fs::path link = ScanFolder() / "link.pdf";
  fs::create_symlink(outside, link);
  const std::string kCases[] = {
      outside.string(),
      (ScanFolder() / ".." / ".." / ".." / ".." / "outside.pdf").string(),
      link.string(),
  };
  for (const std::string& path : kCases) {
    SCOPED_TRACE(path);
    ::setenv("KX_SCANAPP_OUTSIDE", path.c_str(), 1);
    m_driver->ExpectMessageText("\"" + path +
                                "\" was not added: the scan application listed a file outside its folder of scanned "
                                "documents, " +
                                ScanFolder().string() + ".");
    std::size_t before = Rows().size();
    Scan();
    // The page inside the folder is attached; the file outside is neither
    // attached nor deleted.
    std::vector<DBAttachedDocStruct> rows = Rows();
    ASSERT_EQ(rows.size(), before + 1);
    EXPECT_EQ(std::string(rows.back().title.c_str()), "Scanned page 1");
    EXPECT_EQ(ReadFile(outside), "%PDF-1.4 the user's own file");
    m_driver->VerifyAllUsed();
  }
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(ScannerTest, AScanApplicationThatFailsAddsNothing) {
  ::setenv("KX_SCANAPP_FAIL", "3", 1);
  Scan();
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(fs::exists(ListFile()));
  EXPECT_NE(Log().find("the scan application ended with exit code 3"), std::string::npos);
  EXPECT_EQ(sim::Handles().processes, 0u);
}

TEST_F(ScannerTest, AMissingScanApplicationIsReported) {
  fs::path empty = m_dataDir.path() / "not installed";
  fs::create_directories(empty);
  const struct {
    const char* what;
    std::function<void()> setUp;
    const char* logged;
  } kCases[] = {
      {"not registered", [] { sim::RemoveMachineRegistryValue(kScanAppKey, "InstallPath"); },
       "the scan application is not registered"},
      {"not in its folder", [&] { sim::SetMachineRegistryValue(kScanAppKey, "InstallPath", empty.string() + "/"); },
       "ScanApp.exe cannot be started (error 2)"},
      {"an install path longer than a path may be",
       [] { sim::SetMachineRegistryValue(kScanAppKey, "InstallPath", "/" + std::string(300, 'x') + "/"); },
       "InstallPath is longer than 259 characters"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    c.setUp();
    m_driver->ExpectMessage(2267);
    DocManScanner::Display(false, false);
    m_driver->VerifyAllUsed();
    EXPECT_NE(Log().find(c.logged), std::string::npos);
  }
  EXPECT_TRUE(m_driver->Forms().empty());
  EXPECT_TRUE(sim::Timers().empty());
}

TEST_F(ScannerTest, AScanFolderThatCannotBeMadeIsReported) {
  // The folder cannot be made: message 2266 with the folder and the error.
  sim::FailNthCall(sim::Fault::kFileOperation, 1);
  m_driver->ExpectMessageText("The folder for scanned documents, " + ScanFolder().string() +
                              ", could not be made (error 5).");
  DocManScanner::Display(false, false);
  m_driver->VerifyAllUsed();

  // A file stands where the folder should be: the settings cannot be
  // written there, and no scan is started.
  WriteFile(ScanFolder(), "not a folder");
  m_driver->ExpectMessage(2267);
  DocManScanner::Display(false, false);
  m_driver->VerifyAllUsed();
  EXPECT_NE(Log().find("Scan.ini cannot be written"), std::string::npos);
  EXPECT_TRUE(m_driver->Forms().empty());
  EXPECT_EQ(sim::Handles().processes, 0u);
}

// Two scans within one second: each has an id of its own, and the second
// does not take the first one's blocks, which stay in the list.
TEST_F(ScannerTest, TwoScansWithinOneSecondStayApart) {
  ::setenv("KX_SCANAPP_SAVE_LOCAL_COPY", "1", 1);
  ::setenv("KX_SCANAPP_PAGE_NAME", "First", 1);
  Scan();
  const std::string first = DocManScanner::GetDocManScanner()->GetRequestID().c_str();
  ::setenv("KX_SCANAPP_PAGE_NAME", "Second", 1);
  Scan();
  const std::string second = DocManScanner::GetDocManScanner()->GetRequestID().c_str();
  EXPECT_NE(first, second);
  // Made in the same second, the two ids differ only after the time.
  EXPECT_EQ(first.substr(0, first.rfind(' ')).size(), second.substr(0, second.rfind(' ')).size());

  std::vector<DBAttachedDocStruct> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::string(rows[0].fileName.c_str()), "First 1.pdf");
  EXPECT_EQ(std::string(rows[1].fileName.c_str()), "Second 1.pdf");
  std::string list = ReadFile(ListFile());
  EXPECT_NE(list.find(first), std::string::npos);
  EXPECT_NE(list.find(second), std::string::npos);
}

// The list read for this scan: headers and ids compared without regard to
// case, other scans' blocks passed over, and a block that breaks the format
// ending the reading.
TEST_F(ScannerTest, TheListIsReadForThisScanUntilABlockBreaksTheFormat) {
  ::setenv("KX_SCANAPP_PAGES", "0", 1);
  Scan([this](sim::FormView&) {
    std::string id = HandedOverId();
    ASSERT_FALSE(id.empty());
    std::string upper = id;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto page = [this](const std::string& name) {
      WriteFile(ScanFolder() / name, "%PDF-1.4 " + name);
      return (ScanFolder() / name).string();
    };
    std::string list = Block("Jan 01,2020  01 02 03 AM 1-1", page("earlier.pdf"), "An earlier scan") +
                       Block(upper, page("a.pdf"), "Upper-case id", "0", "[REQUESTID]") +
                       Block(id, page("b.pdf"), "Same id") + "[requestid]\r\n" + id + "\r\n[filename]\r\n" +
                       page("c.pdf") + "\r\n[caption]\r\n" + Block(id, page("d.pdf"), "After the break");
    WriteFile(ListFile(), list);
  });
  std::vector<DBAttachedDocStruct> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::string(rows[0].title.c_str()), "Upper-case id");
  EXPECT_EQ(std::string(rows[1].title.c_str()), "Same id");
  for (const char* name : {"earlier.pdf", "c.pdf", "d.pdf"}) EXPECT_TRUE(fs::exists(ScanFolder() / name)) << name;
  EXPECT_FALSE(fs::exists(ScanFolder() / "a.pdf"));
  EXPECT_NE(Log().find("has no [title] where a block needs it"), std::string::npos);
}

TEST_F(ScannerTest, AListLargerThanItsLimitIsDeletedOnceRead) {
  ::setenv("KX_SCANAPP_PAGES", "0", 1);
  for (std::uintmax_t size : {5000000u, 5000001u}) {
    SCOPED_TRACE(size);
    Scan([&](sim::FormView&) {
      std::string block = Block("another scan", "/nowhere.pdf", "Not this one");
      WriteFile(ListFile(), block + std::string(size - block.size(), 'x'));
    });
    EXPECT_EQ(fs::exists(ListFile()), size <= 5000000u);
  }
}

// A path longer than a line of the list is refused with a message, never
// used cut; the file stays.
TEST_F(ScannerTest, APathLongerThanALineIsRefusedWithAMessage) {
  std::string name(230, 'p');
  ::setenv("KX_SCANAPP_PAGE_NAME", name.c_str(), 1);
  std::string path = (ScanFolder() / (name + " 1.pdf")).string();
  ASSERT_GT(path.size(), 259u);
  m_driver->ExpectMessageText("A scanned file was not added: its path is longer than 259 characters (\"" +
                              path.substr(0, 259) + "...\").");
  Scan();
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(fs::exists(path));
}

// A file too large for a document's 32-bit size is refused, not stored with
// a wrong size.
TEST_F(ScannerTest, AFileTooLargeForADocumentIsRefused) {
  fs::create_directories(ScanFolder());
  fs::path large = ScanFolder() / "large.pdf";
  { std::ofstream(large).put('%'); }
  fs::resize_file(large, std::uintmax_t{3} << 30);  // sparse
  ::setenv("KX_SCANAPP_PAGES", "0", 1);
  ::setenv("KX_SCANAPP_OUTSIDE", large.c_str(), 1);
  m_driver->ExpectMessageText("\"large.pdf\" was not added: at 3.00 GB it is too large for a document.");
  Scan();
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(fs::exists(large));
}

// A document that is not stored (here the host refuses attaching) keeps
// its scanned file where the scan application put it.
TEST_F(ScannerTest, AFileWhoseDocumentIsNotStoredStays) {
  sim::RefuseLaunchFeature(1039);
  Scan();
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(fs::exists(ScanFolder() / "Scan 1.pdf"));
  EXPECT_NE(Log().find("was not stored; it stays where it is"), std::string::npos);
}

// The wait form closed before the scan has ended: the scan application is
// asked to close, and nothing is taken from the list.
TEST_F(ScannerTest, ClosingTheWaitFormEarlyAsksTheScanApplicationToClose) {
  fs::path argsFile = m_dataDir.path() / "scanapp-args.txt";
  ::setenv("KX_SCANAPP_ARGS_FILE", argsFile.c_str(), 1);
  ::setenv("KX_SCANAPP_DELAY_MS", "60000", 1);
  m_driver->ExpectForm(kWaitForm, [&](sim::FormView& form) {
    // Once the scan has started (its process id is written).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(fs::path(std::getenv("XDG_RUNTIME_DIR")) / "korvex-scanapp.pid") &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(form.CloseWindow());
  });
  DocManScanner::Display(false, false);

  // The scan ends (its process id file goes) well before its minute.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (fs::exists(fs::path(std::getenv("XDG_RUNTIME_DIR")) / "korvex-scanapp.pid") &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(fs::exists(fs::path(std::getenv("XDG_RUNTIME_DIR")) / "korvex-scanapp.pid"));
  std::vector<std::string> lines = Lines(ReadFile(argsFile));
  std::string program = std::string(KX_BINARY_DIR) + "/scanapp/ScanApp.exe";
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
            (std::vector<std::string>{program, "-a", "close", ""}));
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(fs::exists(ScanFolder() / "Scan 1.pdf"));
  EXPECT_EQ(sim::Handles().processes, 0u);
  EXPECT_TRUE(sim::Timers().empty());
}

}  // namespace
