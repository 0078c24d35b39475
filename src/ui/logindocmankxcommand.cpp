/*
 * Signs the user in afresh and then ties the company file to its store. Execute drops the old
 * sign-in state, obtains a ticket and only then asks for the association, so each step depends on
 * the one before it.
 */
#include "ui/logindocmankxcommand.h"

#include "host/hostformslib.h"
#include "online/docmanidentity.h"
#include "online/docmanutil.h"

namespace {

constexpr short kMsgNotSignedIn = 2213;
constexpr short kMsgSignedInFromMenu = 123;

// True when the argument `key` is there and is exactly `value`.
bool ArgumentIs(const CArguments& args, const char* key, const char* value) {
  // A missing argument counts as no match, and case matters: "Y" does not switch on what "y" does.
  Util::TString text;
  return args.GetString(key, text) && Util::CompareStrings(text.c_str(), value, Util::kCaseSensitive) == 0;
}

}  // namespace

LoginDocManKXCommand::LoginDocManKXCommand() : KXCommand("kxw:login_docman", "login_docman", "") {}

LoginDocManKXCommand::~LoginDocManKXCommand() = default;

std::int32_t LoginDocManKXCommand::Execute(const CArguments& args, const KXCommandMap* /*map*/) {
  DocManUtil::ClearSignInState();
  bool noSignIn = ArgumentIs(args, "nosignin", "y");
  if (noSignIn) DocManUtil::RequestTicketWithoutSignIn();
  bool cancelled = false;
  const Util::TString& ticket = DocManUtil::GetAuthenticationTicket(true, cancelled, false);
  // A cancelled sign-in ends the command without a message; the warning below is for an empty
  // ticket without cancellation.
  if (cancelled) return 0;
  if (ticket.IsEmpty()) {
    KXWarnMsgO3(0, KX_SOURCE_CONTEXT(), kMsgNotSignedIn, false);
    return 0;
  }
  Util::TString dbid;
  HRESULT associated = DocManIdentity::GetDocManAssociatedDBID(dbid, true, !noSignIn);
  // Any non-negative HRESULT is a success, so S_FALSE counts as well as S_OK.
  if (associated >= 0 && ArgumentIs(args, "src", "menu"))
    KXInfoMsgO(0, KX_SOURCE_CONTEXT(), kMsgSignedInFromMenu, false);
  return 0;
}

bool LoginDocManKXCommand::IsExecutableFromModalState(const CArguments&, const KXCommandMap*) {
  return true;
}
