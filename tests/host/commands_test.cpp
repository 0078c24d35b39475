// Host commands: the command map, arguments, running commands by name (the
// record the shell shows, the browser's address), the modal state, the
// current window's context and the icon bar.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/hostuilib.h"
#include "host/sim.h"
#include "host/standin/hostui.h"
#include "tests/support/hostfixture.h"

namespace {

namespace sim = korvex::sim;

// Runs commands through the host's command maps and checks who owns them, what is recorded about a
// run and what reaches the log. TestCommand counts its runs, keeps what it was given and raises
// g_destroyed when deleted, which is how the tests see a map give up a command. Runs started by
// ExecuteCommand or sim::RunCommand are read back from sim::ExecutedCommands. The tests compare
// exact destroy counts, so the counter must be zero when such a test starts.
int g_destroyed = 0;

// A command whose answers to the host are set by the test through its public fields. A map that
// accepts it owns it, so a test may use its own pointer only while that map still holds the
// command.
class TestCommand : public KXCommand {
 public:
  explicit TestCommand(const char* name, std::int32_t result = 0) : KXCommand(name, name, ""), m_result(result) {}
  ~TestCommand() override { ++g_destroyed; }
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override {
    // The run, the map and the argument are noted before the hook and the throw, so a test can
    // still check them after a run that failed.
    ++runs;
    lastMap = map;
    args.GetString("what", lastWhat);
    if (onExecute) onExecute();
    if (throws) throw std::runtime_error("command broke");
    return m_result;
  }
  bool IsExecutableFromModalState(const CArguments&, const KXCommandMap*) override { return modal; }
  bool DoesThisCommandSupercede(const KXCommand*) const override { return supersedes; }

  int runs = 0;
  const KXCommandMap* lastMap = nullptr;
  Util::TString lastWhat;
  bool modal = false;
  bool supersedes = false;
  bool throws = false;
  // Called inside Execute, which lets a test start a second command while the first is still
  // running.
  std::function<void()> onExecute;

 private:
  std::int32_t m_result;
};

class CommandTest : public kxtest::HostTest {};

TEST_F(CommandTest, TheMapOwnsEveryCommandHandedToItAndRefusesDuplicates) {
  KXCommandMap map;
  EXPECT_TRUE(map.Add(new TestCommand("kxw:one")));
  EXPECT_TRUE(map.Add(new TestCommand("kxw:two")));
  EXPECT_FALSE(map.Add(new TestCommand("kxw:one")));  // refused and deleted
  EXPECT_EQ(g_destroyed, 1);
  // A null pointer is refused without touching the destroy count; the command with an empty name
  // below is refused and deleted, which brings the count to 2.
  EXPECT_FALSE(map.Add(nullptr));
  EXPECT_FALSE(map.Add(new TestCommand("")));
  EXPECT_EQ(g_destroyed, 2);

  sim::RefuseCommandAdd("kxw:three");
  EXPECT_FALSE(map.Add(new TestCommand("kxw:three")));
  sim::RefuseCommandAdd("kxw:three", false);
  EXPECT_TRUE(map.Add(new TestCommand("kxw:three")));
  EXPECT_EQ(g_destroyed, 3);

  auto* newer = new TestCommand("kxw:one");
  // Has to be set before Add, because the map decides during that call whether the newcomer may
  // replace the command of the same name.
  newer->supersedes = true;
  EXPECT_TRUE(map.Add(newer));
  EXPECT_EQ(g_destroyed, 4);  // the one it replaced
  EXPECT_EQ(map.Find("kxw:one"), newer);
  EXPECT_EQ(map.Find("kxw:ONE"), nullptr);
  // The replacement takes the place of the old command, so kxw:one is still first although it was
  // added last.
  EXPECT_EQ(map.Names(), (std::vector<std::string>{"kxw:one", "kxw:two", "kxw:three"}));
  EXPECT_NE(Log().find("The command kxw:one was not added"), std::string::npos);
}

TEST_F(CommandTest, DeletingAMapDeletesItsCommands) {
  {
    KXCommandMap map;
    map.Add(new TestCommand("kxw:a"));
    map.Add(new TestCommand("kxw:b"));
  }
  EXPECT_EQ(g_destroyed, 2);
}

TEST_F(CommandTest, RunningACommandByNameIsRecorded) {
  auto* command = new TestCommand("kxw:docman_logout", 7);
  ASSERT_TRUE(KXCommands.Add(command));
  EXPECT_EQ(sim::CommandNames(), (std::vector<std::string>{"kxw:docman_logout"}));

  CArguments args;
  args.Add("what", "now");
  EXPECT_EQ(ExecuteCommand(CCommandAndArgs("kxw:docman_logout", args)), 7);
  EXPECT_EQ(command->runs, 1);
  EXPECT_EQ(command->lastMap, &KXCommands);
  EXPECT_STREQ(command->lastWhat.c_str(), "now");

  // A name without a command fails but still gets an entry in the record, with found set to false.
  EXPECT_EQ(ExecuteCommand(CCommandAndArgs("kxw:nothing")), E_FAIL);
  std::vector<sim::ExecutedCommand> runs = sim::ExecutedCommands();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].command, "kxw:docman_logout");
  EXPECT_TRUE(runs[0].found);
  EXPECT_EQ(runs[0].result, 7);
  EXPECT_EQ(runs[0].arguments, (std::vector<std::pair<std::string, std::string>>{{"what", "now"}}));
  EXPECT_FALSE(runs[1].found);
  EXPECT_EQ(runs[1].result, E_FAIL);
  EXPECT_NE(Log().find("The host has no command kxw:nothing"), std::string::npos);

  // An exception from Execute is caught by the host and becomes E_FAIL, with its text in the log.
  // The argument again shows that the command was really entered before it threw.
  command->throws = true;
  EXPECT_EQ(sim::RunCommand("kxw:docman_logout?what=again"), E_FAIL);
  EXPECT_STREQ(command->lastWhat.c_str(), "again");
  EXPECT_NE(Log().find("command broke"), std::string::npos);
}

