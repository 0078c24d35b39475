// DocManAddToInboxKXCommand: "kxw:docman_addtoinbox", the host command that
// opens the "Add to Online Document Inbox" window.
#pragma once

#include "host/hostuilib.h"

class DocManAddToInboxKXCommand : public KXCommand {
 public:
  DocManAddToInboxKXCommand();
  ~DocManAddToInboxKXCommand() override;

  // Opens the window, which owns itself from then on; always 0.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
  bool IsExecutableFromModalState(const CArguments& args, const KXCommandMap* map) override;
};
