// DocManActivateOrOnlineKXCommand: "kxw:docman_activate_online", the host
// command of the icon bar's Docs button: it brings the Doc Center it opened
// last forward, or opens a new one.
#pragma once

#include "host/hostuilib.h"

class DocManActivateOrOnlineKXCommand : public KXCommand {
 public:
  DocManActivateOrOnlineKXCommand();
  ~DocManActivateOrOnlineKXCommand() override;

  // When the window of the Doc Center this command opened last is still a
  // visible window, restores it if minimised and brings it to top.
  // Otherwise opens a new Doc Center (800 by 400), titled "Doc Center",
  // which refreshes whenever it is activated, and remembers its window.
  // Always 0.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
  bool IsExecutableFromModalState(const CArguments& args, const KXCommandMap* map) override;
};
