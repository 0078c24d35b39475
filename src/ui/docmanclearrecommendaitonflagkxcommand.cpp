/*
 * Passes the command on to DocManController, which overwrites both company preferences with empty
 * text, so that no choice counts as made and no migration as in progress; the preference writes'
 * statuses do not reach the caller.
 */
#include "ui/docmanclearrecommendaitonflagkxcommand.h"

#include "paperdeck/docmancontroller.h"

DocManClearRecommendaitonFlagKXCommand::DocManClearRecommendaitonFlagKXCommand()
    : KXCommand("kxw:kad_clear_rec_flags", "kad_clear_rec_flags", "") {}

DocManClearRecommendaitonFlagKXCommand::~DocManClearRecommendaitonFlagKXCommand() = default;

std::int32_t DocManClearRecommendaitonFlagKXCommand::Execute(const CArguments& /*args*/, const KXCommandMap* /*map*/) {
  DocManController::ClearRecommendationFlags();
  return 0;
}

bool DocManClearRecommendaitonFlagKXCommand::IsExecutableFromModalState(const CArguments&, const KXCommandMap*) {
  return true;
}
