// DocManReconcileEdListMergeMap: where the elements merged away from the
// host's lists ended up.  Built once per reconciliation pass from the
// company file's merge history, it maps the record number of every
// merged-away item, account and name to the record number of the element
// at the end of its merge chain (A into B, then B into C: both A and B go
// to C), so that an online record of a merged-away element can be
// re-attached to the element that survived.
//
// The host's history holds no loop; should a damaged one hold one, each
// walk visits every element of the chain at most once and ends at the last
// element before the chain returns to one it has passed.
#pragma once

#include <map>
#include <unordered_map>

#include "host/hostlistslib.h"

class AttachmentReconcileKorvexRow;
class AttachmentReconcileRow;

class DocManReconcileEdListMergeMap {
 public:
  // Reads the merge history.  When it cannot be read the maps stay empty
  // and every lookup answers 0 (the host has logged why).
  DocManReconcileEdListMergeMap();
  virtual ~DocManReconcileEdListMergeMap();

  // The final record number of a merged-away element; 0 for an element
  // that was never merged away.
  ListElementIDType FindMergedItem(ListElementIDType recnum) const;
  ListElementIDType FindMergedAccount(ListElementIDType recnum) const;
  ListElementIDType FindMergedName(ListElementIDType recnum) const;

  // A new row (the caller's) of the element that finally received the
  // element of `row`, loaded from the company file; null for a row that is
  // no item, account or name, whose key does not start with the element's
  // exportable id in hexadecimal, or whose element was not merged away.
  AttachmentReconcileKorvexRow* GetMergedToReconcileRow(const AttachmentReconcileRow* row) const;

 private:
  typedef std::unordered_map<ListElementIDType, ListElementIDType> MergeMap;
  // The merges of one list as read: merged-away element to the element it
  // was merged into, the first merge of an element counting.
  typedef std::map<ListElementIDType, ListElementIDType> RawMerges;

  void BuildMergeMaps();
  static void ResolveMergeChains(const RawMerges& merges, MergeMap& out);
  // The end of the chain from `absorbed`, which `merges` holds.
  static ListElementIDType FindFinalMergeTarget(const RawMerges& merges, ListElementIDType absorbed);
  static ListElementIDType Find(const MergeMap& map, ListElementIDType recnum);

  MergeMap m_items;
  MergeMap m_accounts;
  MergeMap m_names;
};
