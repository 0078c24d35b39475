/*
 * Leaves the work to DocManUtil::ShowLandingPage and returns 0 whatever comes of it; the command
 * may also run while the host is in a modal state.
 */
#include "ui/docmanactivatekxcommand.h"

#include "online/docmanutil.h"

DocManActivateKXCommand::DocManActivateKXCommand() : KXCommand("kxw:docman_activate", "docman_activate", "") {}

DocManActivateKXCommand::~DocManActivateKXCommand() = default;

std::int32_t DocManActivateKXCommand::Execute(const CArguments& /*args*/, const KXCommandMap* /*map*/) {
  DocManUtil::ShowLandingPage();
  return 0;
}

bool DocManActivateKXCommand::IsExecutableFromModalState(const CArguments&, const KXCommandMap*) {
  return true;
}
