#pragma once

class CMainFrame;

namespace korvex::standin {

// Makes the host's main frame (once) and calls the callbacks waiting for it.
CMainFrame* CreateMainFrame();
// The main frame, or null before it is made.
CMainFrame* MainFrame();

}  // namespace korvex::standin
