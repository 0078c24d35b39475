/*
 * Holds the account a document is attached to and turns it into request fields, a query clause,
 * batch values, a storage folder and a database key. Id, name, list type and view live in the base
 * ContextEdListInfo; the account type is added here. The state comes either from a live account or
 * from the fields of an online record, and the building methods then only read it.
 */
#include "paperdeck/contextaccountinfo.h"

#include "attachments/fieldnumber.h"
#include "attachments/localstoragenames.h"
#include "host/elementcorelib.h"
#include "online/docmanconstants.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/attachmentcontext.h"

ContextAccountInfo::ContextAccountInfo() {
  m_listType = KxEnumerations::kEdListAccount;
}

ContextAccountInfo::ContextAccountInfo(const CAccnt& account) {
  ContextEdListInfo::PopulateFromElement(account);
  m_accountType = account.GetType();
}

ContextAccountInfo::ContextAccountInfo(const DocManFieldMap& map) {
  PopulateFromFieldMap(map);
}

ContextAccountInfo::~ContextAccountInfo() = default;

void ContextAccountInfo::PopulateFromElement(const CAccnt& account) {
  // The base fills id, name, list type and view from the element; the account type is the one
  // value it does not cover.
  ContextEdListInfo::PopulateFromElement(account);
  m_accountType = account.GetType();
}

void ContextAccountInfo::PopulateFromFieldMap(const DocManFieldMap& map) {
  // 21, 22 and 28 are the account id, full name and type in the table of
  // contextfielddescriptor.cpp and have to agree with it.
  m_id = AttachmentContext::ValueForField(21, map);
  m_qualifiedName = AttachmentContext::ValueForField(22, map);
  // Neither value is read from the map: the list type is fixed by the class and the view is set to
  // 0.
  m_listType = KxEnumerations::kEdListAccount;
  m_listView = 0;
  const Util::TString& type = AttachmentContext::ValueForField(28, map);
  // An empty field means no type and is kept away from the number conversion.
  m_accountType = type.IsEmpty() ? KxEnumerations::kAccntNoType : FieldNumber(type);
}

HRESULT ContextAccountInfo::BuildXMLForPersistence(DocManXmlBuilder& builder) const {
  const DocManConstants& c = DocManConstants::Get();
  builder.SetField(c.FieldAccountType, FieldText(m_accountType));
  builder.SetField(c.FieldAccountId, m_id);
  builder.SetField(c.FieldAccountFullName, m_qualifiedName);
  return S_OK;
}

HRESULT ContextAccountInfo::BuildXMLForUnattach(DocManXmlBuilder& builder) const {
  // The empty id is what detaches the document; name and type are not sent.
  builder.SetField(DocManConstants::Get().FieldAccountId, Util::TString());
  return S_OK;
}

HRESULT ContextAccountInfo::BuildXMLForLookup(DocManXmlBuilder& builder) const {
  const DocManConstants& c = DocManConstants::Get();
  // Checked before anything is added, so a malformed id leaves the builder as it was.
  if (!LocalStorageNames::IsIdentShaped(m_id)) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- No online lookup for the account id \"%s\": it is no list ident.", m_id.c_str());
    return E_INVALIDARG;
  }
  builder.AddQueryClause(c.IdAccountId, c.OperatorEquals, m_id);
  return S_OK;
}

HRESULT ContextAccountInfo::BuildXMLForBatchUpdate(DocManXmlBuilder& builder) const {
  const DocManConstants& c = DocManConstants::Get();
  // Batch values are keyed by field id, whereas persistence uses the field names.
  builder.AddBatchValue(c.IdAccountFullName, m_qualifiedName);
  builder.AddBatchValue(c.IdAccountId, m_id);
  builder.AddBatchValue(c.IdAccountType, FieldText(m_accountType));
  return S_OK;
}

HRESULT ContextAccountInfo::BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const {
  builder.AddBatchValue(DocManConstants::Get().IdAccountId, Util::TString());
  return S_OK;
}

void ContextAccountInfo::GetLocalStoragePath(LocalStoragePathType type, Util::TString& path) const {
  ListFolder(type, "Account", path);
}

void ContextAccountInfo::GetContextInfoForDB(DocManUtil::ContextInfoForDBTag& key) const {
  // Kind 2 stands for accounts; GetListFromLocalStorageDQE selects their rows by kind and ident.
  ListKey(2, m_accountType, key);
}

bool ContextAccountInfo::ContextDataChanged(const ContextEdListInfo& old) const {
  // A changed name or id settles the question. Only otherwise is the type compared, which needs
  // the cast; an old info that is no account fails the check and counts as unchanged.
  if (ContextEdListInfo::ContextDataChanged(old)) return true;
  const ContextAccountInfo* pOld = dynamic_cast<const ContextAccountInfo*>(&old);
  if (!KX_VERIFY(pOld)) return false;
  return m_accountType != pOld->m_accountType;
}

Util::TString ContextAccountInfo::GetTitle() const {
  return Util::TString("Account");
}

const KxEnumerations::AccntTypeType& ContextAccountInfo::GetAccountType() const {
  return m_accountType;
}
void ContextAccountInfo::SetAccountType(const KxEnumerations::AccntTypeType& type) {
  m_accountType = type;
}
