/*
 * Gets the store's address from DocManUtil and passes it to the host's browser command; the static
 * OpenStorePage also serves DocManManageUsersKXCommand, which supplies other arguments.
 */
#include "ui/docmanonlinekxcommand.h"

#include "online/docmanutil.h"

DocManOnlineKXCommand::DocManOnlineKXCommand() : KXCommand("kxw:docman_online", "docman_online", "") {}

DocManOnlineKXCommand::~DocManOnlineKXCommand() = default;

std::int32_t DocManOnlineKXCommand::Execute(const CArguments& /*args*/, const KXCommandMap* /*map*/) {
  OpenStorePage("direct=1");
  return 0;
}

bool DocManOnlineKXCommand::IsExecutableFromModalState(const CArguments&, const KXCommandMap*) {
  return true;
}

void DocManOnlineKXCommand::OpenStorePage(const char* extra) {
  Util::TString url = DocManUtil::GetAppURL(true, true, extra);
  // Without an address the browser command is not run at all, rather than run with an empty url.
  if (url.IsEmpty()) return;
  CArguments args;
  args.Add("url", url.c_str());
  args.Add("external", "y");
  args.Add("useNewIEWindow", "y");
  ExecuteCommand(CCommandAndArgs("kxw:browser", args));
}
