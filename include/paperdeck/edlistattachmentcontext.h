// EdListAttachmentContext: the documents attached to a name, an item or an
// account.  It owns the element's info and holds the access roles of the
// element's list and view.
#pragma once

#include "paperdeck/attachmentcontext.h"
#include "paperdeck/contextedlistinfo.h"

class CAbstractEdListElement;

class EdListAttachmentContext : public AttachmentContext {
 public:
  // Takes `info` (may be null); the access roles are those of its list.
  explicit EdListAttachmentContext(ContextEdListInfo* info);
  // Takes `info` and the given access roles.
  EdListAttachmentContext(ContextEdListInfo* info, const Util::TString& accessRoles);
  // A copy holds a copy of the other's info, so each deletes its own.
  EdListAttachmentContext(const EdListAttachmentContext& other);
  EdListAttachmentContext& operator=(const EdListAttachmentContext& other);
  // Deletes the info.
  ~EdListAttachmentContext() override;

  // The info's title; empty without an info.
  Util::TString GetTitle() const override;
  // The element's qualified name; empty without an info.
  Util::TString GetSummaryText() const override;
  HRESULT BuildXMLForPersistence(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForUnattach(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForLookup(DocManXmlBuilder& builder, bool excludeTransactionDocuments) const override;
  // True when the infos or the access roles differ; unchanged when either
  // context has no info.
  bool ContextDataChanged(const AttachmentContext& old) const override;
  // Writes the access-roles column, then the info's (E_FAIL without one).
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

  // True when the qualified names or the access roles differ.
  virtual bool ContextInheritedDataChanged(const AttachmentContext& old) const;
  virtual ContextEdListInfo* GetEdListElementInfo() const;
  // The host merged `element` away: online records are brought in line by
  // the reconciliation after a merge, so this only notes, while updates
  // are off, that an update is needed.  Returns 0.
  virtual HRESULT ReflectKXMerge(const CAbstractEdListElement& element, bool flag);

 private:
  ContextEdListInfo* m_info;
  Util::TString m_accessRoles;
};
