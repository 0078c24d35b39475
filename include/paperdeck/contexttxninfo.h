// ContextTxnInfo: the identity of a transaction: its view type, its
// transaction id (the record number with bit 31 set and its master record's
// time stamp, "%lX-%ld"), its document number and its date.
#pragma once

#include <cstdint>

#include "host/hostlistslib.h"
#include "host/hosttypes.h"
#include "paperdeck/contextinfo.h"

class TransTag;

class ContextTxnInfo : public ContextInfo {
 public:
  // View type 0, empty id and number, the null date.
  ContextTxnInfo();
  ContextTxnInfo(const ContextTxnInfo& other) = default;
  ContextTxnInfo& operator=(const ContextTxnInfo& other) = default;
  ~ContextTxnInfo() override;

  // View type from field 14, id 15, number 16, date 17 (milliseconds since
  // 1970; empty gives the null date).
  void PopulateFromFieldMap(const DocManFieldMap& map) override;
  HRESULT BuildXMLForPersistence(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForUnattach(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForLookup(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForBatchUpdate(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const override;
  // <base>Txn/<transaction id>/.
  void GetLocalStoragePath(LocalStoragePathType type, Util::TString& path) const override;
  // Kind 5, the view type, the record number of the transaction id.
  void GetContextInfoForDB(DocManUtil::ContextInfoForDBTag& key) const override;

  // From the host's transaction: its master record's view, date, record
  // number and time stamp, and its source target's document number.
  virtual void PopulateFromTransaction(const TransTag& transaction);
  virtual void PopulateFromValues(const Util::TString& id, const TViewType& view, const Util::TString& number,
                                  const DateType32& date);
  // True when the view type, the id, the number or the date differ.
  virtual bool ContextDataChanged(const ContextTxnInfo& old) const;
  virtual const TViewType& GetViewType() const;
  virtual void SetViewType(const TViewType& view);
  virtual const Util::TString& GetID() const;
  virtual void SetID(const Util::TString& id);
  virtual const Util::TString& GetDocNumber() const;
  virtual void SetDocNumber(const Util::TString& number);
  virtual const DateType32& GetDate() const;
  virtual void SetDate(const DateType32& date);

  // The transaction id of record number `recnum` and time stamp
  // `timeStamp`: "8000002A-1000" for 42 and 1000.
  static void MakeTxnID(Util::TString& id, TransPtrType recnum, std::int32_t timeStamp);

 private:
  TViewType m_viewType = kTViewNone;
  Util::TString m_id;
  Util::TString m_docNumber;
  DateType32 m_date;
};
