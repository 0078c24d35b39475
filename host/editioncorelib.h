// EditionCoreLib: the edition of the running host, as the module asks for
// it.
#pragma once

namespace EditionCore {

// True when the running host is one of the accountant editions (the
// edition flavor "accountant").
bool IsAccountantEdition();

}  // namespace EditionCore
