/*
 * Ties attachments to one list element by wrapping a ContextEdListInfo, which the context owns,
 * together with the access roles text. Most methods pass the request on to the info, and the
 * context adds the roles where documents are saved, updated in a batch or compared. The info may
 * be null: texts then come back empty, XML builders return E_FAIL, and the permission and local
 * storage calls return false. Copying a context clones the info, so two contexts never delete the
 * same one.
 */
#include "paperdeck/edlistattachmentcontext.h"

#include "attachments/contextpermissions.h"
#include "online/docmanconstants.h"
#include "online/docmanpermissionbuckets.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/contextaccountinfo.h"
#include "paperdeck/contextiteminfo.h"
#include "paperdeck/contextnameinfo.h"

namespace {

// A new info of the same kind holding the same values; null for null.
ContextEdListInfo* CopyInfo(const ContextEdListInfo* info) {
  // The copy must have the concrete class of the source, since the context calls the info through
  // its base pointer. Each cast tries one known kind; a new kind of info needs its own line here,
  // or copies of its contexts end up with a null info.
  if (info == nullptr) return nullptr;
  if (auto* name = dynamic_cast<const ContextNameInfo*>(info)) return new ContextNameInfo(*name);
  if (auto* item = dynamic_cast<const ContextItemInfo*>(info)) return new ContextItemInfo(*item);
  if (auto* account = dynamic_cast<const ContextAccountInfo*>(info)) return new ContextAccountInfo(*account);
  KX_ASSERT(false, "A list info of an unknown kind cannot be copied.");
  return nullptr;
}

}  // namespace

// Takes ownership of the info, so the caller must not delete it. The roles are worked out from the
// parameter rather than the member, which keeps this independent of the order in which the members
// are declared.
EdListAttachmentContext::EdListAttachmentContext(ContextEdListInfo* info)
    : m_info(info), m_accessRoles(info ? DocManPermissionBuckets::GetEdListAccessRoles(*info) : Util::TString()) {}

// Also takes ownership, but keeps the given roles as they are instead of working them out from the
// info.
EdListAttachmentContext::EdListAttachmentContext(ContextEdListInfo* info, const Util::TString& accessRoles)
    : m_info(info), m_accessRoles(accessRoles) {}

EdListAttachmentContext::EdListAttachmentContext(const EdListAttachmentContext& other)
    : AttachmentContext(other), m_info(CopyInfo(other.m_info)), m_accessRoles(other.m_accessRoles) {}

EdListAttachmentContext& EdListAttachmentContext::operator=(const EdListAttachmentContext& other) {
  if (this == &other) return *this;
  // The copy is made before the old info is deleted, so if making it throws, this context still
  // holds a valid pointer. The self-assignment test above saves a needless clone.
  ContextEdListInfo* copy = CopyInfo(other.m_info);
  delete m_info;
  m_info = copy;
  m_accessRoles = other.m_accessRoles;
  return *this;
}

EdListAttachmentContext::~EdListAttachmentContext() {
  delete m_info;
}

Util::TString EdListAttachmentContext::GetTitle() const {
  return m_info ? m_info->GetTitle() : Util::TString();
}

Util::TString EdListAttachmentContext::GetSummaryText() const {
  return m_info ? m_info->GetQualifiedName() : Util::TString();
}

HRESULT EdListAttachmentContext::BuildXMLForPersistence(DocManXmlBuilder& builder) const {
  if (m_info == nullptr) return E_FAIL;
  // The roles belong to the context and not to the info, so they are set here before the info adds
  // its own fields.
  builder.SetField(DocManConstants::Get().FieldAccessRoles, m_accessRoles);
  return m_info->BuildXMLForPersistence(builder);
}

HRESULT EdListAttachmentContext::BuildXMLForUnattach(DocManXmlBuilder& builder) const {
  if (m_info == nullptr) return E_FAIL;
  return m_info->BuildXMLForUnattach(builder);
}

HRESULT EdListAttachmentContext::BuildXMLForLookup(DocManXmlBuilder& builder, bool excludeTransactionDocuments) const {
  if (m_info == nullptr) return E_FAIL;
  if (excludeTransactionDocuments) {
    const DocManConstants& c = DocManConstants::Get();
    // The clause and its join go in ahead of the info's own clauses, so the join links the two.
    // The transaction id is compared with an empty text, which limits the lookup to documents
    // without a transaction.
    builder.AddQueryClause(c.IdTransactionId, c.OperatorEquals, Util::TString());
    builder.AddQueryJoin(c.JoinAnd);
  }
  return m_info->BuildXMLForLookup(builder);
}