TEST_F(CommandTest, TheBrowserCommandKeepsTheAddressItWouldOpen) {
  // A command that opens a page, as the module's online commands do.
  auto* online = new TestCommand("kxw:docman_online");
  online->onExecute = [] {
    CArguments args;
    args.Add("url", "https://store.example/db/abc?a=1&direct=1");
    args.Add("external", "y");
    args.Add("useNewIEWindow", "y");
    ExecuteCommand(CCommandAndArgs("kxw:browser", args));
  };
  KXCommands.Add(online);
  std::vector<std::string> observed;
  sim::SetCommandObserver([&](const sim::ExecutedCommand& run) { observed.push_back(run.command); });

  EXPECT_EQ(sim::RunCommand("kxw:docman_online"), 0);
  // The address is percent-encoded so that its own & and = are not taken for separators: %26
  // belongs to the address, while the plain & starts the HideURL argument.
  EXPECT_EQ(sim::RunCommand("kxw:browser?url=https%3A%2F%2Fx.example%2Fp%3Fq%3D1%26r%3D2&HideURL=y"), 0);
  std::vector<sim::ExecutedCommand> runs = sim::ExecutedCommands();
  ASSERT_EQ(runs.size(), 3u);
  // The record lists runs in the order they began, so the outer command comes before the browser
  // run it started. The observer below sees the same two in the opposite order, since the inner
  // run ends first.
  EXPECT_EQ(runs[0].command, "kxw:docman_online");
  EXPECT_EQ(runs[1].command, "kxw:browser");
  EXPECT_EQ(runs[1].address, "https://store.example/db/abc?a=1&direct=1");
  EXPECT_EQ(runs[1].arguments.size(), 3u);
  EXPECT_EQ(runs[2].address, "https://x.example/p?q=1&r=2");
  EXPECT_EQ(runs[2].arguments[1], (std::pair<std::string, std::string>{"HideURL", "y"}));
  // The observer hears of each run as it ends.
  EXPECT_EQ(observed, (std::vector<std::string>{"kxw:browser", "kxw:docman_online", "kxw:browser"}));
  // The observer holds a reference to the local vector, so it has to be removed before the test
  // returns.
  sim::SetCommandObserver(nullptr);
}

