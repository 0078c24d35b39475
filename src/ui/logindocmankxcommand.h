// LoginDocManKXCommand: "kxw:login_docman", the host command that signs the
// user in to the online store and binds the company file to its store.
// Arguments: "nosignin" = "y" first tries a silent sign-in and keeps the
// association from showing the service's landing page; "src" = "menu" tells
// the user when the association has succeeded.
#pragma once

#include "host/hostuilib.h"

class LoginDocManKXCommand : public KXCommand {
 public:
  LoginDocManKXCommand();
  ~LoginDocManKXCommand() override;

  // Always 0: a failure is shown to the user where it happens.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
  bool IsExecutableFromModalState(const CArguments& args, const KXCommandMap* map) override;
};
