// ElementCoreLib: the host's list elements as objects: a name, an item or an
// account of the open company file, taken by its record number, and the
// host's list objects they belong to.
//
// An element reads its data from the company file when its record number is
// set and keeps them, so that an element made before a merge or a deletion
// still describes what it was.  UI thread only.
#pragma once

#include <cstdint>

#include "host/hostlistslib.h"
#include "host/platform.h"
#include "host/utilitieslib.h"

// How an element is built; 1 builds it from a record number of its list.
typedef std::int32_t FeatureType;

// One of the host's lists: its list type and the number of views its
// elements may have (an element's view is below it).
class CEdList {
 public:
  CEdList(KxEnumerations::EdListTypeType listType, short viewLimit) : m_listType(listType), m_viewLimit(viewLimit) {}

  KxEnumerations::EdListTypeType GetListType() const { return m_listType; }
  short GetViewLimit() const { return m_viewLimit; }

  // The host's list object of `listType` (1 accounts, 2 names, 3 items);
  // null for any other list.  Names have the views 1 to 4 (their name type
  // plus one), items and accounts only the view 0.
  static const CEdList* ForList(KxEnumerations::EdListTypeType listType);

 private:
  KxEnumerations::EdListTypeType m_listType;
  short m_viewLimit;
};

class CAbstractEdListElement {
 public:
  // Buffer sizes, in characters with the terminating zero, of the texts
  // below.
  enum { kQualifiedNameSize = 210, kListIdentSize = 37 };

  virtual ~CAbstractEdListElement();

  // True when the record number names an element of the list that was not
  // deleted when the element was read.
  bool IsLegalRecNum() const;
  // The opposite: no element, or a deleted one.
  virtual bool IsNotValid() const { return !IsLegalRecNum(); }
  // True for an element the host keeps for its own use and shows in none of
  // its lists; documents are never attached to one.  The stand-in's lists
  // hold no such element.
  virtual bool IsHiddenFromLists() const { return false; }
  ListElementIDType GetRecNum() const { return m_recnum; }
  // Reads the element of `recnum` (0: no element).
  void SetRecNum(ListElementIDType recnum);

  // Copies the qualified name (the names from the top down, joined by ":")
  // into `buffer` of kQualifiedNameSize characters, cut to fit; the empty
  // text when there is no element.  Returns `buffer`.
  char* GetQualifiedName(char* buffer) const;
  // Copies the element's list ident ("%lX-%ld" of the record number with
  // bit 31 set and its time stamp) into `buffer` of kListIdentSize
  // characters.  Without an element the text is empty and `status` failed.
  char* GenerateListIdent(Util::Status& status, char* buffer) const;
  // The list the element belongs to.
  const CEdList* GetEdListPtr() const { return CEdList::ForList(m_list); }
  // The element's view in its list (0 when there is no element).
  virtual short GetView() const;

  // The element's has-attachments flag.
  bool GetHasAttachments() const;
  // Sets the flag in the company file (under the host's record lock) and in
  // this object.  Fails without an element or when the write fails.
  Util::Status LockAndChangeAttachmentStatus(bool hasAttachments);

  // The record number of the element of `list` whose exportable id (its
  // record number with bit 31 set, the first part of its list ident) is
  // `exportableId`.  With `inUseOnly` false a deleted or merged-away element
  // counts too.  Fails with kBadArgument for a null list or an id without
  // bit 31, kNotFound when the list holds no such element (or, with
  // `inUseOnly`, only a deleted one); `recnum` is then 0.
  static Util::Status ExportableIDToRecNum(const EdListTag* list, std::uint32_t exportableId, ListElementIDType& recnum,
                                           bool inUseOnly);

 protected:
  CAbstractEdListElement(KxEnumerations::EdListTypeType list, ListElementIDType recnum, FeatureType feature);
  // The element's type (name, item or account type) or `none`.
  std::int32_t TypeOr(std::int32_t none) const { return m_found ? m_data.type : none; }

 private:
  KxEnumerations::EdListTypeType m_list;
  ListElementIDType m_recnum = 0;
  bool m_found = false;
  HostLists::ElementData m_data;
};

// A name: customer, vendor, employee or other.
class CName : public CAbstractEdListElement {
 public:
  explicit CName(FeatureType feature) : CName(0, feature) {}
  CName(ListElementIDType recnum, FeatureType feature)
      : CAbstractEdListElement(KxEnumerations::kEdListName, recnum, feature) {}
  // The name type; 255 without an element.
  KxEnumerations::NameTypeType GetType() const { return TypeOr(KxEnumerations::kNameNoType); }
  // The name type plus one; 0 without an element.
  short GetView() const override;
};

class CItem : public CAbstractEdListElement {
 public:
  explicit CItem(FeatureType feature) : CItem(0, feature) {}
  CItem(ListElementIDType recnum, FeatureType feature)
      : CAbstractEdListElement(KxEnumerations::kEdListItem, recnum, feature) {}
  // The item type; 32767 without an element.
  virtual KxEnumerations::ItemTypeType GetItemType() const { return TypeOr(KxEnumerations::kItemNoType); }
  KxEnumerations::ItemTypeType GetType() const { return GetItemType(); }
};

class CAccnt : public CAbstractEdListElement {
 public:
  explicit CAccnt(FeatureType feature) : CAccnt(0, feature) {}
  CAccnt(ListElementIDType recnum, FeatureType feature)
      : CAbstractEdListElement(KxEnumerations::kEdListAccount, recnum, feature) {}
  // The account type; 32767 without an element.
  KxEnumerations::AccntTypeType GetType() const { return TypeOr(KxEnumerations::kAccntNoType); }
};
