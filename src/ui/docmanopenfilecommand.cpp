/*
 * Gives the form command base the host's module instance and a command name; its action only
 * answers 0.
 */
#include "ui/docmanopenfilecommand.h"

#include "host/hostmainmodule.h"

DocManOpenFileCommand::DocManOpenFileCommand() : FormCommand(GetKXWinInstance(), "open_file") {}

DocManOpenFileCommand::~DocManOpenFileCommand() = default;

std::int32_t DocManOpenFileCommand::DoFormCommand(FormWinTag* /*form*/, const CArguments& /*args*/) {
  return 0;
}
