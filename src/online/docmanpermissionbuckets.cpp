/*
 * Turns role names on one side and kinds of objects on the other into the same per-area flags, so
 * that a permission question becomes a search for a shared area. Each constructor starts from the
 * empty bucket and only sets flags, through the role table or MarkAreas. HasCommonView and
 * HasCommonModify then compare two buckets, while the access_roles functions build an object's
 * bucket and write out its view flags as codes. The tables hold pointers to members of
 * DocManConstants, so the names and codes are looked up in its instance at the time of use.
 */
#include "online/docmanpermissionbuckets.h"

#include "host/hosttxnlib.h"
#include "online/docmanconstants.h"
#include "paperdeck/contextedlistinfo.h"
#include "paperdeck/contexttxninfo.h"

namespace {

using Area = DocManPermissionBuckets::Area;

// The role names of one area's two levels.
struct AreaRoles {
  Area area;
  const Util::TString DocManConstants::*view;
  const Util::TString DocManConstants::*modify;
};

// The lookup goes by each row's area field, so the rows may stand in any order, but an area
// without a row could be granted only through the administrator role.
const AreaRoles kAreaRoles[] = {
    {DocManPermissionBuckets::kSAR, &DocManConstants::RoleSARView, &DocManConstants::RoleSARModify},
    {DocManPermissionBuckets::kPAP, &DocManConstants::RolePAPView, &DocManConstants::RolePAPModify},
    {DocManPermissionBuckets::kCCC, &DocManConstants::RoleCCCView, &DocManConstants::RoleCCCModify},
    {DocManPermissionBuckets::kTT, &DocManConstants::RoleTTView, &DocManConstants::RoleTTModify},
    {DocManPermissionBuckets::kPE, &DocManConstants::RolePEView, &DocManConstants::RolePEModify},
    {DocManPermissionBuckets::kINV, &DocManConstants::RoleINVView, &DocManConstants::RoleINVModify},
    {DocManPermissionBuckets::kSAA, &DocManConstants::RoleSAAView, &DocManConstants::RoleSAAModify},
    {DocManPermissionBuckets::kCD, &DocManConstants::RoleCDView, &DocManConstants::RoleCDModify},
};

// The areas in the order of an access_roles text (INV before PE), with
// their codes.
struct AreaCode {
  Area area;
  const Util::TString DocManConstants::*code;
};

// The row order here is the order of the codes in the text, and an area left out would never
// appear in it.
const AreaCode kAccessRolesOrder[] = {
    {DocManPermissionBuckets::kSAR, &DocManConstants::RoleCodeSAR},
    {DocManPermissionBuckets::kPAP, &DocManConstants::RoleCodePAP},
    {DocManPermissionBuckets::kCCC, &DocManConstants::RoleCodeCCC},
    {DocManPermissionBuckets::kTT, &DocManConstants::RoleCodeTT},
    {DocManPermissionBuckets::kINV, &DocManConstants::RoleCodeINV},
    {DocManPermissionBuckets::kPE, &DocManConstants::RoleCodePE},
    {DocManPermissionBuckets::kSAA, &DocManConstants::RoleCodeSAA},
    {DocManPermissionBuckets::kCD, &DocManConstants::RoleCodeCD},
};

// Case matters: a role name that differs only in case matches nothing and gives no right.
bool SameName(const Util::TString& a, const Util::TString& b) {
  return Util::CompareStrings(a.c_str(), b.c_str(), Util::kCaseSensitive) == 0;
}

}  // namespace

DocManPermissionBuckets::DocManPermissionBuckets() : m_view{}, m_modify{}, m_add(false) {}

DocManPermissionBuckets::DocManPermissionBuckets(const std::vector<Util::TString>& roles) : DocManPermissionBuckets() {
  const DocManConstants& k = DocManConstants::Get();
  for (const Util::TString& role : roles) {
    if (SameName(role, k.RoleAdministrator)) {
      // Sets every flag, so returning early loses nothing that an earlier or later name could have
      // given.
      for (int i = 0; i < kAreaCount; ++i) m_view[i] = m_modify[i] = true;
      m_add = true;
      return;
    }
    if (SameName(role, k.RoleAdd)) {
      m_add = true;
      continue;
    }
    // Flags are only ever set, so the order of the names and duplicates make no difference. A view
    // name that follows the same area's modify name does not take the modify flag away.
    for (const AreaRoles& a : kAreaRoles) {
      if (SameName(role, k.*a.view)) {
        m_view[a.area] = true;
      } else if (SameName(role, k.*a.modify)) {
        m_view[a.area] = m_modify[a.area] = true;
      }
    }
  }
}

DocManPermissionBuckets::DocManPermissionBuckets(KxEnumerations::EdListTypeType listType, short listView)
    : DocManPermissionBuckets() {
  // The list view matters only for name lists; the other list types ignore it.
  switch (listType) {
    case KxEnumerations::kEdListAccount:
      MarkAreas({kSAA});
      break;
    case KxEnumerations::kEdListName:
      switch (listView) {
        case 1:
          MarkAreas({kSAR, kPAP});
          break;
        case 2:
          MarkAreas({kPAP, kCCC, kINV});
          break;
        case 3:
          MarkAreas({kPE});
          break;
        case 4:
          MarkAreas({kSAR, kPAP, kCCC, kTT, kPE, kINV});
          break;
        // An unknown view of the name list marks no area. Such a bucket shares nothing with any
        // user's, an administrator's included, and its access_roles text is empty.
        default:
          break;
      }
      break;
    case KxEnumerations::kEdListItem:
      MarkAreas({kSAR, kPAP, kCCC, kINV});
      break;
    // Other list types get six areas; SAA and CD stay out.
    default:
      MarkAreas({kSAR, kPAP, kCCC, kTT, kPE, kINV});
      break;
  }
}

