// DocManUpdateAllAttachmentsTechSupportKXCommand:
// "kxw:docman_update_all_attachments_tech_support", the host command through
// which technical support runs the host's maintenance helper
// (UpdateHelperLib's "PerformUpdateForAttachedDocs") over the attached
// documents.
#pragma once

#include "host/hostuilib.h"

class DocManUpdateAllAttachmentsTechSupportKXCommand : public KXCommand {
 public:
  DocManUpdateAllAttachmentsTechSupportKXCommand();
  ~DocManUpdateAllAttachmentsTechSupportKXCommand() override;

  // Runs the helper's update and then shows host message 187; without the
  // library (in the host's program folder) or its export nothing is shown.
  // Always 0.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
};
