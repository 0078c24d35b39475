// ContextEdListInfo: the identity of an element of one of the host's lists
// (a name, an item or an account): its list ident, its qualified name, the
// list it belongs to and its view in that list.  Abstract: the subclasses
// are the three lists.
#pragma once

#include "host/hostlistslib.h"
#include "paperdeck/contextinfo.h"

class CAbstractEdListElement;

class ContextEdListInfo : public ContextInfo {
 public:
  // Empty id and name, list type 0, view 0.
  ContextEdListInfo();
  ContextEdListInfo(const ContextEdListInfo& other) = default;
  ContextEdListInfo& operator=(const ContextEdListInfo& other) = default;
  ~ContextEdListInfo() override;

  // From the host's element: its qualified name, its list ident, its list's
  // type and its view (0 unless below its list's view limit).
  virtual void PopulateFromElement(const CAbstractEdListElement& element);
  // True when the qualified names or the ids differ.
  virtual bool ContextDataChanged(const ContextEdListInfo& old) const;
  // True when the qualified names differ.
  virtual bool ContextInheritedDataChanged(const ContextEdListInfo& old) const;
  virtual const Util::TString& GetID() const;
  virtual void SetID(const Util::TString& id);
  virtual const Util::TString& GetQualifiedName() const;
  virtual void SetQualifiedName(const Util::TString& name);
  // The kind of element as the host names it ("Customer", "Item", ...).
  virtual Util::TString GetTitle() const = 0;
  // Moves this element's locally attached files into `survivor`'s folder
  // and their rows to `survivor`, after this element was merged into it.
  virtual bool MoveLocalAttachmentsForMergedObject(const ContextEdListInfo& survivor) const;

  KxEnumerations::EdListTypeType GetListType() const { return m_listType; }
  short GetListView() const { return m_listView; }

 protected:
  // `base` + "List/" + `listFolder` + "/" + id + "/", or empty (logged) for
  // an id that is not an ident.
  void ListFolder(LocalStoragePathType type, const char* listFolder, Util::TString& path) const;
  // Kind `kind`, type `type` and the record number of the id.
  void ListKey(short kind, std::int32_t type, DocManUtil::ContextInfoForDBTag& key) const;

  Util::TString m_id;
  Util::TString m_qualifiedName;
  KxEnumerations::EdListTypeType m_listType = KxEnumerations::kEdListNone;
  short m_listView = 0;
};
