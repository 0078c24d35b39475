// ContextItemInfo: the identity of an item and its item type.
#pragma once

#include "paperdeck/contextedlistinfo.h"

class CItem;

class ContextItemInfo : public ContextEdListInfo {
 public:
  // List type 3, item type 32767 (none), view 0.
  ContextItemInfo();
  explicit ContextItemInfo(const CItem& item);
  // From fields 26 (id), 27 (qualified name) and 24 (item type).
  explicit ContextItemInfo(const DocManFieldMap& map);
  ContextItemInfo(const ContextItemInfo& other) = default;
  ContextItemInfo& operator=(const ContextItemInfo& other) = default;
  ~ContextItemInfo() override;

  // An empty field 24 gives item type 32767; the view is 0.
  void PopulateFromFieldMap(const DocManFieldMap& map) override;
  HRESULT BuildXMLForPersistence(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForUnattach(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForLookup(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForBatchUpdate(DocManXmlBuilder& builder) const override;
  HRESULT BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const override;
  // <base>List/Item/<id>/.
  void GetLocalStoragePath(LocalStoragePathType type, Util::TString& path) const override;
  // Kind 3, the item type, the record number of the id.
  void GetContextInfoForDB(DocManUtil::ContextInfoForDBTag& key) const override;
  // The base comparison, then, for another item, whether the item types
  // differ.  A `old` that is no item is reported and counts as unchanged.
  bool ContextDataChanged(const ContextEdListInfo& old) const override;
  // "Item".
  Util::TString GetTitle() const override;

  using ContextEdListInfo::PopulateFromElement;
  virtual void PopulateFromElement(const CItem& item);
  virtual const KxEnumerations::ItemTypeType& GetItemType() const;
  virtual void SetItemType(const KxEnumerations::ItemTypeType& type);

 private:
  KxEnumerations::ItemTypeType m_itemType = KxEnumerations::kItemNoType;
};
