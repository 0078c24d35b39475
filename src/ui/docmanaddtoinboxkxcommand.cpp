/*
 * Creates the upload window on the heap, displays it and keeps no pointer to it, so nothing here
 * may delete it; the command also runs from a modal state.
 */
#include "ui/docmanaddtoinboxkxcommand.h"

#include "ui/docmanuploadinboxui.h"

DocManAddToInboxKXCommand::DocManAddToInboxKXCommand() : KXCommand("kxw:docman_addtoinbox", "docman_addtoinbox", "") {}

DocManAddToInboxKXCommand::~DocManAddToInboxKXCommand() = default;

std::int32_t DocManAddToInboxKXCommand::Execute(const CArguments& /*args*/, const KXCommandMap* /*map*/) {
  (new DocManUploadInboxUI)->Display();
  return 0;
}

bool DocManAddToInboxKXCommand::IsExecutableFromModalState(const CArguments&, const KXCommandMap*) {
  return true;
}
