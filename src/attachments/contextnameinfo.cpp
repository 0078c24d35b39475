/*
 * Ties a document to a name: the list identity that ContextEdListInfo keeps, plus a name type. The
 * data comes from a host name, from plain values or from a field map of the online store, and goes
 * out as builder fields, a storage folder, a database key or a window title. Filling from values
 * and from a field map both derive the list view from the name type, so these two paths have to
 * stay in step.
 */
#include "paperdeck/contextnameinfo.h"

#include "attachments/fieldnumber.h"
#include "attachments/localstoragenames.h"
#include "host/elementcorelib.h"
#include "host/hostmainmodule.h"
#include "online/docmanconstants.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/attachmentcontext.h"

namespace {

constexpr short kNameTypeTitles = 1300;

}  // namespace

ContextNameInfo::ContextNameInfo() {
  m_listType = KxEnumerations::kEdListName;
}

// Reads the same data as PopulateFromElement, which can refill an existing object; keep the two
// alike.
ContextNameInfo::ContextNameInfo(const CName& name) {
  ContextEdListInfo::PopulateFromElement(name);
  m_nameType = name.GetType();
}

ContextNameInfo::ContextNameInfo(const DocManFieldMap& map) {
  PopulateFromFieldMap(map);
}

ContextNameInfo::~ContextNameInfo() = default;

void ContextNameInfo::PopulateFromElement(const CName& name) {
  ContextEdListInfo::PopulateFromElement(name);
  m_nameType = name.GetType();
}

void ContextNameInfo::PopulateFromValues(const Util::TString& id, const KxEnumerations::NameTypeType& type,
                                         const Util::TString& qualifiedName) {
  m_id = id;
  m_qualifiedName = qualifiedName;
  m_listType = KxEnumerations::kEdListName;
  m_nameType = type;
  // The list view is the name type plus one, so type 0 gives view 1 and type 2 gives view 3. The
  // sum is formed in 64 bits and then narrowed to short.
  m_listView = static_cast<short>(static_cast<std::int64_t>(type) + 1);
}

void ContextNameInfo::PopulateFromFieldMap(const DocManFieldMap& map) {
  m_id = AttachmentContext::ValueForField(19, map);
  m_qualifiedName = AttachmentContext::ValueForField(20, map);
  m_listType = KxEnumerations::kEdListName;
  const Util::TString& type = AttachmentContext::ValueForField(18, map);
  // An empty field stands for a name without a type and is not passed to FieldNumber.
  m_nameType = type.IsEmpty() ? KxEnumerations::kNameNoType : FieldNumber(type);
  m_listView = static_cast<short>(static_cast<std::int64_t>(m_nameType) + 1);
}

HRESULT ContextNameInfo::BuildXMLForPersistence(DocManXmlBuilder& builder) const {
  const DocManConstants& c = DocManConstants::Get();
  builder.SetField(c.FieldNameViewType, FieldText(m_nameType));
  builder.SetField(c.FieldNameId, m_id);
  builder.SetField(c.FieldNameFullName, m_qualifiedName);
  return S_OK;
}

HRESULT ContextNameInfo::BuildXMLForUnattach(DocManXmlBuilder& builder) const {
  builder.SetField(DocManConstants::Get().FieldNameId, Util::TString());
  return S_OK;
}

// The id alone selects the entry, with no kind clause as items need. A malformed id is logged and
// refused before the builder is changed.
HRESULT ContextNameInfo::BuildXMLForLookup(DocManXmlBuilder& builder) const {
  const DocManConstants& c = DocManConstants::Get();
  if (!LocalStorageNames::IsIdentShaped(m_id)) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- No online lookup for the name id \"%s\": it is no list ident.", m_id.c_str());
    return E_INVALIDARG;
  }
  builder.AddQueryClause(c.IdNameId, c.OperatorEquals, m_id);
  return S_OK;
}

// Batch values are addressed by the Id constants, as in the lookup, while SetField takes the Field
// ones; the same three values are sent as in BuildXMLForPersistence.
HRESULT ContextNameInfo::BuildXMLForBatchUpdate(DocManXmlBuilder& builder) const {
  const DocManConstants& c = DocManConstants::Get();
  builder.AddBatchValue(c.IdNameFullName, m_qualifiedName);
  builder.AddBatchValue(c.IdNameId, m_id);
  builder.AddBatchValue(c.IdNameViewType, FieldText(m_nameType));
  return S_OK;
}

HRESULT ContextNameInfo::BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const {
  builder.AddBatchValue(DocManConstants::Get().IdNameId, Util::TString());
  return S_OK;
}

void ContextNameInfo::GetLocalStoragePath(LocalStoragePathType type, Util::TString& path) const {
  ListFolder(type, "Name", path);
}

// Kind 1 must match the case in ObjectPermission that builds a CName from the ident.
void ContextNameInfo::GetContextInfoForDB(DocManUtil::ContextInfoForDBTag& key) const {
  ListKey(1, m_nameType, key);
}

bool ContextNameInfo::ContextDataChanged(const ContextEdListInfo& old) const {
  if (ContextEdListInfo::ContextDataChanged(old)) return true;
  const ContextNameInfo* pOld = dynamic_cast<const ContextNameInfo*>(&old);
  // With no name type to compare, an object of another class counts as unchanged once the base
  // comparison has passed.
  if (!KX_VERIFY(pOld)) return false;
  return m_nameType != pOld->m_nameType;
}

Util::TString ContextNameInfo::GetTitle() const {
  Util::TString title;
  // The name type is the index into the string list, so a new type needs its title at the matching
  // position.
  title.LoadStringA(GetKXWinInstance(), kNameTypeTitles, static_cast<short>(m_nameType));
  return title;
}

const KxEnumerations::NameTypeType& ContextNameInfo::GetNameType() const {
  return m_nameType;
}
void ContextNameInfo::SetNameType(const KxEnumerations::NameTypeType& type) {
  m_nameType = type;
}
