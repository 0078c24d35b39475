// The reconciliation in kxhost on the embedded setup, as a script of a
// person's session: documents online and in local storage follow a merged
// name, a condense leaves orphans online and local files in the Inbox, and
// a consistent file has nothing to do.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/shell/kxhost_run.h"
#include "tests/support/hostfixture.h"
#include "tests/support/localfiles.h"

namespace {

namespace fs = std::filesystem;
using kxtest::Has;
using kxtest::KxhostRun;
using kxtest::RunScript;

// The text of `out` from the line that starts with `from` to the next line
// that starts with `to`.
std::string Between(const std::string& out, const std::string& from, const std::string& to) {
  std::size_t begin = out.find("\n" + from);
  if (begin == std::string::npos) return {};
  std::size_t end = out.find("\n" + to, begin + 1);
  return out.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

TEST(KxhostReconcile, MergeCondenseAndNothingToDo) {
  kxtest::TempDir dir;
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"})
    kxtest::WriteFile(dir.path() / name, name);
  const std::string files = dir.path().string() + "/";
  const std::string script = "signin demo.user --password-file " +
                             (dir.path() / "data" / "vaultrix" / "demo-password.txt").string() +
                             "\n"
                             "associate\n"
                             "storage online\n"
                             "attach name 2 " +
                             files +
                             "a.pdf --online\n"
                             "attach name 2 " +
                             files +
                             "b.pdf --local\n"
                             "attach name 4 " +
                             files +
                             "c.pdf --online\n"
                             "attach name 4 " +
                             files +
                             "d.pdf --local\n"
                             "attach txn 1 " +
                             files +
                             "e.pdf --online\n"
                             "attach txn 1 " +
                             files +
                             "f.pdf --local\n"
                             "# The host merges; the module offers to reconcile.\n"
                             "merge name 2 4\n"
                             "  1\n"
                             "names\n"
                             "docs\n"
                             "condense 2023-01-15\n"
                             "  1\n"
                             "txns\n"
                             "docs\n"
                             "answer 286 1\n"
                             "reconcile\n"
                             "run \"kxw:docman_reconcile\"\n"
                             "help\n";
  KxhostRun run = RunScript(dir.path(), script, {"--demo"});
  ASSERT_EQ(run.status, 0) << run.all();

  // Every document of the two vendors is attached to the one kept, online
  // and locally, and only that vendor has the has-attachments flag.
  EXPECT_TRUE(Has(run.out, "[question 289]")) << run.out;
  EXPECT_TRUE(Has(run.out, "[info 125]")) << run.out;
  const std::string names = Between(run.out, "     1  ", "68 names.");
  EXPECT_TRUE(Has(names, "Bolt & Nut Supply  [attachments]")) << names;
  EXPECT_TRUE(Has(names, "Redline Roofing Supply  (deleted)\n")) << names;
  const std::string merged = Between(run.out, "68 names.", "Condensed");
  for (const char* row : {"ident 4  a.pdf  a.pdf  Bolt & Nut Supply  5 bytes  online",
                          "ident 4  b.pdf  b.pdf  Bolt & Nut Supply  5 bytes  local",
                          "ident 4  c.pdf  c.pdf  Bolt & Nut Supply  5 bytes  online",
                          "ident 4  d.pdf  d.pdf  Bolt & Nut Supply  5 bytes  local"})
    EXPECT_TRUE(Has(merged, row)) << row << "\n" << merged;
  EXPECT_FALSE(Has(merged, "ident 2 ")) << merged;

  // The condense removed transaction 1: its online document is an orphan
  // in the online Inbox, its local file is in the local Inbox.
  EXPECT_TRUE(Has(run.out, "[question 290]")) << run.out;
  EXPECT_TRUE(Has(run.out, "  2 orphans detached or moved to the Inbox\n")) << run.out;
  const std::string condensed = Between(run.out, "312 transactions.", "[question 286]");
  EXPECT_TRUE(Has(condensed, "kind 6 type 2 ident 0  e.pdf")) << condensed;
  EXPECT_TRUE(Has(condensed, "kind 6 type 1 ident 0  f.pdf")) << condensed;
  const fs::path root = dir.path() / "data" / "Attach" / "Demo Company";
  EXPECT_EQ(kxtest::ReadFile(root / "Inbox" / "f.pdf"), "f.pdf");

  // Then the file is consistent: the on-demand run and the command through
  // "run" report nothing to do.
  const std::string nothing = "The attached documents match the company file: nothing needed to change.";
  const std::size_t first = run.out.find(nothing);
  ASSERT_NE(first, std::string::npos) << run.out;
  EXPECT_NE(run.out.find(nothing, first + 1), std::string::npos) << run.out;
  EXPECT_TRUE(Has(run.out, "kxw:docman_reconcile: 0\n"));
  EXPECT_TRUE(Has(run.out, "\n  reconcile             checks the attached documents against the company file"))
      << run.out;
  EXPECT_TRUE(Has(run.out, "then the module offers to\n                        reconcile")) << run.out;
}

}  // namespace
