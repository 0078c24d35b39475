/*
 * Opens a new Doc Center on each run and leaves it to its window; unlike the form opened from the
 * icon bar's button, this one keeps refreshing on activation off.
 */
#include "ui/doccenterkxcommand.h"

#include "ui/doccenterform.h"
#include "ui/featuresbridge.h"

DocCenterKXCommand::DocCenterKXCommand() : KXCommand("kxw:doccenter", "doccenter", "") {}

DocCenterKXCommand::~DocCenterKXCommand() = default;

std::int32_t DocCenterKXCommand::Execute(const CArguments& /*args*/, const KXCommandMap* /*map*/) {
  auto* form = new DocCenterForm(featuresbridge::kLibrary, featuresbridge::kLaunchDocCenter,
                                 featuresbridge::kDocCenterFormId, "Loading Document Center", 1000, 600, 1);
  // The window owns its container from here on.
  form->LoadAndDisplay();
  return 0;
}
