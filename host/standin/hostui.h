// The stand-in's HostUiLib state that other parts of the stand-in drive:
// the main frame, the modal state, the host user whose settings apply, and
// the command context of the current window.
#pragma once

#include <functional>
#include <string>

#include "host/sim.h"

class BatchCommand;
class CMainFrame;
class KXCommandMap;

namespace korvex::standin {

// Makes the host's main frame (once) and calls the callbacks waiting for it.
CMainFrame* CreateMainFrame();
// The main frame, or null before it is made.
CMainFrame* MainFrame();

// The forms library counts the modal windows it shows: InModalState is true
// while the count is above 0.
void EnterModalState();
void LeaveModalState();

// Names the current host user for the settings kept per user (one-time
// messages); by default every user shares the settings of "" .
void SetHostUserNameSource(std::function<std::string()> source);
std::string CurrentHostUserName();

// Fills the command map of the current window's context: the forms library
// asks the current form for its commands here.  Null: no window adds any.
void SetCommandContextSource(std::function<void(KXCommandMap& map)> source);
void FillCommandContext(KXCommandMap& map);

// An icon-bar command of batch command type `commandType` as the icon bar
// shows it.
sim::IconBarButton DescribeBatchCommand(short commandType, const BatchCommand& command);

}  // namespace korvex::standin