// The numbers are type numbers as the host's transaction view reports them. Type 17, for example,
// marks PAP and CCC, so a user with either area's view role may view its documents.
DocManPermissionBuckets::DocManPermissionBuckets(TViewType viewTypeNumber) : DocManPermissionBuckets() {
  switch (viewTypeNumber) {
    case 1:
    case 2:
    case 3:
    case 6:
    case 78:
    case 129:
    case 173:
      MarkAreas({kSAR});
      break;
    case 4:
    case 18:
      MarkAreas({kSAR, kCCC});
      break;
    case 16:
      MarkAreas({kCCC});
      break;
    case 17:
      MarkAreas({kPAP, kCCC});
      break;
    case 19:
    case 23:
      MarkAreas({kSAA});
      break;
    case 20:
    case 21:
    case 22:
    case 24:
    case 29:
    case 30:
      MarkAreas({kPAP, kINV});
      break;
    case 28:
    case 80:
      MarkAreas({kINV});
      break;
    case 34:
    case 35:
    case 36:
    case 37:
      MarkAreas({kPE});
      break;
    // A type number not listed above is not refused: it gets the same six areas as an unlisted
    // list type, which opens it to holders of any of them.
    default:
      MarkAreas({kSAR, kPAP, kCCC, kTT, kPE, kINV});
      break;
  }
}

DocManPermissionBuckets::DocManPermissionBuckets(const ContextEdListInfo& info)
    : DocManPermissionBuckets(info.GetListType(), info.GetListView()) {}

// The info's view type is not itself the number the switch expects; it first selects the host's
// transaction view, whose type number is then used.
DocManPermissionBuckets::DocManPermissionBuckets(const ContextTxnInfo& info)
    : DocManPermissionBuckets(
          static_cast<TViewType>(CTransaction::GetTransactionView(info.GetViewType()).GetTypeNumber())) {}

DocManPermissionBuckets::~DocManPermissionBuckets() = default;

void DocManPermissionBuckets::MarkAreas(std::initializer_list<Area> areas) {
  for (Area area : areas) m_view[area] = m_modify[area] = true;
}

void DocManPermissionBuckets::SetCompanyObjectRights() {
  // Clearing first makes the call valid on a bucket that already holds rights. No modify flag is
  // set afterwards, so HasCommonModify with this bucket is false for every user, even an
  // administrator.
  for (int i = 0; i < kAreaCount; ++i) m_view[i] = m_modify[i] = false;
  m_add = false;
  m_view[kCD] = true;
}

bool DocManPermissionBuckets::HasCommonView(const DocManPermissionBuckets& a, const DocManPermissionBuckets& b) {
  for (int i = 0; i < kAreaCount; ++i) {
    // The flags must meet in the same area: a user with only INV does not match an object marked
    // SAR and CCC.
    if (a.m_view[i] && b.m_view[i]) return true;
  }
  return false;
}

bool DocManPermissionBuckets::HasCommonModify(const DocManPermissionBuckets& a, const DocManPermissionBuckets& b) {
  for (int i = 0; i < kAreaCount; ++i) {
    if (a.m_modify[i] && b.m_modify[i]) return true;
  }
  return false;
}

Util::TString DocManPermissionBuckets::ToAccessRolesString(const DocManPermissionBuckets& bucket) {
  const DocManConstants& k = DocManConstants::Get();
  Util::TString text;
  for (const AreaCode& a : kAccessRolesOrder) {
    if (!bucket.m_view[a.area]) continue;
    // The separator goes in only once a code has been written, so none leads or trails. View type
    // 20 marks PAP and INV and gives those two codes with one separator between them.
    if (!text.IsEmpty()) text += k.RoleCodeSeparator;
    text += k.*a.code;
  }
  return text;
}

Util::TString DocManPermissionBuckets::GetTxnAccessRoles(TViewType viewTypeNumber) {
  return ToAccessRolesString(DocManPermissionBuckets(viewTypeNumber));
}

Util::TString DocManPermissionBuckets::GetEdListAccessRoles(KxEnumerations::EdListTypeType listType, short listView) {
  return ToAccessRolesString(DocManPermissionBuckets(listType, listView));
}

Util::TString DocManPermissionBuckets::GetTxnAccessRoles(const ContextTxnInfo& info) {
  return ToAccessRolesString(DocManPermissionBuckets(info));
}

Util::TString DocManPermissionBuckets::GetEdListAccessRoles(const ContextEdListInfo& info) {
  return ToAccessRolesString(DocManPermissionBuckets(info));
}

Util::TString DocManPermissionBuckets::GetCompanyAccessRoles() {
  DocManPermissionBuckets bucket;
  bucket.SetCompanyObjectRights();
  return ToAccessRolesString(bucket);
}

// Unlike the six-area fallbacks, this covers SAA and CD as well.
Util::TString DocManPermissionBuckets::GetAllAreasAccessRoles() {
  DocManPermissionBuckets bucket;
  for (int i = 0; i < kAreaCount; ++i) bucket.m_view[i] = bucket.m_modify[i] = true;
  return ToAccessRolesString(bucket);
}
