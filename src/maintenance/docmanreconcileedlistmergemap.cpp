/*
 * Turns an online row of a merged-away list element into a company-file row of the element that
 * took its place. The constructor does all the history reading, and the lookups afterwards only
 * consult the finished maps. History rows are first sorted by list kind into raw maps, and each
 * chain is then followed to its end before it is stored for lookup.
 */
#include "maintenance/docmanreconcileedlistmergemap.h"

#include <cstddef>
#include <memory>
#include <unordered_set>

#include "host/elementcorelib.h"
#include "host/hosttoolslib.h"
#include "maintenance/attachmentreconcilekorvexaccountrow.h"
#include "maintenance/attachmentreconcilekorvexitemrow.h"
#include "maintenance/attachmentreconcilekorvexnamerow.h"

namespace {

constexpr std::int32_t kAbsorbedElementId = 0x43001F;
constexpr std::int32_t kMergedElementId = 0x430398;
constexpr std::int32_t kListType = 0x43037D;

// List kinds of the merge history.
constexpr int kHistoryAccounts = 1;
constexpr int kHistoryNames = 2;
constexpr int kHistoryItems = 3;

// The exportable id at the start of a key: its hexadecimal digits up to the
// first other character, as a 32-bit number; 0 when the key starts with no
// digit or holds more than 32 bits of them.
std::uint32_t LeadingExportableId(const Util::TString& key) {
  std::uint32_t value = 0;
  int digits = 0;
  for (const char* p = key.c_str(); *p != 0; ++p, ++digits) {
    int digit = -1;
    if (*p >= '0' && *p <= '9') digit = *p - '0';
    if (*p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
    if (*p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
    // Stops at the first character that is no hexadecimal digit: "1A-7" gives 1 * 16 + 10 = 26.
    if (digit < 0) break;
    // Above this limit another digit would push bits out of the 32. Leading zeros do no harm, so
    // "000000001A" still reads as 26, while "123456789" is refused.
    if (value > 0x0FFFFFFFu) return 0;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return digits == 0 ? 0 : value;
}

}  // namespace

DocManReconcileEdListMergeMap::DocManReconcileEdListMergeMap() {
  BuildMergeMaps();
}

DocManReconcileEdListMergeMap::~DocManReconcileEdListMergeMap() = default;

void DocManReconcileEdListMergeMap::BuildMergeMaps() {
  m_items.clear();
  m_accounts.clear();
  m_names.clear();
  DQEWrapper query;
  // The order of these calls fixes the column numbers read below: 0 the merged-away element, 1 its
  // target, 2 the list kind.
  query.SetSelect(kAbsorbedElementId);
  query.SetSelect(kMergedElementId);
  query.SetSelect(kListType);
  if (query.DoQuery().Failed()) return;
  RawMerges items, accounts, names;
  for (DQE::IDBResultSetRow* row = query.First(); row != nullptr; row = query.Next()) {
    RawMerges* merges = nullptr;
    switch (query.GetShort(row, 2)) {
      case kHistoryAccounts:
        merges = &accounts;
        break;
      case kHistoryNames:
        merges = &names;
        break;
      case kHistoryItems:
        merges = &items;
        break;
      default:
        // Goes on to the next history row; `merges` is still null here and must not reach the
        // emplace below.
        continue;
    }
    merges->emplace(query.GetListElementIDType(row, 0), query.GetListElementIDType(row, 1));
  }
  // Chains are resolved only after the last row is read, since a later row may carry the next link
  // of an earlier merge.
  ResolveMergeChains(items, m_items);
  ResolveMergeChains(accounts, m_accounts);
  ResolveMergeChains(names, m_names);
}

void DocManReconcileEdListMergeMap::ResolveMergeChains(const RawMerges& merges, MergeMap& out) {
  out.reserve(merges.size());
  for (const auto& merge : merges) out.emplace(merge.first, FindFinalMergeTarget(merges, merge.first));
}

ListElementIDType DocManReconcileEdListMergeMap::FindFinalMergeTarget(const RawMerges& merges,
                                                                      ListElementIDType absorbed) {
  std::unordered_set<ListElementIDType> passed{absorbed};
  // at() throws for a missing key, so the caller must pass an element that `merges` holds;
  // ResolveMergeChains passes only its keys.
  ListElementIDType target = merges.at(absorbed);
  // Follows the links until a target was not itself merged away. With 5 into 6 and 6 into 5, the
  // walk from 5 ends at 6 and the walk from 6 ends at 5.
  for (auto next = merges.find(target); next != merges.end(); next = merges.find(target)) {
    // A merge back into an element the chain has passed: the chain loops.
    if (!passed.insert(target).second || passed.count(next->second) != 0) break;
    target = next->second;
  }
  return target;
}

ListElementIDType DocManReconcileEdListMergeMap::Find(const MergeMap& map, ListElementIDType recnum) {
  auto it = map.find(recnum);
  // 0 can stand for "not merged away" because the callers treat it as no record number.
  return it == map.end() ? 0 : it->second;
}

ListElementIDType DocManReconcileEdListMergeMap::FindMergedItem(ListElementIDType recnum) const {
  return Find(m_items, recnum);
}

ListElementIDType DocManReconcileEdListMergeMap::FindMergedAccount(ListElementIDType recnum) const {
  return Find(m_accounts, recnum);
}

ListElementIDType DocManReconcileEdListMergeMap::FindMergedName(ListElementIDType recnum) const {
  return Find(m_names, recnum);
}

AttachmentReconcileKorvexRow* DocManReconcileEdListMergeMap::GetMergedToReconcileRow(
    const AttachmentReconcileRow* pRow) const {
  if (!KX_VERIFY(NULL != pRow)) return nullptr;
  KxEnumerations::EdListTypeType list = KxEnumerations::kEdListNone;
  const MergeMap* map = nullptr;
  switch (pRow->GetType()) {
    case AttachmentReconcileRow::kTypeItem:
      list = KxEnumerations::kEdListItem;
      map = &m_items;
      break;
    case AttachmentReconcileRow::kTypeAccount:
      list = KxEnumerations::kEdListAccount;
      map = &m_accounts;
      break;
    case AttachmentReconcileRow::kTypeName:
      list = KxEnumerations::kEdListName;
      map = &m_names;
      break;
    default:
      return nullptr;
  }
  const std::uint32_t exportableId = LeadingExportableId(pRow->GetKey());
  if (exportableId == 0) return nullptr;
  ListElementIDType recnum = 0;
  // The maps are keyed by record number while the online key carries an exportable id, so the id
  // has to be converted first.
  if (CAbstractEdListElement::ExportableIDToRecNum(EdListTag::ForList(list), exportableId, recnum, false).Failed() ||
      recnum == 0)
    return nullptr;
  const ListElementIDType survivor = Find(*map, recnum);
  if (survivor == 0) return nullptr;
  std::unique_ptr<AttachmentReconcileKorvexListRow> row;
  // The switch above has let only these three kinds through, so one of the tests matches and `row`
  // is set before it is loaded.
  if (list == KxEnumerations::kEdListItem) row = std::make_unique<AttachmentReconcileKorvexItemRow>();
  if (list == KxEnumerations::kEdListAccount) row = std::make_unique<AttachmentReconcileKorvexAccountRow>();
  if (list == KxEnumerations::kEdListName) row = std::make_unique<AttachmentReconcileKorvexNameRow>();
  row->LoadFromRecnum(survivor);
  // Until this point the unique_ptr would free the row if loading threw; from here the caller has
  // to delete it.
  return row.release();
}
