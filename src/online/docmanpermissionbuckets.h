// DocManPermissionBuckets: the rights inside the online store in one shape
// for both sides of a permission question.  The store's roles name eight
// areas of the accounting data, each with a view or a view-and-modify level;
// a bucket holds a view and a modify flag per area (and the right to add).
// A user's bucket comes from the user's role names, an object's bucket from
// what the object is (a transaction's view type, a list entry's list type
// and view, the company file).  The user may view (modify) an object's
// documents when the two buckets share an area with the view (modify) flag.
// The same buckets give the "access_roles" text of every online document.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "host/hostlistslib.h"
#include "host/utilitieslib.h"

class ContextEdListInfo;
class ContextTxnInfo;

class DocManPermissionBuckets {
 public:
  // The areas in index order.
  enum Area { kSAR = 0, kPAP = 1, kCCC = 2, kTT = 3, kPE = 4, kINV = 5, kSAA = 6, kCD = 7, kAreaCount = 8 };

  // No rights at all.
  DocManPermissionBuckets();
  // The rights of a user with these role names: "Administrator" gives every
  // right (later names are not read), an area's " - View" name its view
  // flag, its " - View and Modify" name both flags, ".Add" the right to add;
  // other names are ignored.
  explicit DocManPermissionBuckets(const std::vector<Util::TString>& roles);
  // The areas of a list entry of `listType` (1 account, 2 name, 3 item) and
  // `listView` (the name list's view).
  DocManPermissionBuckets(KxEnumerations::EdListTypeType listType, short listView);
  // The areas of a transaction whose transaction view reports the type
  // number `viewTypeNumber`.
  explicit DocManPermissionBuckets(TViewType viewTypeNumber);
  // The areas of a list entry: its info's list type and list view.
  explicit DocManPermissionBuckets(const ContextEdListInfo& info);
  // The areas of a transaction: the type number that the host's transaction
  // view of its info's view type reports.
  explicit DocManPermissionBuckets(const ContextTxnInfo& info);
  virtual ~DocManPermissionBuckets();

  // Makes this the company file object's bucket: the view flag of company
  // documents only.
  void SetCompanyObjectRights();

  // True when some area has the view (modify) flag in both buckets.
  static bool HasCommonView(const DocManPermissionBuckets& a, const DocManPermissionBuckets& b);
  static bool HasCommonModify(const DocManPermissionBuckets& a, const DocManPermissionBuckets& b);

  // The codes of the areas with the view flag, in the order SAR PAP CCC TT
  // INV PE SAA CD, joined by single blanks; empty for none.
  static Util::TString ToAccessRolesString(const DocManPermissionBuckets& bucket);

  // The access_roles text of a transaction, a list entry, the company file,
  // and every area.
  static Util::TString GetTxnAccessRoles(TViewType viewTypeNumber);
  static Util::TString GetEdListAccessRoles(KxEnumerations::EdListTypeType listType, short listView);
  static Util::TString GetTxnAccessRoles(const ContextTxnInfo& info);
  static Util::TString GetEdListAccessRoles(const ContextEdListInfo& info);
  static Util::TString GetCompanyAccessRoles();
  static Util::TString GetAllAreasAccessRoles();

  bool CanView(Area area) const { return m_view[area]; }
  bool CanModify(Area area) const { return m_modify[area]; }
  bool CanAdd() const { return m_add; }

 private:
  // Sets both flags of each area in `areas`, as an object's bucket does.
  void MarkAreas(std::initializer_list<Area> areas);

  bool m_view[kAreaCount];
  bool m_modify[kAreaCount];
  bool m_add;
};
