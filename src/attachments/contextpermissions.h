// The permission answers of the attachment contexts: the signed-in online
// user's rights (from the cached roles) against an object's areas.
#pragma once

#include "online/docmanpermissionbuckets.h"

// Whether the user's buckets share an area with `object` that has the view
// flag (with `modify`: the modify flag) in both; false when the user's roles
// cannot be had.
bool CurrentUserShares(const DocManPermissionBuckets& object, bool modify);
