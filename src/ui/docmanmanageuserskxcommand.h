// DocManManageUsersKXCommand: "kxw:docman_manage_users", the host command
// that opens the online store's page where its users are managed.
#pragma once

#include "host/hostuilib.h"

class DocManManageUsersKXCommand : public KXCommand {
 public:
  DocManManageUsersKXCommand();
  ~DocManManageUsersKXCommand() override;

  // Opens the store's page with "view=manageUsers&direct=1"; always 0.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
  bool IsExecutableFromModalState(const CArguments& args, const KXCommandMap* map) override;
};
