// DocManDownloadAllKXCommand: "kxw:docman_downloadall", the host command of
// the migration of every online document to local storage, under the host's single-user lock 83 for the duration of the
// call.
#pragma once

#include "host/hostuilib.h"

class DocManDownloadAllKXCommand : public KXCommand {
 public:
  DocManDownloadAllKXCommand();
  ~DocManDownloadAllKXCommand() override;

  // Starts or resumes the migration while it holds the host's single-user
  // lock 83 and returns its result; 0 without running it when the lock is
  // refused.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
  bool IsExecutableFromModalState(const CArguments& args, const KXCommandMap* map) override;
};
