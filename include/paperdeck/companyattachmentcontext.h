// CompanyAttachmentContext: the documents attached to the company file as a
// whole.  It owns the company's info, holds the access roles of company
// documents, and keeps the company preference that says whether the
// company file has documents of its own.
#pragma once

#include "paperdeck/attachmentcontext.h"
#include "paperdeck/contextcompanyinfo.h"

class CompanyAttachmentContext : public AttachmentContext {
 public:
  // Takes `info` (may be null); the access roles are "CD".
  explicit CompanyAttachmentContext(ContextCompanyInfo* info);
  CompanyAttachmentContext(ContextCompanyInfo* info, const Util::TString& accessRoles);
  CompanyAttachmentContext(const CompanyAttachmentContext&) = delete;
  CompanyAttachmentContext& operator=(const CompanyAttachmentContext&) = delete;
  // Deletes the info.
  ~CompanyAttachmentContext() override;

  // "Company File".
  Util::TString GetTitle() const override;
  // "Company", and ": " and the company name when the context has an info.
  Util::TString GetSummaryText() const override;
  HRESULT BuildXMLForPersistence(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForUnattach(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForLookup(DocManXmlBuilder& builder, bool excludeTransactionDocuments) const override;
  // Always false.
  bool ContextDataChanged(const AttachmentContext& old) const override;
  // Always E_FAIL: company documents are never re-stamped.
  HRESULT BuildXMLForBatchUpdate(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const override;
  bool CurrentUserHasViewPermission() const override;
  // The company's object rights hold no modify right: always false.
  bool CurrentUserHasModifyPermission() const override;
  bool SaveLocalAttachment(const Util::TString& sourcePath, Util::TString& storedName,
                           unsigned char move) const override;
  bool GetListFromLocalStorage(std::vector<AttachmentRecord*>& records) const override;
  bool MoveLocalAttachmentsForDeletedObject() const override;
  bool DeleteLocalAttachmentsForDeletedObject() const override;
  void GetLocalStoragePath(Util::TString& path) const override;
  DocManUtil::ContextInfoForDBTag GetContextInfoForDB() const override;

  virtual ContextCompanyInfo* GetCompanyInfo() const;

  // The company preference "DocManCompanyAttachmentsExist" ("true" or
  // "false").  A company file that has never stored it stores "false" and
  // answers false (the status is that write's); any other failed read
  // answers false with the read's status.
  static Util::Status GetHasAttachmentsStateFromPrefs(unsigned char& exists);
  static Util::Status SetHasAttachmentsStateInPrefs(unsigned char exists);

 private:
  ContextCompanyInfo* m_info;
  Util::TString m_accessRoles;
};
