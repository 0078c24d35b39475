// DocManOnlineKXCommand: "kxw:docman_online", the host command that opens
// the company's online store in the host's browser, signed in with the
// sign-in cookies.
#pragma once

#include "host/hostuilib.h"

class DocManOnlineKXCommand : public KXCommand {
 public:
  DocManOnlineKXCommand();
  ~DocManOnlineKXCommand() override;

  // Opens the store's page with "direct=1"; always 0.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
  bool IsExecutableFromModalState(const CArguments& args, const KXCommandMap* map) override;

  // Runs "kxw:browser" on the store's web page with the sign-in cookies, a
  // time stamp and `extra` as arguments, in a new external window.  Nothing
  // when the store's address is not known (the company file has no store
  // and none could be bound).  The address is never logged: it carries the
  // session's cookies.
  static void OpenStorePage(const char* extra);
};
