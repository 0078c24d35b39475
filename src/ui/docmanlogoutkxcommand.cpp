/*
 * Ends the online session through DocManUtil and then tells the user, keeping no state of its own.
 */
#include "ui/docmanlogoutkxcommand.h"

#include "host/hostformslib.h"
#include "online/docmanutil.h"

namespace {

constexpr short kMsgSignedOut = 124;

}  // namespace

DocManLogoutKXCommand::DocManLogoutKXCommand() : KXCommand("kxw:docman_logout", "docman_logout", "") {}

DocManLogoutKXCommand::~DocManLogoutKXCommand() = default;

std::int32_t DocManLogoutKXCommand::Execute(const CArguments& /*args*/, const KXCommandMap* /*map*/) {
  DocManUtil::LogOut();
  // Follows LogOut unconditionally, so the message also appears when nobody was signed in.
  KXInfoMsgO(0, KX_SOURCE_CONTEXT(), kMsgSignedOut, false);
  return 0;
}

bool DocManLogoutKXCommand::IsExecutableFromModalState(const CArguments&, const KXCommandMap*) {
  return true;
}
