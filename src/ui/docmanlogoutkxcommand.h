// DocManLogoutKXCommand: "kxw:docman_logout", the host command that signs
// the user out of the online store and says so.
#pragma once

#include "host/hostuilib.h"

class DocManLogoutKXCommand : public KXCommand {
 public:
  DocManLogoutKXCommand();
  ~DocManLogoutKXCommand() override;

  // Signs out (nothing is sent when nobody is signed in), then shows host
  // message 124; always 0.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
  bool IsExecutableFromModalState(const CArguments& args, const KXCommandMap* map) override;
};
