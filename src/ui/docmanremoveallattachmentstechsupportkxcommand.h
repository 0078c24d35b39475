// DocManRemoveAllAttachmentsTechSupportKXCommand: "kxw:docman_remove_all_attachments_tech_support", the host command of
// the technical-support variant of removing all attachments, which skips the online checks.
#pragma once

#include "host/hostuilib.h"

class DocManRemoveAllAttachmentsTechSupportKXCommand : public KXCommand {
 public:
  DocManRemoveAllAttachmentsTechSupportKXCommand();
  ~DocManRemoveAllAttachmentsTechSupportKXCommand() override;

  // Removes all attachments without the online checks; returns the result.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
  bool IsExecutableFromModalState(const CArguments& args, const KXCommandMap* map) override;
};
