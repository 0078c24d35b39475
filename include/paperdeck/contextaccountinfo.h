// ContextAccountInfo: the identity of an account and its account type.
#pragma once

#include "paperdeck/contextedlistinfo.h"

class CAccnt;

class ContextAccountInfo : public ContextEdListInfo {
 public:
  // List type 1, account type 32767 (none), view 0.
  ContextAccountInfo();
  explicit ContextAccountInfo(const CAccnt& account);
  // From fields 21 (id), 22 (qualified name) and 28 (account type).
  explicit ContextAccountInfo(const DocManFieldMap& map);
  ContextAccountInfo(const ContextAccountInfo& other) = default;
  ContextAccountInfo& operator=(const ContextAccountInfo& other) = default;
  ~ContextAccountInfo() override;

  // An empty field 28 gives account type 32767; the view is 0.
  void PopulateFromFieldMap(const DocManFieldMap& map) override;
  HRESULT BuildXMLForPersistence(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForUnattach(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForLookup(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForBatchUpdate(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const override;
  // <base>List/Account/<id>/.
  void GetLocalStoragePath(LocalStoragePathType type, Util::TString& path) const override;
  // Kind 2, the account type, the record number of the id.
  void GetContextInfoForDB(DocManUtil::ContextInfoForDBTag& key) const override;
  // The base comparison, then, for another account, whether the account
  // types differ.  A `old` that is no account is reported and counts as
  // unchanged.
  bool ContextDataChanged(const ContextEdListInfo& old) const override;
  // "Account".
  Util::TString GetTitle() const override;

  using ContextEdListInfo::PopulateFromElement;
  virtual void PopulateFromElement(const CAccnt& account);
  virtual const KxEnumerations::AccntTypeType& GetAccountType() const;
  virtual void SetAccountType(const KxEnumerations::AccntTypeType& type);

 private:
  KxEnumerations::AccntTypeType m_accountType = KxEnumerations::kAccntNoType;
};
