/*
 * Ties a document to an item: the list identity that ContextEdListInfo keeps, plus an item type of
 * its own. The object is filled from a host item or from a field map of the online store, and the
 * BuildXML methods then write the same values into a builder. Of those, the lookup alone can fail,
 * because it needs a well-shaped id. The storage folder and the database key are derived from the
 * filled values, so populate the object before asking for them.
 */
#include "paperdeck/contextiteminfo.h"

#include "attachments/fieldnumber.h"
#include "attachments/localstoragenames.h"
#include "host/elementcorelib.h"
#include "online/docmanconstants.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/attachmentcontext.h"

ContextItemInfo::ContextItemInfo() {
  m_listType = KxEnumerations::kEdListItem;
}

// Repeats the steps of PopulateFromElement, so a change to what is read from an item belongs in
// both.
ContextItemInfo::ContextItemInfo(const CItem& item) {
  ContextEdListInfo::PopulateFromElement(item);
  m_itemType = item.GetItemType();
}

ContextItemInfo::ContextItemInfo(const DocManFieldMap& map) {
  PopulateFromFieldMap(map);
}

ContextItemInfo::~ContextItemInfo() = default;

void ContextItemInfo::PopulateFromElement(const CItem& item) {
  ContextEdListInfo::PopulateFromElement(item);
  m_itemType = item.GetItemType();
}

void ContextItemInfo::PopulateFromFieldMap(const DocManFieldMap& map) {
  m_id = AttachmentContext::ValueForField(26, map);
  m_qualifiedName = AttachmentContext::ValueForField(27, map);
  m_listType = KxEnumerations::kEdListItem;
  // The list view is not read from the map but fixed at 0; name contexts derive theirs from the
  // type.
  m_listView = 0;
  const Util::TString& type = AttachmentContext::ValueForField(24, map);
  m_itemType = type.IsEmpty() ? KxEnumerations::kItemNoType : FieldNumber(type);
}

HRESULT ContextItemInfo::BuildXMLForPersistence(DocManXmlBuilder& builder) const {
  const DocManConstants& c = DocManConstants::Get();
  builder.SetField(c.FieldXKind, c.XKindItem);
  builder.SetField(c.FieldXType, FieldText(m_itemType));
  builder.SetField(c.FieldXId, m_id);
  builder.SetField(c.FieldXFullName, m_qualifiedName);
  return S_OK;
}

// Puts just an empty id into the builder; kind, type and full name are not part of this request.
HRESULT ContextItemInfo::BuildXMLForUnattach(DocManXmlBuilder& builder) const {
  builder.SetField(DocManConstants::Get().FieldXId, Util::TString());
  return S_OK;
}

// Checks the id before touching the builder, so E_INVALIDARG leaves the query as it was. The kind
// clause limits the match to entries carrying the item kind that BuildXMLForPersistence writes.
HRESULT ContextItemInfo::BuildXMLForLookup(DocManXmlBuilder& builder) const {
  const DocManConstants& c = DocManConstants::Get();
  if (!LocalStorageNames::IsIdentShaped(m_id)) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- No online lookup for the item id \"%s\": it is no list ident.", m_id.c_str());
    return E_INVALIDARG;
  }
  builder.AddQueryClause(c.IdXKind, c.OperatorEquals, c.XKindItem);
  builder.AddQueryJoin(c.JoinAnd);
  builder.AddQueryClause(c.IdXId, c.OperatorEquals, m_id);
  return S_OK;
}

HRESULT ContextItemInfo::BuildXMLForBatchUpdate(DocManXmlBuilder& builder) const {
  const DocManConstants& c = DocManConstants::Get();
  builder.AddBatchValue(c.IdXFullName, m_qualifiedName);
  builder.AddBatchValue(c.IdXId, m_id);
  builder.AddBatchValue(c.IdXType, FieldText(m_itemType));
  builder.AddBatchValue(c.IdXKind, c.XKindItem);
  return S_OK;
}

HRESULT ContextItemInfo::BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const {
  builder.AddBatchValue(DocManConstants::Get().IdXId, Util::TString());
  return S_OK;
}

void ContextItemInfo::GetLocalStoragePath(LocalStoragePathType type, Util::TString& path) const {
  ListFolder(type, "Item", path);
}

// ObjectPermission reads kind 3 back as a CItem, so the two must keep the same number.
void ContextItemInfo::GetContextInfoForDB(DocManUtil::ContextInfoForDBTag& key) const {
  ListKey(3, m_itemType, key);
}

bool ContextItemInfo::ContextDataChanged(const ContextEdListInfo& old) const {
  if (ContextEdListInfo::ContextDataChanged(old)) return true;
  const ContextItemInfo* pOld = dynamic_cast<const ContextItemInfo*>(&old);
  // An object of another class that the base comparison found equal counts as unchanged, since it
  // has no item type to compare.
  if (!KX_VERIFY(pOld)) return false;
  return m_itemType != pOld->m_itemType;
}

Util::TString ContextItemInfo::GetTitle() const {
  return Util::TString("Item");
}

const KxEnumerations::ItemTypeType& ContextItemInfo::GetItemType() const {
  return m_itemType;
}
void ContextItemInfo::SetItemType(const KxEnumerations::ItemTypeType& type) {
  m_itemType = type;
}
