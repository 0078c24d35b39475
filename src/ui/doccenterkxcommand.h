// DocCenterKXCommand: "kxw:doccenter", the host command that opens another
// Doc Center window.
#pragma once

#include "host/hostuilib.h"

class DocCenterKXCommand : public KXCommand {
 public:
  DocCenterKXCommand();
  ~DocCenterKXCommand() override;

  // Opens a new Doc Center (1000 by 600), whatever is open already; always 0.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
};
