// DocManMigrationNotification: a message of the migration to local storage
// about its state, posted from any thread and run on the host's UI thread.
// Code 5 (finished without failures) sweeps local files of vanished objects
// into the Inbox and offers to cancel the online store; any other code (1 a
// run started, 4 paused, 6 finished with failures) tells the listeners of
// CNotifyDocManStateChange, with that code as the new and the old state.
#pragma once

#include "host/appcorelib.h"

class DocManMigrationNotification : public AppMsg {
 public:
  enum : int { kRunStarted = 1, kPaused = 4, kFinished = 5, kFinishedWithFailures = 6 };

  explicit DocManMigrationNotification(int code);
  ~DocManMigrationNotification() override;

  void Run() override;

  // Makes the message and hands it to the host.
  static void Post(int code);

 private:
  int m_code;
};
