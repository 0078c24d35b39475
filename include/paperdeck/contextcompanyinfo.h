// ContextCompanyInfo: the identity of the company file as an object that
// documents are attached to: its company name.
#pragma once

#include "paperdeck/contextinfo.h"

class PrefsTag;

class ContextCompanyInfo : public ContextInfo {
 public:
  // An empty company name.
  ContextCompanyInfo();
  // The company name of the preferences `handle` (PrefGetPrefHandle()).
  explicit ContextCompanyInfo(PrefsTag* const& handle);
  ContextCompanyInfo(const ContextCompanyInfo& other) = default;
  ContextCompanyInfo& operator=(const ContextCompanyInfo& other) = default;
  ~ContextCompanyInfo() override;

  HRESULT BuildXMLForPersistence(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForUnattach(DocManXmlBuilder& builder) const override;
  // Every record of the company: x_kind "1" and a non-empty x_id, whatever
  // the company name.
  HRESULT BuildXMLForLookup(DocManXmlBuilder& builder) const override;
  // The company's records are never re-stamped: E_FAIL.
  HRESULT BuildXMLForBatchUpdate(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const override;
  // <base>Company/.
  void GetLocalStoragePath(LocalStoragePathType type, Util::TString& path) const override;
  // Kind 4, type -1, ident 0.
  void GetContextInfoForDB(DocManUtil::ContextInfoForDBTag& key) const override;

  virtual void PopulateFromElement(PrefsTag* const& handle);
  virtual const Util::TString& GetCompanyName() const;
  virtual void SetCompanyName(const Util::TString& name);

 private:
  Util::TString m_companyName;
};
