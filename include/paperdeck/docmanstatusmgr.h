// DocManStatusMgr: the feature status that the host shows in its menus.  It
// holds whether the company file has been bound to an online store since it
// was opened ("DocManActivated"), mirrors that state and the signed-in state
// ("DocManSignedIn") into the host's constrictors, and keeps the default for
// online updates in step with activation.  Its statics are exported; the
// host reads them too.  UI thread only.
#pragma once

#include <cstdint>

class DocManStatusMgr {
 public:
  // Owner ids of the two constrictors, filled when the module registers
  // them as the host initialises its modules.
  static std::int32_t s_docManActivationStatusOwnerID;
  static std::int32_t s_docManSignedInOwnerID;
  // The activated state has been settled since the company file was opened.
  static bool s_isDocManActivationStatusLoaded;

  // The activated state.  The first read after a company file opens answers
  // false: a store id that the company file still holds is moved to the
  // previous store id, so that the next association offers that store again.
  // A failed read of the id answers false and reads again next time.
  static bool GetDocManActivatedState();
  // Sets the activated state and the host's "DocManActivated"; the default
  // for online updates becomes `activated` and, when true, the host's
  // approval of feature 1045.
  static void SetDocManActivatedState(bool activated);
  // Sets the host's "DocManSignedIn"; nothing else changes.
  static void SetDocManSignedInState(bool signedIn);

 private:
  static bool s_isDocManActivated;
};