bool EdListAttachmentContext::ContextDataChanged(const AttachmentContext& old) const {
  const EdListAttachmentContext* pOld = dynamic_cast<const EdListAttachmentContext*>(&old);
  // Only a context of the same class can be compared; for another class the check fails and the
  // answer is "not changed".
  if (!KX_VERIFY(pOld)) return false;
  // Without an info on both sides there is nothing to compare, so no change is reported even when
  // the roles differ.
  if (m_info == nullptr || pOld->m_info == nullptr) return false;
  return m_info->ContextDataChanged(*pOld->m_info) ||
         Util::CompareStrings(m_accessRoles, pOld->m_accessRoles, Util::kCaseSensitive) != 0;
}

bool EdListAttachmentContext::ContextInheritedDataChanged(const AttachmentContext& old) const {
  const EdListAttachmentContext* pOld = dynamic_cast<const EdListAttachmentContext*>(&old);
  if (!KX_VERIFY(pOld)) return false;
  if (m_info == nullptr || pOld->m_info == nullptr) return false;
  // Differs from ContextDataChanged only in the question put to the info; a change of roles counts
  // in both, and case matters.
  return m_info->ContextInheritedDataChanged(*pOld->m_info) ||
         Util::CompareStrings(m_accessRoles, pOld->m_accessRoles, Util::kCaseSensitive) != 0;
}

HRESULT EdListAttachmentContext::BuildXMLForBatchUpdate(DocManXmlBuilder& builder) const {
  builder.AddBatchValue(DocManConstants::Get().IdAccessRoles, m_accessRoles);
  if (m_info == nullptr) return E_FAIL;
  return m_info->BuildXMLForBatchUpdate(builder);
}

HRESULT EdListAttachmentContext::BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const {
  if (m_info == nullptr) return E_FAIL;
  return m_info->BuildXMLForBatchUnattach(builder);
}

bool EdListAttachmentContext::CurrentUserHasViewPermission() const {
  // The buckets are built anew from the info at each call, so the answer does not depend on the
  // stored m_accessRoles. The second argument tells modifying (true) from viewing (false).
  return m_info != nullptr && CurrentUserShares(DocManPermissionBuckets(*m_info), false);
}

bool EdListAttachmentContext::CurrentUserHasModifyPermission() const {
  return m_info != nullptr && CurrentUserShares(DocManPermissionBuckets(*m_info), true);
}

bool EdListAttachmentContext::SaveLocalAttachment(const Util::TString& sourcePath, Util::TString& storedName,
                                                  unsigned char move) const {
  return m_info != nullptr && m_info->SaveLocalAttachment(sourcePath, storedName, move);
}

bool EdListAttachmentContext::GetListFromLocalStorage(std::vector<AttachmentRecord*>& records) const {
  return m_info != nullptr && m_info->GetListFromLocalStorage(records);
}

bool EdListAttachmentContext::MoveLocalAttachmentsForDeletedObject() const {
  return m_info != nullptr && m_info->MoveLocalAttachmentsForDeletedObject();
}

bool EdListAttachmentContext::DeleteLocalAttachmentsForDeletedObject() const {
  return m_info != nullptr && m_info->DeleteLocalAttachmentsForDeletedObject();
}

void EdListAttachmentContext::GetLocalStoragePath(Util::TString& path) const {
  // With a null info the caller's path is left as it was, not emptied.
  if (m_info != nullptr) m_info->GetLocalStoragePath(kLocalStoragePathLive, path);
}

DocManUtil::ContextInfoForDBTag EdListAttachmentContext::GetContextInfoForDB() const {
  DocManUtil::ContextInfoForDBTag key;
  if (m_info != nullptr) m_info->GetContextInfoForDB(key);
  // The text is set after the info has filled the key, so the summary text replaces whatever the
  // info may have put there.
  key.text = GetSummaryText();
  return key;
}

ContextEdListInfo* EdListAttachmentContext::GetEdListElementInfo() const {
  // The context keeps ownership; the pointer is good only until the context is destroyed or
  // assigned to.
  return m_info;
}

HRESULT EdListAttachmentContext::ReflectKXMerge(const CAbstractEdListElement& /*element*/, bool /*flag*/) {
  // While cloud updates are disabled, a merge is only noted in the shared flag. The element and
  // the flag argument play no part, and the result is always S_OK.
  if (!s_isCloudUpdateEnabled) s_isCloudUpdateNeeded = true;
  return S_OK;
}
