/*
 * Hands a fixed query string to the page opener it shares with DocManOnlineKXCommand.
 */
#include "ui/docmanmanageuserskxcommand.h"

#include "ui/docmanonlinekxcommand.h"

DocManManageUsersKXCommand::DocManManageUsersKXCommand()
    : KXCommand("kxw:docman_manage_users", "docman_manage_users", "") {}

DocManManageUsersKXCommand::~DocManManageUsersKXCommand() = default;

std::int32_t DocManManageUsersKXCommand::Execute(const CArguments& /*args*/, const KXCommandMap* /*map*/) {
  // The opener returns nothing, so the 0 below also covers the case where no page was opened.
  DocManOnlineKXCommand::OpenStorePage("view=manageUsers&direct=1");
  return 0;
}

bool DocManManageUsersKXCommand::IsExecutableFromModalState(const CArguments&, const KXCommandMap*) {
  return true;
}
