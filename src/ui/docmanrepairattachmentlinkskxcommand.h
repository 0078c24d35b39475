// DocManRepairAttachmentLinksKXCommand: "kxw:docman_repair_attachments_links",
// the host command that shows the "Repair Attached Document Links" window.
#pragma once

#include "host/hostuilib.h"

class DocManRepairAttachmentLinksKXCommand : public KXCommand {
 public:
  DocManRepairAttachmentLinksKXCommand();
  ~DocManRepairAttachmentLinksKXCommand() override;

  // Shows the window, or brings the one open forward; always 0.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
  bool IsExecutableFromModalState(const CArguments& args, const KXCommandMap* map) override;
};
