/*
 * Passes the removal to DocManIdentity with false, the ordinary variant, and hands its result back
 * unchanged.
 */
#include "ui/docmanremoveallattachmentskxcommand.h"

#include "online/docmanidentity.h"

DocManRemoveAllAttachmentsKXCommand::DocManRemoveAllAttachmentsKXCommand()
    : KXCommand("kxw:docman_remove_all_attachments", "docman_remove_all_attachments", "") {}

DocManRemoveAllAttachmentsKXCommand::~DocManRemoveAllAttachmentsKXCommand() = default;

std::int32_t DocManRemoveAllAttachmentsKXCommand::Execute(const CArguments& /*args*/, const KXCommandMap* /*map*/) {
  return DocManIdentity::RemoveAllAttachments(false);
}

// False here, unlike the sign-out and page-opening commands: the removal is not to start from a
// modal state.
bool DocManRemoveAllAttachmentsKXCommand::IsExecutableFromModalState(const CArguments&, const KXCommandMap*) {
  return false;
}
