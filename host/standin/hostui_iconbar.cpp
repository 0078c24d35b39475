// The host's icon bar: the handlers of its batch command types, and the
// buttons they make, which run host commands.
#include <map>
#include <mutex>

#include "host/hostuilib.h"
#include "host/sim.h"
#include "host/standin/hostui.h"

namespace korvex::standin {
namespace {

struct IconBar {
  std::mutex mutex;
  std::map<short, TBarHandler*> handlers;
};

IconBar& Bar() {
  static IconBar* bar = new IconBar;
  return *bar;
}

TBarHandler* HandlerOf(short commandType) {
  std::lock_guard<std::mutex> lock(Bar().mutex);
  auto it = Bar().handlers.find(commandType);
  return it == Bar().handlers.end() ? nullptr : it->second;
}

}  // namespace

sim::IconBarButton DescribeBatchCommand(short commandType, const BatchCommand& command) {
  sim::IconBarButton button;
  button.commandType = commandType;
  button.name = command.GetName().c_str();
  char description[512] = {0};
  command.GetDescription(description, sizeof description);
  button.description = description;
  button.icon = command.GetIconID();
  button.valid = command.IsValid();
  if (auto* kx = dynamic_cast<const KXCommandBatchCommand*>(&command)) button.command = kx->GetCommandString().c_str();
  return button;
}

}  // namespace korvex::standin

void BatchCommand::GetDescription(char* buffer, int size) const {
  if (buffer != nullptr && size > 0) buffer[0] = 0;
}

void KXCommandBatchCommand::Init(const char* command, KXFeatureAreaType area, KXBatchCommandIconType iconType) {
  m_command = command;
  m_area = area;
  m_iconType = iconType;
}

TBarHandler::TBarHandler(short commandType, std::int32_t value) : m_commandType(commandType), m_value(value) {
  std::lock_guard<std::mutex> lock(korvex::standin::Bar().mutex);
  korvex::standin::Bar().handlers[commandType] = this;
}

TBarHandler::~TBarHandler() {
  std::lock_guard<std::mutex> lock(korvex::standin::Bar().mutex);
  auto& handlers = korvex::standin::Bar().handlers;
  auto it = handlers.find(m_commandType);
  if (it != handlers.end() && it->second == this) handlers.erase(it);
}

namespace korvex::sim {

std::vector<IconBarButton> IconBarButtons() {
  std::vector<short> types;
  {
    std::lock_guard<std::mutex> lock(standin::Bar().mutex);
    for (const auto& entry : standin::Bar().handlers) types.push_back(entry.first);
  }
  std::vector<IconBarButton> buttons;
  for (short type : types) {
    TBarHandler* handler = standin::HandlerOf(type);
    BatchCommand* command = handler ? handler->CreateBatchCommand() : nullptr;
    if (command == nullptr) continue;
    buttons.push_back(standin::DescribeBatchCommand(type, *command));
    delete command;
  }
  return buttons;
}

std::int32_t PressIconBarButton(short commandType) {
  TBarHandler* handler = standin::HandlerOf(commandType);
  BatchCommand* command = handler ? handler->CreateBatchCommand() : nullptr;
  if (command == nullptr) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)
    ("The icon bar has no button of type %d.", static_cast<int>(commandType));
    return E_FAIL;
  }
  IconBarButton button = standin::DescribeBatchCommand(commandType, *command);
  delete command;
  if (button.command.empty()) return E_FAIL;
  return ExecuteCommand(CCommandAndArgs(button.command.c_str()));
}

}  // namespace korvex::sim
