// AppCoreLib's permissions of the current host user.
#include "host/appcorelib.h"

bool ListPermissionAvailable(std::int32_t, short, int, const CAbstractEdListElement*, int, int) {
  return true;
}

bool FeaturePermissionAvailable(std::int32_t, int, int) {
  return true;
}

std::int32_t TViewToFeature(std::int32_t view) {
  // The features of the transaction kinds follow the company file's own.
  return 200 + view;
}
