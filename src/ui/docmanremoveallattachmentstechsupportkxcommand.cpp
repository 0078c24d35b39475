/*
 * Differs from DocManRemoveAllAttachmentsKXCommand only in its command name and in passing true to
 * DocManIdentity::RemoveAllAttachments, so a change in that shared call reaches both commands.
 */
#include "ui/docmanremoveallattachmentstechsupportkxcommand.h"

#include "online/docmanidentity.h"

DocManRemoveAllAttachmentsTechSupportKXCommand::DocManRemoveAllAttachmentsTechSupportKXCommand()
    : KXCommand("kxw:docman_remove_all_attachments_tech_support", "docman_remove_all_attachments_tech_support", "") {}

DocManRemoveAllAttachmentsTechSupportKXCommand::~DocManRemoveAllAttachmentsTechSupportKXCommand() = default;

std::int32_t DocManRemoveAllAttachmentsTechSupportKXCommand::Execute(const CArguments& /*args*/,
                                                                     const KXCommandMap* /*map*/) {
  return DocManIdentity::RemoveAllAttachments(true);
}

// Matches the ordinary removal command; both answer false, so neither variant is open to a modal
// state.
bool DocManRemoveAllAttachmentsTechSupportKXCommand::IsExecutableFromModalState(const CArguments&,
                                                                                const KXCommandMap*) {
  return false;
}
