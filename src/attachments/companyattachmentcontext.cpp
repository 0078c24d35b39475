/*
 * Represents the company itself as the thing a document is attached to. Requests for XML and local
 * storage are passed on to a ContextCompanyInfo, which the context owns and which may be null;
 * those methods then fail, return false or leave their output alone. This layer adds the access
 * roles, the permission checks, the display text and a stored preference telling whether company
 * attachments exist. The roles are fixed at construction and sent only when a document is
 * attached.
 */
#include "paperdeck/companyattachmentcontext.h"

#include "attachments/contextpermissions.h"
#include "host/docprefslib.h"
#include "online/docmanconstants.h"
#include "online/docmanpermissionbuckets.h"
#include "online/docmanxmlbuilder.h"

namespace {

constexpr const char* kAttachmentsExistPreference = "DocManCompanyAttachmentsExist";

}  // namespace

// Takes ownership of info: the destructor deletes it, so the caller must neither delete it nor
// give it to a second context.
CompanyAttachmentContext::CompanyAttachmentContext(ContextCompanyInfo* info)
    : m_info(info), m_accessRoles(DocManPermissionBuckets::GetCompanyAccessRoles()) {}

CompanyAttachmentContext::CompanyAttachmentContext(ContextCompanyInfo* info, const Util::TString& accessRoles)
    : m_info(info), m_accessRoles(accessRoles) {}

CompanyAttachmentContext::~CompanyAttachmentContext() {
  delete m_info;
}

Util::TString CompanyAttachmentContext::GetTitle() const {
  return Util::TString("Company File");
}

Util::TString CompanyAttachmentContext::GetSummaryText() const {
  Util::TString summary("Company");
  if (m_info != nullptr) {
    summary += ": ";
    summary += m_info->GetCompanyName();
  }
  return summary;
}

HRESULT CompanyAttachmentContext::BuildXMLForPersistence(DocManXmlBuilder& builder) const {
  if (m_info == nullptr) return E_FAIL;
  builder.SetField(DocManConstants::Get().FieldAccessRoles, m_accessRoles);
  return m_info->BuildXMLForPersistence(builder);
}

// The access roles are left out of this request; the info only empties the id.
HRESULT CompanyAttachmentContext::BuildXMLForUnattach(DocManXmlBuilder& builder) const {
  if (m_info == nullptr) return E_FAIL;
  return m_info->BuildXMLForUnattach(builder);
}

// The exclusion flag has no effect, because the company query already asks for documents of the
// company kind alone.
HRESULT CompanyAttachmentContext::BuildXMLForLookup(DocManXmlBuilder& builder,
                                                    bool /*excludeTransactionDocuments*/) const {
  if (m_info == nullptr) return E_FAIL;
  return m_info->BuildXMLForLookup(builder);
}

// Reports no change whatever the old context held, in keeping with BuildXMLForBatchUpdate, which
// has nothing to send and fails.
bool CompanyAttachmentContext::ContextDataChanged(const AttachmentContext& /*old*/) const {
  return false;
}

HRESULT CompanyAttachmentContext::BuildXMLForBatchUpdate(DocManXmlBuilder& /*builder*/) const {
  return E_FAIL;
}

HRESULT CompanyAttachmentContext::BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const {
  if (m_info == nullptr) return E_FAIL;
  return m_info->BuildXMLForBatchUnattach(builder);
}

// The view and modify checks build the same company rights and differ only in the flag given to
// CurrentUserShares.
bool CompanyAttachmentContext::CurrentUserHasViewPermission() const {
  DocManPermissionBuckets company;
  company.SetCompanyObjectRights();
  return CurrentUserShares(company, false);
}

bool CompanyAttachmentContext::CurrentUserHasModifyPermission() const {
  DocManPermissionBuckets company;
  company.SetCompanyObjectRights();
  return CurrentUserShares(company, true);
}

bool CompanyAttachmentContext::SaveLocalAttachment(const Util::TString& sourcePath, Util::TString& storedName,
                                                   unsigned char move) const {
  return m_info != nullptr && m_info->SaveLocalAttachment(sourcePath, storedName, move);
}

bool CompanyAttachmentContext::GetListFromLocalStorage(std::vector<AttachmentRecord*>& records) const {
  return m_info != nullptr && m_info->GetListFromLocalStorage(records);
}

bool CompanyAttachmentContext::MoveLocalAttachmentsForDeletedObject() const {
  return m_info != nullptr && m_info->MoveLocalAttachmentsForDeletedObject();
}

bool CompanyAttachmentContext::DeleteLocalAttachmentsForDeletedObject() const {
  return m_info != nullptr && m_info->DeleteLocalAttachmentsForDeletedObject();
}

// Without an info the caller's path keeps its old contents, so it should be empty on entry if the
// caller wants to notice that.
void CompanyAttachmentContext::GetLocalStoragePath(Util::TString& path) const {
  if (m_info != nullptr) m_info->GetLocalStoragePath(kLocalStoragePathLive, path);
}

DocManUtil::ContextInfoForDBTag CompanyAttachmentContext::GetContextInfoForDB() const {
  DocManUtil::ContextInfoForDBTag key;
  if (m_info != nullptr) m_info->GetContextInfoForDB(key);
  // Filled in here because the info sets only kind, type and ident.
  key.text = GetSummaryText();
  return key;
}

// The context keeps ownership, so the pointer is good only as long as the context lives.
ContextCompanyInfo* CompanyAttachmentContext::GetCompanyInfo() const {
  return m_info;
}

Util::Status CompanyAttachmentContext::GetHasAttachmentsStateFromPrefs(unsigned char& exists) {
  Util::TString value;
  Util::Status status = DBPreferences::GetCompanyDBPreference(kAttachmentsExistPreference, value);
  if (status.Succeeded()) {
    // Only the exact text "true" counts; "True" or "1" would read as no attachments.
    exists = Util::CompareStrings(value, "true", Util::kCaseSensitive) == 0;
    return status;
  }
  exists = 0;
  // A preference not stored yet is written as false and the status of that write is returned, so a
  // first read can still succeed. Other failures leave exists at 0 as well, and only the status
  // tells them from a stored false.
  if (status.GetCode() == Util::Status::kPrefNotFound) return SetHasAttachmentsStateInPrefs(0);
  return status;
}

Util::Status CompanyAttachmentContext::SetHasAttachmentsStateInPrefs(unsigned char exists) {
  return DBPreferences::SetCompanyDBPreference(kAttachmentsExistPreference, exists ? "true" : "false");
}
