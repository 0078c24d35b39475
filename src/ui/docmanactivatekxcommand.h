// DocManActivateKXCommand: "kxw:docman_activate", the host command that
// shows the sign-up landing page of the feature.
#pragma once

#include "host/hostuilib.h"

class DocManActivateKXCommand : public KXCommand {
 public:
  DocManActivateKXCommand();
  ~DocManActivateKXCommand() override;

  // Shows the landing page (or the message that says why it is not shown);
  // always 0.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
  bool IsExecutableFromModalState(const CArguments& args, const KXCommandMap* map) override;
};
