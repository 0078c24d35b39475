// The shell's commands on the objects documents attach to, run in the
// shell as a person would type them: contexts, local storage, deleting and
// merging objects.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "host/sim.h"
#include "shell/console.h"
#include "shell/shell.h"
#include "tests/support/hostfixture.h"
#include "tests/support/localfiles.h"

namespace {

namespace fs = std::filesystem;
namespace sim = korvex::sim;

// The test drives a Shell inside its own process: Execute tells whether a line succeeded, the
// string streams collect what it prints, and the effects are read back from the simulated host's
// lists and from the folders below Attach. The steps build on each other, from attaching to a
// transaction, through deleting it, to merging two names, so their order can't be changed freely.
// The output is not cleared between steps; a text that is found may come from any earlier command.
TEST(KxhostContexts, DocumentsOfTransactionsAndNamesInLocalStorage) {
  kxtest::TempDir dir;
  std::istringstream in;
  std::ostringstream out, err;
  kxshell::Console console(in, out, err, "test");
  kxshell::Shell shell(console);
  kxshell::Options options;
  options.dataDir = (dir.path() / "data").string();
  options.demo = true;
  options.offline = true;
  ASSERT_TRUE(shell.Start(options)) << err.str();
  const fs::path root = dir.path() / "data" / "Attach" / "Demo Company";
  // The commands take the record number, while the local folder and the lookup text use the txnID,
  // so both are needed from the same entry.
  const sim::TransactionEntry txn = sim::ListTransactions()[4];
  const std::string n = std::to_string(txn.recnum);

  EXPECT_TRUE(shell.Execute("context txn " + n)) << err.str();
  EXPECT_NE(out.str().find("Local folder: " + (root / "Txn" / txn.txnID).string() + "/"), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("Lookup:       {'15'.EX.'" + txn.txnID + "'}"), std::string::npos);
  for (const char* kind : {"name 1", "item 7", "account 23", "company"})
    EXPECT_TRUE(shell.Execute(std::string("context ") + kind)) << kind << ": " << err.str();

  const fs::path file = dir.path() / "report.pdf";
  kxtest::WriteFile(file, "report");
  EXPECT_TRUE(shell.Execute("local add txn " + n + " " + file.string())) << err.str();
  // Adding the same file again neither overwrites nor fails: the second copy becomes report-1.pdf
  // and gets a row of its own.
  EXPECT_TRUE(shell.Execute("local add txn " + n + " " + file.string())) << err.str();
  EXPECT_EQ(kxtest::ReadFile(root / "Txn" / txn.txnID / "report.pdf"), "report");
  EXPECT_EQ(kxtest::ReadFile(root / "Txn" / txn.txnID / "report-1.pdf"), "report");
  ASSERT_EQ(sim::ListAttachedDocs().size(), 2u);
  EXPECT_EQ(sim::ListAttachedDocs()[1].size, 6);

  // Deleted, its documents kept: they go to the local Inbox.
  EXPECT_TRUE(shell.Execute("answer 19201 2")) << err.str();
  EXPECT_TRUE(shell.Execute("delete txn " + n)) << err.str();
  EXPECT_NE(out.str().find("[question 19201]"), std::string::npos);
  EXPECT_TRUE(fs::exists(root / "Inbox" / "report.pdf"));
  EXPECT_TRUE(fs::exists(root / "Inbox" / "report-1.pdf"));
  EXPECT_FALSE(fs::exists(root / "Txn" / txn.txnID));
  for (const DBAttachedDocStruct& row : sim::ListAttachedDocs()) EXPECT_EQ(row.kind, 6);

  // Merged: the local documents follow the name; the reconciliation the
  // module then offers is declined.
  std::vector<sim::ListEntry> vendors;
  // The entries are copied, so the identifiers of both names can still be used after the merge has
  // changed the host's list.
  for (const sim::ListEntry& e : sim::ListNames())
    if (e.type == 1) vendors.push_back(e);
  ASSERT_GE(vendors.size(), 2u);
  EXPECT_TRUE(shell.Execute("local add name " + std::to_string(vendors[0].recnum) + " " + file.string()));
  EXPECT_TRUE(shell.Execute("answer 289 0"));
  // The first name is merged into the second, so the file is expected in the folder of vendors[1].
  EXPECT_TRUE(
      shell.Execute("merge name " + std::to_string(vendors[0].recnum) + " " + std::to_string(vendors[1].recnum)))
      << err.str();
  EXPECT_NE(out.str().find("; 1 local file moved to " + (root / "List" / "Name" / vendors[1].listIdent).string()),
            std::string::npos)
      << out.str();
  EXPECT_EQ(kxtest::ReadFile(root / "List" / "Name" / vendors[1].listIdent / "report.pdf"), "report");

  // What names no file, or no object, is refused and nothing is written.
  const std::size_t rows = sim::ListAttachedDocs().size();
  // The trailing slash leaves the path without a file name, even though the folder itself exists.
  EXPECT_FALSE(shell.Execute("local add txn 1 " + dir.path().string() + "/"));
  EXPECT_NE(out.str().find("the path names no file."), std::string::npos) << out.str();
  EXPECT_FALSE(shell.Execute("local add txn 99999 " + file.string()));
  EXPECT_FALSE(shell.Execute("context name 0"));
  EXPECT_FALSE(shell.Execute("context planet 3"));
  EXPECT_EQ(sim::ListAttachedDocs().size(), rows);
  EXPECT_FALSE(fs::exists(root / "Txn" / sim::ListTransactions()[0].txnID));
}

}  // namespace
