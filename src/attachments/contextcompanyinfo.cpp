/*
 * Describes the company for requests, local storage and the database. The kind, id and full name
 * sent online are constants, so the company name held here never enters a request.
 */
#include "paperdeck/contextcompanyinfo.h"

#include "attachments/localstoragenames.h"
#include "host/prefslib.h"
#include "online/docmanconstants.h"
#include "online/docmanxmlbuilder.h"

namespace {

constexpr const char* kCompanyFileName = "Company File";
// The lookup tests only that the id is not empty, so this value marks a document as attached.
constexpr const char* kCompanyXId = "1";

}  // namespace

ContextCompanyInfo::ContextCompanyInfo() = default;

ContextCompanyInfo::ContextCompanyInfo(PrefsTag* const& handle) : m_companyName(PrefsTag::GetCompanyName(handle)) {}

ContextCompanyInfo::~ContextCompanyInfo() = default;

void ContextCompanyInfo::PopulateFromElement(PrefsTag* const& handle) {
  m_companyName = PrefsTag::GetCompanyName(handle);
}

HRESULT ContextCompanyInfo::BuildXMLForPersistence(DocManXmlBuilder& builder) const {
  const DocManConstants& c = DocManConstants::Get();
  builder.SetField(c.FieldXKind, c.XKindCompany);
  builder.SetField(c.FieldXId, kCompanyXId);
  builder.SetField(c.FieldXFullName, kCompanyFileName);
  return S_OK;
}

HRESULT ContextCompanyInfo::BuildXMLForUnattach(DocManXmlBuilder& builder) const {
  builder.SetField(DocManConstants::Get().FieldXId, Util::TString());
  return S_OK;
}

HRESULT ContextCompanyInfo::BuildXMLForLookup(DocManXmlBuilder& builder) const {
  const DocManConstants& c = DocManConstants::Get();
  builder.AddQueryClause(c.IdXKind, c.OperatorEquals, c.XKindCompany);
  builder.AddQueryJoin(c.JoinAnd);
  // Unattaching empties the id but leaves the kind, so a query by kind alone would still find
  // detached documents. A record of the company kind with id 1 matches; once its id is emptied it
  // does not.
  builder.AddQueryClause(c.IdXId, c.OperatorNotEquals, Util::TString());
  return S_OK;
}

HRESULT ContextCompanyInfo::BuildXMLForBatchUpdate(DocManXmlBuilder& /*builder*/) const {
  return E_FAIL;
}

HRESULT ContextCompanyInfo::BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const {
  builder.AddBatchValue(DocManConstants::Get().IdXId, Util::TString());
  return S_OK;
}

void ContextCompanyInfo::GetLocalStoragePath(LocalStoragePathType type, Util::TString& path) const {
  path = LocalStorageNames::TreeRoot(type == kLocalStoragePathDeleted);
  // An empty root is passed on as it is, since appending to it would give a relative folder.
  if (path.IsEmpty()) return;
  path += "Company";
  path += LocalStorageNames::kSeparator;
}

void ContextCompanyInfo::GetContextInfoForDB(DocManUtil::ContextInfoForDBTag& key) const {
  // The row query for kind 4 compares the kind alone, so the ident plays no part in it.
  key.kind = 4;
  key.type = -1;
  key.ident = 0;
}

const Util::TString& ContextCompanyInfo::GetCompanyName() const {
  return m_companyName;
}
void ContextCompanyInfo::SetCompanyName(const Util::TString& name) {
  m_companyName = name;
}
