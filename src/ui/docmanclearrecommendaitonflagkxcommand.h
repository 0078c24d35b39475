// DocManClearRecommendaitonFlagKXCommand: "kxw:kad_clear_rec_flags", the
// host command that forgets the user's storage choice and the state of the
// migration to local storage.
#pragma once

#include "host/hostuilib.h"

class DocManClearRecommendaitonFlagKXCommand : public KXCommand {
 public:
  DocManClearRecommendaitonFlagKXCommand();
  ~DocManClearRecommendaitonFlagKXCommand() override;

  // DocManController::ClearRecommendationFlags; always 0.
  std::int32_t Execute(const CArguments& args, const KXCommandMap* map) override;
  bool IsExecutableFromModalState(const CArguments& args, const KXCommandMap* map) override;
};