// An address with the session's sign-in cookies is handed on, never
// logged, whether it comes as an argument or in a link.
TEST_F(CommandTest, TheBrowsersAddressNeverReachesTheLog) {
  CArguments args;
  args.Add("url", "https://store.example/db/abc?iamticket=T1cket&authid=Auth1d&agentid=Ag3nt&direct=1");
  EXPECT_EQ(ExecuteCommand(CCommandAndArgs("kxw:browser", args)), 0);
  EXPECT_EQ(sim::RunCommand("kxw:browser?url=https%3A%2F%2Fs.example%2Fdb%2Fb%3Fiamticket%3DL1nkT1cket"), 0);
  // The command does not exist, so this covers the path that logs a failed lookup. The number
  // compared with is the value of E_FAIL.
  EXPECT_EQ(sim::RunCommand("kxw:nosuchcommand?url=https%3A%2F%2Fs.example%2F%3Fiamticket%3DL0stT1cket"),
            static_cast<std::int32_t>(0x80004005));
  std::vector<sim::ExecutedCommand> runs = sim::ExecutedCommands();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].address, "https://s.example/db/b?iamticket=L1nkT1cket");
  std::string log = Log();
  EXPECT_NE(log.find("kxw:browser"), std::string::npos);
  // T1cket is also part of the two longer ticket texts, so it catches them as well; their own
  // entries tell which run put one into the log.
  for (const char* secret : {"T1cket", "Auth1d", "Ag3nt", "L1nkT1cket", "L0stT1cket", "store.example"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST_F(CommandTest, WhileAModalWindowIsShownOnlyCommandsThatAllowItRun) {
  auto* remove = new TestCommand("kxw:docman_remove_all_attachments");
  auto* login = new TestCommand("kxw:login_docman");
  login->modal = true;
  KXCommands.Add(remove);
  KXCommands.Add(login);
  korvex::standin::EnterModalState();
  EXPECT_TRUE(InModalState());
  EXPECT_EQ(sim::RunCommand("kxw:docman_remove_all_attachments"), E_FAIL);
  EXPECT_EQ(sim::RunCommand("kxw:login_docman"), 0);
  korvex::standin::LeaveModalState();
  EXPECT_FALSE(InModalState());
  EXPECT_EQ(sim::RunCommand("kxw:docman_remove_all_attachments"), 0);
  EXPECT_EQ(remove->runs, 1);
  EXPECT_EQ(login->runs, 1);
  // The refused run is recorded too, as the first entry, although Execute was not called for it.
  EXPECT_TRUE(sim::ExecutedCommands()[0].refused);
}

TEST_F(CommandTest, TheCurrentContextIsSearchedFirst) {
  TestCommand* inForm = nullptr;
  // The source is handed a map to fill when a command runs in the current context. That map owns
  // the new command and deletes it after the run, so inForm must not be used afterwards.
  korvex::standin::SetCommandContextSource([&](KXCommandMap& map) {
    inForm = new TestCommand("kxw:open_file", 3);
    map.Add(inForm);
  });
  EXPECT_EQ(ExecuteCommandInCurrentContext(CCommandAndArgs("kxw:open_file")), 3);
  EXPECT_EQ(g_destroyed, 1);  // the context's map goes with the run
  EXPECT_EQ(ExecuteCommand(CCommandAndArgs("kxw:open_file")), E_FAIL);
  // Removes the source before inForm, which it refers to, goes out of scope.
  korvex::standin::SetCommandContextSource(nullptr);
  EXPECT_TRUE(sim::ExecutedCommands()[0].inCurrentContext);
}

TEST(CArgumentsTest, ReadsTextsAndNumbers) {
  CArguments args;
  args.Add("eventType", "-1");
  args.Add("eventId", "65535");
  args.Add("url", "a");
  args.Add("url", "b");  // replaces, keeping its place
  ASSERT_EQ(args.Count(), 3u);
  EXPECT_EQ(args.At(2), (std::pair<std::string, std::string>{"url", "b"}));
  Util::TString text;
  EXPECT_TRUE(args.GetString("url", text));
  EXPECT_STREQ(text.c_str(), "b");
  EXPECT_FALSE(args.GetString("URL", text));

  struct Case {
    const char* text;
    bool ok;
    short value;
  } cases[] = {
      {"-1", true, -1},   {"65535", true, -1}, {"32767", true, 32767}, {"-32768", true, -32768},
      {"0", true, 0},     {"65536", false, 0}, {"-32769", false, 0},   {"", false, 0},
      {"12ab", false, 0}, {" 5", false, 0},    {"5 ", false, 0},       {"abc", false, 0},
  };
  for (const Case& c : cases) {
    CArguments one;
    one.Add("n", c.text);
    short value = 99;
    EXPECT_EQ(one.GetShort("n", value), c.ok) << c.text;
    // A refused text leaves the caller's variable alone, which is why 99 is expected in those
    // cases.
    EXPECT_EQ(value, c.ok ? c.value : 99) << c.text;
  }
  short missing = 5;
  EXPECT_FALSE(args.GetShort("nothing", missing));
  EXPECT_EQ(missing, 5);
  std::int32_t big = 0;
  args.Add("big", "2147483647");
  EXPECT_TRUE(args.GetLong("big", big));
  EXPECT_EQ(big, 2147483647);
  // One more than the largest signed 32-bit value. Unlike GetShort, GetLong does not wrap it to a
  // negative number.
  args.Add("big", "2147483648");
  EXPECT_FALSE(args.GetLong("big", big));
}

class DocsButton : public KXCommandBatchCommand {
 public:
  DocsButton() : KXCommandBatchCommand(112) {
    SetName("Docs");
    Init("kxw:docman_activate_online", 0, -1);
  }
  std::int32_t GetIconID() const override { return 10168; }
};

// Offers a DocsButton for command type 112, the same number the button passes to its base and
// PressIconBarButton looks for. The button is on the icon bar as long as the handler object lives,
// as the inner scope in the test shows.
class DocsHandler : public TBarHandler {
 public:
  DocsHandler() : TBarHandler(112, 75) {}
  BatchCommand* CreateBatchCommand() override { return new DocsButton; }
};

TEST_F(CommandTest, AnIconBarButtonRunsItsCommandWhileItsHandlerLives) {
  auto* activate = new TestCommand("kxw:docman_activate_online");
  KXCommands.Add(activate);
  {
    DocsHandler handler;
    std::vector<sim::IconBarButton> buttons = sim::IconBarButtons();
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].commandType, 112);
    EXPECT_EQ(buttons[0].name, "Docs");
    EXPECT_EQ(buttons[0].command, "kxw:docman_activate_online");
    EXPECT_EQ(buttons[0].icon, 10168);
    EXPECT_EQ(sim::PressIconBarButton(112), 0);
    EXPECT_EQ(activate->runs, 1);
  }
  EXPECT_TRUE(sim::IconBarButtons().empty());
  EXPECT_EQ(sim::PressIconBarButton(112), E_FAIL);
}

}  // namespace
