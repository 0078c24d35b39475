// Form commands: host commands that act on the form in front.
#include "host/hostformslib.h"
#include "host/standin/forms.h"

FormCommand::FormCommand(HINSTANCE instance, const char* name)
    : KXCommand((std::string("kxw:") + (name ? name : "")).c_str(), name, ""), m_instance(instance) {}

FormCommand::~FormCommand() = default;

// Runs on the newest form that is shown and not closing. Without one it logs a warning and fails
// before DoFormCommand, which therefore gets a form that is not null.
std::int32_t FormCommand::Execute(const CArguments& args, const KXCommandMap* /*map*/) {
  FormWinTag* form = korvex::standin::forms::ActiveForm();
  if (form == nullptr) {
    KX_MESSAGE(Util::Ops::kLevelWarning, Util::Ops::kEventGeneral)
    ("The command %s needs a form, and none is open.", Name().c_str());
    return E_FAIL;
  }
  return DoFormCommand(form, args);
}

// Lets these commands run on a modal form too.
bool FormCommand::IsExecutableFromModalState(const CArguments&, const KXCommandMap*) {
  return true;
}
