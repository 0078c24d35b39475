/*
 * Turns the user's roles into the same bucket type as the object's, so that one static comparison
 * answers for view or modify.
 */
#include "attachments/contextpermissions.h"

#include "online/docmanutil.h"

bool CurrentUserShares(const DocManPermissionBuckets& object, bool modify) {
  bool error = false;
  const std::vector<Util::TString>& roles = DocManUtil::GetUserRoles(false, error);
  if (error) return false;
  DocManPermissionBuckets user(roles);
  return modify ? DocManPermissionBuckets::HasCommonModify(user, object)
                : DocManPermissionBuckets::HasCommonView(user, object);
}
