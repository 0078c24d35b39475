// ContextNameInfo: the identity of a name (customer, vendor, employee or
// other name) and its name type.
#pragma once

#include "paperdeck/contextedlistinfo.h"

class CName;

class ContextNameInfo : public ContextEdListInfo {
 public:
  // List type 2, name type 255 (none), view 0.
  ContextNameInfo();
  explicit ContextNameInfo(const CName& name);
  // From fields 19 (id), 20 (qualified name) and 18 (name type).
  explicit ContextNameInfo(const DocManFieldMap& map);
  ContextNameInfo(const ContextNameInfo& other) = default;
  ContextNameInfo& operator=(const ContextNameInfo& other) = default;
  ~ContextNameInfo() override;

  // The view becomes the name type plus one; an empty field 18 gives name
  // type 255 and view 256.
  void PopulateFromFieldMap(const DocManFieldMap& map) override;
  HRESULT BuildXMLForPersistence(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForUnattach(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForLookup(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForBatchUpdate(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const override;
  // <base>List/Name/<id>/.
  void GetLocalStoragePath(LocalStoragePathType type, Util::TString& path) const override;
  // Kind 1, the name type, the record number of the id.
  void GetContextInfoForDB(DocManUtil::ContextInfoForDBTag& key) const override;
  // The base comparison, then, for another name, whether the name types
  // differ.  A `old` that is no name is reported and counts as unchanged.
  bool ContextDataChanged(const ContextEdListInfo& old) const override;
  // Entry (name type) of the host's string table 1300.
  Util::TString GetTitle() const override;

  using ContextEdListInfo::PopulateFromElement;
  virtual void PopulateFromElement(const CName& name);
  // Stores the id, the name type and the qualified name; the view becomes
  // the name type plus one.
  virtual void PopulateFromValues(const Util::TString& id, const KxEnumerations::NameTypeType& type,
                                  const Util::TString& qualifiedName);
  virtual const KxEnumerations::NameTypeType& GetNameType() const;
  virtual void SetNameType(const KxEnumerations::NameTypeType& type);

 private:
  KxEnumerations::NameTypeType m_nameType = KxEnumerations::kNameNoType;
};
