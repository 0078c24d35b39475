/*
 * Ties attachments to one transaction by holding a transaction info, the info of the name on it
 * and the access roles text. The constructors fill all three through one of the Populate methods,
 * from a transaction, from single values or from the fields of an online record. XML for saving
 * and unattaching is built from the transaction first and then the name, while lookup, permissions
 * and local storage use the transaction alone. The roles are stored when the context is filled and
 * are not worked out again later.
 */
#include "paperdeck/txnattachmentcontext.h"

#include "attachments/contextpermissions.h"
#include "host/hostmainmodule.h"
#include "host/hosttoolslib.h"
#include "host/hosttxnlib.h"
#include "host/txncorelib.h"
#include "online/docmanconstants.h"
#include "online/docmanpermissionbuckets.h"
#include "online/docmanxmlbuilder.h"

namespace {

constexpr short kTransactionViewTitles = 4300;

}  // namespace

TxnAttachmentContext::TxnAttachmentContext() = default;

TxnAttachmentContext::TxnAttachmentContext(const TransTag& transaction) {
  PopulateFromTransaction(transaction);
}

TxnAttachmentContext::TxnAttachmentContext(const CTransaction& transaction) {
  // A transaction without an edit handle leaves the context as the default constructor would.
  if (TransTag* edited = transaction.GetTEditHandle()) PopulateFromTransaction(*edited);
}

TxnAttachmentContext::TxnAttachmentContext(const Util::TString& transactionId, const TViewType& view,
                                           const Util::TString& number, const DateType32& date,
                                           const Util::TString& nameId, const KxEnumerations::NameTypeType& nameType,
                                           const Util::TString& qualifiedName) {
  PopulateFromValues(transactionId, view, number, date, nameId, nameType, qualifiedName);
}

TxnAttachmentContext::TxnAttachmentContext(const DocManFieldMap& map) {
  PopulateFromFieldMap(map);
}

TxnAttachmentContext::~TxnAttachmentContext() = default;

void TxnAttachmentContext::PopulateFromTransaction(const TransTag& transaction) {
  m_txnInfo.PopulateFromTransaction(transaction);
  // The roles are worked out from m_txnInfo, so it must be filled first; the other way round they
  // would describe the previous content.
  m_accessRoles = DocManPermissionBuckets::GetTxnAccessRoles(m_txnInfo);
  m_nameInfo.PopulateFromElement(transaction.SrcTarget()->GetName());
}

void TxnAttachmentContext::PopulateFromFieldMap(const DocManFieldMap& map) {
  m_txnInfo.PopulateFromFieldMap(map);
  // Here the roles are read from the record's field and not worked out, so the context shows what
  // was saved with the document. Comparing it with a context filled from the transaction can then
  // reveal that the roles have changed.
  m_accessRoles = ValueForField(34, map);
  m_nameInfo.PopulateFromFieldMap(map);
}

void TxnAttachmentContext::PopulateFromValues(const Util::TString& transactionId, const TViewType& view,
                                              const Util::TString& number, const DateType32& date,
                                              const Util::TString& nameId, const KxEnumerations::NameTypeType& nameType,
                                              const Util::TString& qualifiedName) {
  m_txnInfo.PopulateFromValues(transactionId, view, number, date);
  // As with a transaction, the roles come from m_txnInfo and have to follow its filling.
  m_accessRoles = DocManPermissionBuckets::GetTxnAccessRoles(m_txnInfo);
  m_nameInfo.PopulateFromValues(nameId, nameType, qualifiedName);
}

ContextTxnInfo& TxnAttachmentContext::GetTxnInfo() {
  // The reference allows changes, but a change made through it does not update m_accessRoles; the
  // Populate methods do.
  return m_txnInfo;
}

ContextNameInfo& TxnAttachmentContext::GetNameInfo() {
  return m_nameInfo;
}

Util::TString TxnAttachmentContext::GetTitle() const {
  Util::TString title;
  // The view type itself is the index into the string table, so a new view type needs its own
  // entry there to have a title.
  title.LoadStringA(GetKXWinInstance(), kTransactionViewTitles, static_cast<short>(m_txnInfo.GetViewType()));
  return title;
}

Util::TString TxnAttachmentContext::GetSummaryText() const {
  Util::TString summary = GetTitle();
  // The title leads the text, so without one the summary stays empty even when a number, name or
  // date is known.
  if (summary.IsEmpty()) return summary;
  // Each part brings its own leading word and is left out when unknown. Title "Bill", number "17",
  // name "Customer:Job" and a zero date give "Bill 17 for Customer:Job"; without the number it is
  // "Bill for Customer:Job".
  if (!m_txnInfo.GetDocNumber().IsEmpty()) {
    summary += " ";
    summary += m_txnInfo.GetDocNumber();
  }
  if (!m_nameInfo.GetQualifiedName().IsEmpty()) {
    summary += " for ";
    summary += m_nameInfo.GetQualifiedName();
  }
  if (!m_txnInfo.GetDate().IsZero()) {
    summary += " on ";
    summary += DateToString(m_txnInfo.GetDate(), 2);
  }
  return summary;
}

