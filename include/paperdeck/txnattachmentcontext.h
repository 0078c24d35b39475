// TxnAttachmentContext: the documents attached to a transaction.  It joins
// the transaction's identity, the identity of the name the transaction is
// for, and the access roles of the transaction's kind.
#pragma once

#include "paperdeck/attachmentcontext.h"
#include "paperdeck/contextnameinfo.h"
#include "paperdeck/contexttxninfo.h"

class CTransaction;
class TransTag;

class TxnAttachmentContext : public AttachmentContext {
 public:
  explicit TxnAttachmentContext(const TransTag& transaction);
  // The transaction the host's transaction editor handle points at.
  explicit TxnAttachmentContext(const CTransaction& transaction);
  TxnAttachmentContext(const Util::TString& transactionId, const TViewType& view, const Util::TString& number,
                       const DateType32& date, const Util::TString& nameId,
                       const KxEnumerations::NameTypeType& nameType, const Util::TString& qualifiedName);
  // From an online record's fields (its access roles from field 34).
  explicit TxnAttachmentContext(const DocManFieldMap& map);
  TxnAttachmentContext(const TxnAttachmentContext& other) = default;
  TxnAttachmentContext& operator=(const TxnAttachmentContext& other) = default;
  ~TxnAttachmentContext() override;

  // Entry (view type) of the host's string table 4300.
  Util::TString GetTitle() const override;
  // The title, " " and the number, " for " and the name, " on " and the
  // date, each part only when it is there; empty without a title.
  Util::TString GetSummaryText() const override;
  HRESULT BuildXMLForPersistence(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForUnattach(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForLookup(DocManXmlBuilder& builder, bool excludeTransactionDocuments) const override;
  // True when the transaction, its name or the access roles differ.
  bool ContextDataChanged(const AttachmentContext& old) const override;
  HRESULT BuildXMLForBatchUpdate(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const override;
  bool CurrentUserHasViewPermission() const override;
  bool CurrentUserHasModifyPermission() const override;
  bool SaveLocalAttachment(const Util::TString& sourcePath, Util::TString& storedName,
                           unsigned char move) const override;
  bool GetListFromLocalStorage(std::vector<AttachmentRecord*>& records) const override;
  bool MoveLocalAttachmentsForDeletedObject() const override;
  bool DeleteLocalAttachmentsForDeletedObject() const override;
  void GetLocalStoragePath(Util::TString& path) const override;
  DocManUtil::ContextInfoForDBTag GetContextInfoForDB() const override;

  virtual void PopulateFromTransaction(const TransTag& transaction);
  virtual void PopulateFromFieldMap(const DocManFieldMap& map);
  virtual void PopulateFromValues(const Util::TString& transactionId, const TViewType& view,
                                  const Util::TString& number, const DateType32& date, const Util::TString& nameId,
                                  const KxEnumerations::NameTypeType& nameType, const Util::TString& qualifiedName);
  virtual ContextTxnInfo& GetTxnInfo();
  virtual ContextNameInfo& GetNameInfo();

 private:
  TxnAttachmentContext();

  ContextTxnInfo m_txnInfo;
  ContextNameInfo m_nameInfo;
  Util::TString m_accessRoles;
};
