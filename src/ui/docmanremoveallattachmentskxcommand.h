// DocManRemoveAllAttachmentsKXCommand: "kxw:docman_remove_all_attachments", the host command of
// removing every attachment link of the company file after the user confirmed it.
#pragma once

#include "host/hostuilib.h"

class DocManRemoveAllAttachmentsKXCommand : public KXCommand {
 public:
  DocManRemoveAllAttachmentsKXCommand();
  ~DocManRemoveAllAttachmentsKXCommand() override;

  // Removes all attachments with the online checks; returns the result.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
  bool IsExecutableFromModalState(const CArguments& args, const KXCommandMap* map) override;
};
