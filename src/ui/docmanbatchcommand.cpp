/*
 * Describes one icon-bar button to the host: the constructor sets its name and the command it
 * runs, and the getters supply its description and icon.
 */
#include "ui/docmanbatchcommand.h"

#include "host/hostmainmodule.h"

namespace {

// The host's string table of the icon-bar buttons' descriptions, by batch
// command type.
constexpr short kDescriptionTable = 11900;
constexpr std::int32_t kDocCenterIcon = 10168;

}  // namespace

DocManBatchCommand::DocManBatchCommand() : KXCommandBatchCommand(kCommandType) {
  SetName("Docs");
  Init("kxw:docman_activate_online", 0, -1);
}

DocManBatchCommand::~DocManBatchCommand() = default;

void DocManBatchCommand::GetDescription(char* buffer, int size) const {
  // The command id doubles as the index into the string table, so changing kCommandType also
  // changes which description is read.
  GetIndStringC(GetKXWinInstance(), kDescriptionTable, GetCommandID(), buffer, size);
}

bool DocManBatchCommand::IsSupportedOnThisPlatform() const {
  return true;
}

std::int32_t DocManBatchCommand::GetIconID() const {
  return kDocCenterIcon;
}

std::int32_t DocManBatchCommand::GetIconFlags() const {
  return 0;
}

std::int32_t DocManBatchCommand::GetImageIndex() const {
  return -1;
}
