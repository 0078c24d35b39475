// The permission buckets: a user's rights from role names, the areas of
// transactions, list entries and the company file, and the access_roles
// texts that online documents carry.
#include "online/docmanpermissionbuckets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using B = DocManPermissionBuckets;

// The areas with the view flag, then those with the modify flag, as codes.
std::string Flags(const B& b) {
  // Indexed by the numeric value of Area, so the codes must stand in the enum's order and there
  // must be one for each value below kAreaCount; a new area needs its code here.
  static const char* const kCodes[] = {"SAR", "PAP", "CCC", "TT", "PE", "INV", "SAA", "CD"};
  std::string view, modify;
  for (int i = 0; i < B::kAreaCount; ++i) {
    // The space goes in only before a second or later code, so a bucket with view on INV alone
    // gives "INV | " and one without rights gives " | ".
    if (b.CanView(static_cast<B::Area>(i))) view += std::string(view.empty() ? "" : " ") + kCodes[i];
    if (b.CanModify(static_cast<B::Area>(i))) modify += std::string(modify.empty() ? "" : " ") + kCodes[i];
  }
  return view + " | " + modify;
}

std::vector<Util::TString> Roles(std::initializer_list<const char*> names) {
  std::vector<Util::TString> roles;
  for (const char* n : names) roles.emplace_back(n);
  return roles;
}

// This follows the order of Area, with PE before INV. The access_roles texts tested further down
// put INV before PE, so the two kinds of string can't be compared with each other.
const char* const kAllAreas = "SAR PAP CCC TT PE INV SAA CD | SAR PAP CCC TT PE INV SAA CD";

// Rights add up over the list of names: a modify role also brings view, Administrator brings all
// areas plus adding, ".Add" brings adding alone, and an unknown name such as "Cleaning Crew"
// brings nothing.
TEST(PermissionBuckets, UserRightsFromRoleNames) {
  struct Case {
    std::vector<Util::TString> roles;
    const char* flags;
    bool add;
  };
  const Case cases[] = {
      {Roles({}), " | ", false},
      {Roles({"Inventory - View", "Administrator", "Cleaning Crew"}), kAllAreas, true},
      {Roles({"Inventory - View"}), "INV | ", false},
      {Roles({"Time Tracking - View and Modify", ".Add"}), "TT | TT", true},
      // Later names never clear what earlier ones set.
      {Roles({"Payroll and Employees - View and Modify", "Payroll and Employees - View"}), "PE | PE", false},
      {Roles({"Sales and Accounts Receivable - View", "Purchases and Accounts Payable - View",
              "Checking and Credit Cards - View and Modify", "Sensitive Accounting Activities - View",
              "Company Documents - View and Modify"}),
       "SAR PAP CCC SAA CD | CCC CD", false},
      // Names are compared whole and with their case.
      {Roles({"inventory - view", "Inventory - View ", "Inventory", "administrator"}), " | ", false},
  };
  for (const Case& c : cases) {
    B bucket(c.roles);
    // The number of roles and the first name identify the failing case; the empty list needs its
    // own branch because it has no first element.
    EXPECT_EQ(Flags(bucket), c.flags) << c.roles.size() << " roles, first " << (c.roles.empty() ? "" : c.roles[0]);
    EXPECT_EQ(bucket.CanAdd(), c.add) << c.flags;
  }
}

