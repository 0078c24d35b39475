// The module in its host from start to end: the commands and the icon-bar
// button that the host's init-module notification brings, a command the
// host's map refuses, a second initialisation, the term-module
// notification, and the module's end with the process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/appcorelib.h"
#include "host/hostuilib.h"
#include "host/sim.h"
#include "tests/support/hostfixture.h"

namespace kxtest {
namespace {

namespace sim = korvex::sim;

// The module's commands in the order they are added.  The status manager's
// listener is built, and so told of the initialisation, before the usage
// tracking's.
const std::vector<std::string> kCommands = {
    "kxw:docman_activate",
    "kxw:login_docman",
    "kxw:docman_online",
    "kxw:docman_addtoinbox",
    "kxw:docman_manage_users",
    "kxw:docman_logout",
    "kxw:docman_remove_all_attachments",
    "kxw:docman_remove_all_attachments_tech_support",
    "kxw:docman_reconcile",
    "kxw:docman_reconcile_after_merge",
    "kxw:docman_reconcile_after_condense",
    "kxw:docman_reconcile_after_accountant_import",
    "kxw:docman_activate_online",
    "kxw:doccenter",
    "kxw:kad_clear_rec_flags",
    "kxw:docman_downloadall",
    "kxw:docman_update_all_attachments_tech_support",
    "kxw:docman_repair_attachments_links",
    "kxw:NPD16bitTracking",
};

// The verify entry of a refused add, as the log holds it.
std::string RefusedAdd(const std::string& commandClass) {
  return "Cannot Continue--check for KXCommands.Add(new " + commandClass + ") failed.";
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ModuleInHost : public HostTest {};

TEST_F(ModuleInHost, InitialisingBringsTheCommandsAndTheDocsButton) {
  ASSERT_NE(StartModule(), nullptr);
  EXPECT_EQ(sim::CommandNames(), kCommands);
  EXPECT_EQ(Count(Log(), "Cannot Continue"), 0u);

  std::vector<sim::IconBarButton> buttons = sim::IconBarButtons();
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].commandType, 112);
  EXPECT_EQ(buttons[0].name, "Docs");
  EXPECT_EQ(buttons[0].command, "kxw:docman_activate_online");
  EXPECT_EQ(buttons[0].description, "Find, open and attach documents in the Doc Center.");
  EXPECT_EQ(buttons[0].icon, 10168);
  EXPECT_TRUE(buttons[0].valid);

  // The button runs the Doc Center's command, which opens the Doc Center.
  sim::ClearExecutedCommands();
  EXPECT_EQ(sim::PressIconBarButton(112), 0);
  std::vector<sim::ExecutedCommand> runs = sim::ExecutedCommands();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].command, "kxw:docman_activate_online");
  EXPECT_TRUE(runs[0].found);
  std::vector<sim::WindowInfo> windows = sim::Windows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].formId, 100007);
  EXPECT_EQ(windows[0].title, "Doc Center");
  for (sim::FormView& form : sim::OpenForms()) form.CloseWindow();
}

TEST_F(ModuleInHost, ARefusedCommandIsLoggedAndTheOthersAreStillAdded) {
  sim::RefuseCommandAdd("kxw:docman_online");
  ASSERT_NE(StartModule(), nullptr);

  std::vector<std::string> expected = kCommands;
  expected.erase(expected.begin() + 2);
  EXPECT_EQ(sim::CommandNames(), expected);
  std::string log = Log();
  EXPECT_EQ(Count(log, "Cannot Continue"), 1u);
  std::size_t entry = log.find(RefusedAdd("DocManOnlineKXCommand"));
  ASSERT_NE(entry, std::string::npos) << log;
  // The entry's header names the listener's function.
  std::size_t header = log.rfind('\n', log.rfind('\n', entry) - 1);
  EXPECT_NE(log.substr(header, entry - header).find("DocManStatusMgrInitMod::OnNotify(const CNotifyInitMod*)"),
            std::string::npos)
      << log.substr(header, entry - header);
  EXPECT_EQ(sim::IconBarButtons().size(), 1u);
}

TEST_F(ModuleInHost, ASecondInitialisationAddsEveryCommandAgainAndRemakesTheButton) {
  ASSERT_NE(StartModule(), nullptr);
  CNotifyInitMod().NotifyAll();

  // The map holds each name already and refuses it; each refusal of the
  // status manager's commands is logged on its own.
  EXPECT_EQ(sim::CommandNames(), kCommands);
  std::string log = Log();
  const char* const classes[] = {"DocManActivateKXCommand",
                                 "LoginDocManKXCommand",
                                 "DocManOnlineKXCommand",
                                 "DocManAddToInboxKXCommand",
                                 "DocManManageUsersKXCommand",
                                 "DocManLogoutKXCommand",
                                 "DocManRemoveAllAttachmentsKXCommand",
                                 "DocManRemoveAllAttachmentsTechSupportKXCommand",
                                 "ReconcileDocManKXCommand",
                                 "ReconcileAfterMergeDocManKXCommand",
                                 "ReconcileAfterCondenseDocManKXCommand",
                                 "ReconcileAfterAccountantsCopyImportDocManKXCommand",
                                 "DocManActivateOrOnlineKXCommand",
                                 "DocCenterKXCommand",
                                 "DocManClearRecommendaitonFlagKXCommand",
                                 "DocManDownloadAllKXCommand",
                                 "DocManUpdateAllAttachmentsTechSupportKXCommand",
                                 "DocManRepairAttachmentLinksKXCommand"};
  for (const char* commandClass : classes) EXPECT_EQ(Count(log, RefusedAdd(commandClass)), 1u) << commandClass;
  EXPECT_EQ(Count(log, "Cannot Continue"), std::size(classes));
  EXPECT_EQ(sim::IconBarButtons().size(), 1u);
}

TEST_F(ModuleInHost, TerminatingDeletesTheButtonAndLeavesTheCommands) {
  HINSTANCE module = StartModule();
  ASSERT_NE(module, nullptr);
  sim::StopModule(module);
  EXPECT_TRUE(sim::IconBarButtons().empty());
  EXPECT_EQ(sim::CommandNames(), kCommands);
  // Once more with no handler: nothing happens.
  CNotifyTermMod().NotifyAll();
  EXPECT_TRUE(sim::IconBarButtons().empty());
  EXPECT_EQ(sim::PressIconBarButton(112), static_cast<std::int32_t>(0x80004005));
}

// The process ends with the module in use: a usage event recorded by the
// host's tracking library, a company file open.  The module's objects are
// destroyed after the library's, and the tracker the module holds is given
// back all the same.
TEST_F(ModuleInHost, TheModuleEndsWithTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        sim::SetProgramFolder(ProgramFolderOfBuild());
        if (StartModule() == nullptr) std::exit(2);
        if (sim::RunCommand("kxw:NPD16bitTracking?eventType=1&eventId=2") != 0) std::exit(3);
        if (sim::UsageEvents().size() != 1) std::exit(4);
        sim::StopModule(StartModule());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kxtest