HRESULT TxnAttachmentContext::BuildXMLForPersistence(DocManXmlBuilder& builder) const {
  HRESULT result = m_txnInfo.BuildXMLForPersistence(builder);
  // The name is added only after the transaction has succeeded, so the result is that of the first
  // step to fail. The roles are set in either case and do not affect the result.
  if (SUCCEEDED(result)) result = m_nameInfo.BuildXMLForPersistence(builder);
  builder.SetField(DocManConstants::Get().FieldAccessRoles, m_accessRoles);
  return result;
}

HRESULT TxnAttachmentContext::BuildXMLForUnattach(DocManXmlBuilder& builder) const {
  HRESULT result = m_txnInfo.BuildXMLForUnattach(builder);
  if (SUCCEEDED(result)) result = m_nameInfo.BuildXMLForUnattach(builder);
  return result;
}

HRESULT TxnAttachmentContext::BuildXMLForLookup(DocManXmlBuilder& builder, bool /*excludeTransactionDocuments*/) const {
  // The transaction identifies its documents by itself, so neither the name nor the flag for
  // leaving out transaction documents has a say here.
  return m_txnInfo.BuildXMLForLookup(builder);
}

bool TxnAttachmentContext::ContextDataChanged(const AttachmentContext& old) const {
  const TxnAttachmentContext* pOld = dynamic_cast<const TxnAttachmentContext*>(&old);
  // A context of another class cannot be compared and counts as unchanged.
  if (!KX_VERIFY(pOld)) return false;
  // One difference is enough, and the comparison stops at the first one found. The roles are
  // compared with case, so a change of case alone counts as a change.
  return m_txnInfo.ContextDataChanged(pOld->m_txnInfo) || m_nameInfo.ContextDataChanged(pOld->m_nameInfo) ||
         Util::CompareStrings(m_accessRoles, pOld->m_accessRoles, Util::kCaseSensitive) != 0;
}

HRESULT TxnAttachmentContext::BuildXMLForBatchUpdate(DocManXmlBuilder& builder) const {
  // The roles go in before the transaction's and the name's values, so the builder holds them even
  // when one of those steps fails.
  builder.AddBatchValue(DocManConstants::Get().IdAccessRoles, m_accessRoles);
  HRESULT result = m_txnInfo.BuildXMLForBatchUpdate(builder);
  if (SUCCEEDED(result)) result = m_nameInfo.BuildXMLForBatchUpdate(builder);
  return result;
}

HRESULT TxnAttachmentContext::BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const {
  HRESULT result = m_txnInfo.BuildXMLForBatchUnattach(builder);
  if (SUCCEEDED(result)) result = m_nameInfo.BuildXMLForBatchUnattach(builder);
  return result;
}

bool TxnAttachmentContext::CurrentUserHasViewPermission() const {
  // Permission is judged from buckets built from the transaction at the time of the call, not from
  // the stored roles text; the name is not consulted. The modify check below differs only in its
  // last argument.
  return CurrentUserShares(DocManPermissionBuckets(m_txnInfo), false);
}

bool TxnAttachmentContext::CurrentUserHasModifyPermission() const {
  return CurrentUserShares(DocManPermissionBuckets(m_txnInfo), true);
}

bool TxnAttachmentContext::SaveLocalAttachment(const Util::TString& sourcePath, Util::TString& storedName,
                                               unsigned char move) const {
  // The local storage calls go to the transaction info alone, so a document is filed under its
  // transaction and not under the name on it.
  return m_txnInfo.SaveLocalAttachment(sourcePath, storedName, move);
}

bool TxnAttachmentContext::GetListFromLocalStorage(std::vector<AttachmentRecord*>& records) const {
  return m_txnInfo.GetListFromLocalStorage(records);
}

bool TxnAttachmentContext::MoveLocalAttachmentsForDeletedObject() const {
  return m_txnInfo.MoveLocalAttachmentsForDeletedObject();
}

bool TxnAttachmentContext::DeleteLocalAttachmentsForDeletedObject() const {
  return m_txnInfo.DeleteLocalAttachmentsForDeletedObject();
}

void TxnAttachmentContext::GetLocalStoragePath(Util::TString& path) const {
  m_txnInfo.GetLocalStoragePath(kLocalStoragePathLive, path);
}

DocManUtil::ContextInfoForDBTag TxnAttachmentContext::GetContextInfoForDB() const {
  DocManUtil::ContextInfoForDBTag key;
  m_txnInfo.GetContextInfoForDB(key);
  // Set last, so that the summary, which also covers the name, stands in the key whatever the
  // transaction info may have put there.
  key.text = GetSummaryText();
  return key;
}
