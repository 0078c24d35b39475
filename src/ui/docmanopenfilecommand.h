// DocManOpenFileCommand: the form command "open_file" that the add-to-Inbox
// window adds to its command context, so that "kxw:open_file" is known while
// that window is current.  Its action on the window does nothing.
#pragma once

#include "host/hostformslib.h"

class DocManOpenFileCommand : public FormCommand {
 public:
  DocManOpenFileCommand();
  ~DocManOpenFileCommand() override;

 protected:
  // Nothing; 0.
  std::int32_t DoFormCommand(FormWinTag* form, const CArguments& args) override;
};
