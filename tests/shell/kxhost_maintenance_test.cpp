// The shell's company-file maintenance, run as a person would type it:
// condensing the company file and importing an accountant's changes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "host/sim.h"
#include "shell/console.h"
#include "shell/shell.h"
#include "tests/support/hostfixture.h"

namespace {

namespace sim = korvex::sim;

// The test condenses the demo company file and then imports an accountant's changes, comparing the
// host's transaction and merge lists with counts taken before. The import runs on what condensing
// left, and its expected count rests on that. Output and errors pile up in the two streams over
// the whole test.
TEST(KxhostMaintenance, CondenseAndAnAccountantsCopy) {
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

  EXPECT_TRUE(shell.Execute("help"));
  EXPECT_NE(out.str().find("condense BEFORE-DATE  the host condenses the company file"), std::string::npos);
  EXPECT_NE(out.str().find("import-accountant-copy\n"), std::string::npos);

  const std::size_t before = sim::ListTransactions().size();
  std::size_t old = 0;
  // The dates are YYYY-MM-DD text, so comparing strings orders them as dates: "2023-03-31" counts
  // as old, "2023-04-01" itself doesn't.
  for (const sim::TransactionEntry& t : sim::ListTransactions()) old += t.dateText < "2023-04-01" ? 1 : 0;
  ASSERT_TRUE(shell.Execute("condense 2023-04-01")) << err.str();
  EXPECT_NE(out.str().find("Condensed the company file: " + std::to_string(old) +
                           " transactions dated before 2023-04-01 removed."),
            std::string::npos)
      << out.str();
  EXPECT_EQ(sim::ListTransactions().size(), before - old);
  // The three cases are a missing date, a day that doesn't exist in a well-formed date, and a date
  // in another form. The count below shows that none of them removed anything.
  for (const char* bad : {"condense", "condense 2023-02-30", "condense 04/01/2023"}) {
    EXPECT_FALSE(shell.Execute(bad)) << bad;
  }
  EXPECT_NE(err.str().find("\"2023-02-30\" is no date (YYYY-MM-DD)"), std::string::npos) << err.str();
  EXPECT_EQ(sim::ListTransactions().size(), before - old);

  ASSERT_TRUE(shell.Execute("import-accountant-copy")) << err.str();
  EXPECT_NE(out.str().find("\" merged into name "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find(" deleted\n"), std::string::npos);
  EXPECT_NE(out.str().find("Imported the accountant's changes: 5 changes."), std::string::npos);
  EXPECT_EQ(sim::ListMergeHistory().size(), 1u);
  EXPECT_EQ(sim::ListTransactions().size(), before - old);  // one deleted, one added
}

}  // namespace
