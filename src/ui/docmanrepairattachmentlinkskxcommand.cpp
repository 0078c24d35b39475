#include "ui/docmanrepairattachmentlinkskxcommand.h"

#include "ui/updatedialogform.h"

DocManRepairAttachmentLinksKXCommand::DocManRepairAttachmentLinksKXCommand()
    : KXCommand("kxw:docman_repair_attachments_links", "docman_repair_attachments_links", "") {}

DocManRepairAttachmentLinksKXCommand::~DocManRepairAttachmentLinksKXCommand() = default;

std::int32_t DocManRepairAttachmentLinksKXCommand::Execute(const CArguments& /*args*/, const KXCommandMap* /*map*/) {
  // The window is modal: its object lives until it has closed.
  UpdateDialogForm form;
  form.Display();
  return 0;
}

bool DocManRepairAttachmentLinksKXCommand::IsExecutableFromModalState(const CArguments&, const KXCommandMap*) {
  return true;
}
