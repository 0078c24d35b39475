// AttachmentReconcileKorvexListRow: what the item, account and name rows of
// the reconciliation share.  Each embeds one host element of its list,
// built with record number 0, and is reloaded for every element the record
// set walks; its key is the element's list ident.
#pragma once

#include <utility>

#include "host/elementcorelib.h"
#include "host/hostlistslib.h"
#include "maintenance/attachmentreconcilekorvexrow.h"

class ContextEdListInfo;

// A record number of a list and the list ident of its element.
typedef std::pair<ListElementIDType, Util::TString> RecnumAndIdent;

class AttachmentReconcileKorvexListRow : public AttachmentReconcileKorvexRow {
 public:
  ~AttachmentReconcileKorvexListRow() override;

  // A list context with the element's info; null when the element is not
  // valid (none, or deleted) or one the host hides from its lists.
  AttachmentContext* CreateContext() const override;
  // Sets the element's flag in the company file when it differs: 0, or
  // E_FAIL when the write fails.
  HRESULT SetHasAttachments(bool hasAttachments) override;

  // Loads the element of `recnum`; the key becomes its list ident and the
  // flag its has-attachments flag.  Returns the flag.
  virtual bool LoadFromRecnum(ListElementIDType recnum);
  // Loads the element of the pair's record number with the pair's ident as
  // the key, as the record set has read them.
  virtual void LoadFromRecnumAndKey(const RecnumAndIdent& entry);

 protected:
  explicit AttachmentReconcileKorvexListRow(int type);
  // The embedded element.
  virtual CAbstractEdListElement& Element() = 0;
  virtual const CAbstractEdListElement& Element() const = 0;
  // A new info (the caller's) of the embedded element.
  virtual ContextEdListInfo* MakeInfo() const = 0;
};

// The list row of one list: `TElement` is the host element (CItem, CAccnt,
// CName), `TInfo` the info made of it, `kType` the row type.
template <class TElement, class TInfo, int kType>
class AttachmentReconcileKorvexListRowOf : public AttachmentReconcileKorvexListRow {
 public:
  // No element yet (record number 0, built from a record number): load one.
  AttachmentReconcileKorvexListRowOf() : AttachmentReconcileKorvexListRow(kType), m_element(0, kFromRecNum) {}

 protected:
  CAbstractEdListElement& Element() override { return m_element; }
  const CAbstractEdListElement& Element() const override { return m_element; }
  ContextEdListInfo* MakeInfo() const override { return new TInfo(m_element); }

 private:
  static constexpr FeatureType kFromRecNum = 1;
  TElement m_element;
};