// The view matters only for name lists, where 1 to 4 choose the areas and other values give none.
// Accounts give SAA whatever the view, and a list type without a rule, such as 7, falls back to
// the wide set.
TEST(PermissionBuckets, AreasOfAListEntry) {
  struct Case {
    KxEnumerations::EdListTypeType listType;
    short listView;
    const char* accessRoles;
  };
  const Case cases[] = {
      {KxEnumerations::kEdListAccount, 0, "SAA"},
      {KxEnumerations::kEdListAccount, 4, "SAA"},
      {KxEnumerations::kEdListName, 1, "SAR PAP"},
      {KxEnumerations::kEdListName, 2, "PAP CCC INV"},
      {KxEnumerations::kEdListName, 3, "PE"},
      {KxEnumerations::kEdListName, 4, "SAR PAP CCC TT INV PE"},
      {KxEnumerations::kEdListName, 0, ""},
      {KxEnumerations::kEdListName, 5, ""},
      {KxEnumerations::kEdListItem, 0, "SAR PAP CCC INV"},
      {KxEnumerations::kEdListNone, 0, "SAR PAP CCC TT INV PE"},
      {7, 2, "SAR PAP CCC TT INV PE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(B::GetEdListAccessRoles(c.listType, c.listView), c.accessRoles)
        << "list " << c.listType << " view " << c.listView;
    // The same pair goes through the constructor as well. The loop below checks only that the two
    // flags agree in each area, not which areas are set; the text compared above covers that.
    B bucket(c.listType, c.listView);
    EXPECT_FALSE(bucket.CanAdd());
    // An object's areas carry both flags.
    for (int i = 0; i < B::kAreaCount; ++i) {
      EXPECT_EQ(bucket.CanView(static_cast<B::Area>(i)), bucket.CanModify(static_cast<B::Area>(i)));
    }
  }
}

TEST(PermissionBuckets, AreasOfATransactionByViewType) {
  struct Case {
    std::vector<TViewType> viewTypes;
    const char* accessRoles;
  };
  // The fallback for view types without a rule, zero and negative ones included. It leaves out SAA
  // and CD, so a user with rights in only those two areas shares nothing with such a transaction.
  const char* const kDefault = "SAR PAP CCC TT INV PE";
  const Case cases[] = {
      {{1, 2, 3, 6, 78, 129, 173}, "SAR"},
      {{4, 18}, "SAR CCC"},
      {{16}, "CCC"},
      {{17}, "PAP CCC"},
      {{19, 23}, "SAA"},
      {{20, 21, 22, 24, 29, 30}, "PAP INV"},
      {{28, 80}, "INV"},
      {{34, 35, 36, 37}, "PE"},
      {{0, -1, 5, 7, 174, 1000}, kDefault},
  };
  for (const Case& c : cases) {
    // Each view type of a group is checked on its own, and the message names the one that fails.
    for (TViewType v : c.viewTypes) EXPECT_EQ(B::GetTxnAccessRoles(v), c.accessRoles) << "view type " << v;
  }
}

TEST(PermissionBuckets, CompanyAndAllAreasTexts) {
  EXPECT_EQ(B::GetCompanyAccessRoles(), "CD");
  EXPECT_EQ(B::GetAllAreasAccessRoles(), "SAR PAP CCC TT INV PE SAA CD");
  EXPECT_EQ(B::ToAccessRolesString(B()), "");
  // Starts from an administrator's bucket, with all areas and adding set, to show that
  // SetCompanyObjectRights() replaces what was there: afterwards only view on CD is left.
  B company(Roles({"Administrator"}));
  company.SetCompanyObjectRights();
  EXPECT_EQ(Flags(company), "CD | ");
  EXPECT_FALSE(company.CanAdd());
}

// A right is common when user and object both hold its flag in the same area. The inventory viewer
// and the item meet in INV: the item has both flags there but the user only view, so the result is
// view without modify.
TEST(PermissionBuckets, CommonViewAndModify) {
  // The company file carries view on CD but no modify, which is why even an administrator gets no
  // common modify with it in the cases below.
  B company;
  company.SetCompanyObjectRights();
  struct Case {
    const char* what;
    B user;
    B object;
    bool view;
    bool modify;
  };
  // View type 16 lies in CCC alone, so a time tracking role misses it, while type 20 lies in PAP
  // and INV and meets the inventory role in INV. An object without areas matches nobody, not even
  // an administrator.
  const Case cases[] = {
      {"time tracking against a credit card charge", B(Roles({"Time Tracking - View and Modify"})), B(TViewType{16}),
       false, false},
      {"an administrator and the company file", B(Roles({"Administrator"})), company, true, false},
      {"modify on company documents and the company file", B(Roles({"Company Documents - View and Modify"})), company,
       true, false},
      {"no roles and everything", B(Roles({})), B(KxEnumerations::kEdListNone, 0), false, false},
      {"inventory view and an item", B(Roles({"Inventory - View"})), B(KxEnumerations::kEdListItem, 0), true, false},
      {"inventory modify and a bill", B(Roles({"Inventory - View and Modify"})), B(TViewType{20}), true, true},
      {"an administrator and a name of a view without areas", B(Roles({"Administrator"})),
       B(KxEnumerations::kEdListName, 0), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(B::HasCommonView(c.user, c.object), c.view) << c.what;
    EXPECT_EQ(B::HasCommonModify(c.user, c.object), c.modify) << c.what;
    // Swapping the two buckets must not change the answer for view.
    EXPECT_EQ(B::HasCommonView(c.object, c.user), c.view) << c.what;
  }
}

}  // namespace
