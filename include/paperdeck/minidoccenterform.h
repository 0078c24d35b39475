// MiniDocCenterForm: the container of the mini Doc Center, the modal window
// of the host's bridge library that lists the documents filed under the
// Inbox ("Select Doc Center Documents").
#pragma once

#include "host/hostformslib.h"

class MiniDocCenterForm : public WPFContainerFormShared {
 public:
  // The window's form window while it is open; null otherwise.
  static FormWinTag* openHFormWin;

  MiniDocCenterForm();
  // Clears openHFormWin.
  ~MiniDocCenterForm() override;

  // Shows the mini Doc Center and returns once the user has closed it.
  static void Display();
  // Closes the window when it is open.
  static void Close();

  // Keeps the form window in openHFormWin, then starts the window.
  std::int32_t OnCreate(FormWinTag* form, std::int32_t value) override;
};
