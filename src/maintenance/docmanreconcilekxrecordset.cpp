/*
 * Walks the objects of the company file that can carry documents as one sorted sequence of rows,
 * ready to be merged with the online records. The type of the current row is the state of the
 * walk: GetNext starts with the company row and drops to the next kind when one is exhausted. Each
 * list is read into a shared vector of record numbers and idents, sorted and handed out from
 * there, while the transactions come straight from a sorted query. One row object serves a whole
 * kind and is reloaded at each step. The walk only goes forward, and after its end GetNext keeps
 * returning null.
 */
#include "maintenance/docmanreconcilekxrecordset.h"

#include <algorithm>

#include "host/appcorelib.h"
#include "host/hostmainmodule.h"
#include "host/hosttoolslib.h"
#include "host/prefslib.h"
#include "maintenance/attachmentreconcilekorvexaccountrow.h"
#include "maintenance/attachmentreconcilekorvexcompanyrow.h"
#include "maintenance/attachmentreconcilekorvexitemrow.h"
#include "maintenance/attachmentreconcilekorvexnamerow.h"
#include "maintenance/attachmentreconcilekorvextransactionrow.h"

namespace {

using Util::Ops::kEventDocMan;
using Util::Ops::kLevelError;
using Util::Ops::kLevelInfo;

constexpr FeatureType kFromRecNum = 1;
constexpr std::int32_t kIsSourceBool = 0x20304;
constexpr int kOpEqual = 6;
constexpr int kSortAscending = 1;
constexpr short kWorkingTable = 2800;
constexpr short kWorkingText = 129;
constexpr int kWorkingFlags = 1;

// Returns the base type, so that the three lists fit the one function pointer that SetNextListRow
// takes.
template <class Row>
std::unique_ptr<AttachmentReconcileKorvexListRow> MakeRow() {
  return std::make_unique<Row>();
}

}  // namespace

// Prepares the counts but shows nothing yet: the working display appears only when GetNext hands
// out the company row.
DocManReconcileKXRecordSet::DocManReconcileKXRecordSet(bool showProgress)
    : m_current(std::make_unique<AttachmentReconcileKorvexRow>()),
      m_item(0, kFromRecNum),
      m_account(0, kFromRecNum),
      m_name(0, kFromRecNum) {
  EdListTag* items = EdListTag::ForList(KxEnumerations::kEdListItem);
  EdListTag* accounts = EdListTag::ForList(KxEnumerations::kEdListAccount);
  EdListTag* names = EdListTag::ForList(KxEnumerations::kEdListName);
  for (EdListTag* list : {items, accounts, names}) EdListRefreshList(list, 1);
  const std::int32_t largest = std::max({items->GetFileCount(), accounts->GetFileCount(), names->GetFileCount()});
  // One vector serves the three lists in turn, so it gets room for the largest. With 300 items,
  // 120 accounts and 900 names it holds 900 entries and need not grow later.
  m_entries.reserve(static_cast<std::size_t>(std::max(largest, 0)));
  // The 1 at the end stands for the company row.
  m_total = CDynamicPrefs::GetTotTrans() + names->GetTotUsed() + accounts->GetTotUsed() + items->GetTotUsed() + 1;
  if (showProgress && !IsServerMode()) {
    m_progressRequested = true;
    // 1000 rows give a step of 20. Fewer than 50 rows would give 0, which IncrementProgress could
    // not divide by, hence the minimum of 1.
    m_step = std::max(m_total / 50, 1);
  }
}

// Also ends a walk that was abandoned halfway, closing its display.
DocManReconcileKXRecordSet::~DocManReconcileKXRecordSet() {
  m_query.reset();
  m_current.reset();
  EndProgress();
}

AttachmentReconcileKorvexRow* DocManReconcileKXRecordSet::GetCurrentRow() {
  return m_current.get();
}

// An exhausted kind drops the current row and falls through to the next one within the same call.
// In a file without accounts, the call after the last item builds an empty account list, leaves it
// again and returns the first name.
AttachmentReconcileKorvexRow* DocManReconcileKXRecordSet::GetNext() {
  if (m_current == nullptr) return nullptr;
  switch (m_current->GetType()) {
    // The placeholder row made by the constructor, which marks a walk that has not begun.
    case AttachmentReconcileRow::kTypeNone:
      SetCompanyRow();
      if (m_progressRequested) {
        DoWorking(GetKXWinInstance(), m_total, kWorkingTable, kWorkingText, kWorkingFlags);
        Percent(1, false);
        // The company row is counted here, as it does not pass through IncrementProgress.
        m_counted = 1;
        m_progressShown = true;
      }
      return m_current.get();
    case AttachmentReconcileRow::kTypeCompany:
      m_current.reset();
      [[fallthrough]];
    case AttachmentReconcileRow::kTypeItem:
      if (SetNextItemRow()) return m_current.get();
      [[fallthrough]];
    case AttachmentReconcileRow::kTypeAccount:
      if (SetNextAccountRow()) return m_current.get();
      [[fallthrough]];
    case AttachmentReconcileRow::kTypeName:
      if (SetNextNameRow()) return m_current.get();
      [[fallthrough]];
    case AttachmentReconcileRow::kTypeTransaction:
      if (SetNextTransactionRow()) return m_current.get();
      m_current.reset();
      m_listRow = nullptr;
      m_txnRow = nullptr;
      EndProgress();
      return nullptr;
    default:
      KX_MESSAGE(kLevelError, kEventDocMan)("Unexpected KX row type encountered during DocMan Reconcile.");
      return m_current.get();
  }
}

void DocManReconcileKXRecordSet::SetCompanyRow() {
  m_listRow = nullptr;
  m_txnRow = nullptr;
  m_current = std::make_unique<AttachmentReconcileKorvexCompanyRow>();
}

bool DocManReconcileKXRecordSet::SetNextItemRow() {
  return SetNextListRow(AttachmentReconcileRow::kTypeItem, EdListTag::ForList(KxEnumerations::kEdListItem), m_item,
                        &MakeRow<AttachmentReconcileKorvexItemRow>, "items");
}

bool DocManReconcileKXRecordSet::SetNextAccountRow() {
  return SetNextListRow(AttachmentReconcileRow::kTypeAccount, EdListTag::ForList(KxEnumerations::kEdListAccount),
                        m_account, &MakeRow<AttachmentReconcileKorvexAccountRow>, "accounts");
}

bool DocManReconcileKXRecordSet::SetNextNameRow() {
  return SetNextListRow(AttachmentReconcileRow::kTypeName, EdListTag::ForList(KxEnumerations::kEdListName), m_name,
                        &MakeRow<AttachmentReconcileKorvexNameRow>, "names");
}

bool DocManReconcileKXRecordSet::SetNextListRow(int type, EdListTag* list, CAbstractEdListElement& reader,
                                                std::unique_ptr<AttachmentReconcileKorvexListRow> (*made)(),
                                                const char* what) {
  const std::int32_t fileCount = list->GetFileCount();
  // True on the first step of a list, when the current row is null or of another kind. Later steps
  // find their own row and go on from m_position.
  if (m_current == nullptr || m_current->GetType() != type || m_listRow == nullptr) {
    // The first step of the list: read the idents of its live elements once.
    m_handedOut = 0;
    std::unique_ptr<AttachmentReconcileKorvexListRow> row = made();
    m_listRow = row.get();
    m_txnRow = nullptr;
    m_current = std::move(row);
    m_entries.clear();
    for (std::int32_t recnum = 1; recnum <= fileCount; ++recnum) {
      // Record numbers start at 1 and keep a place for deleted elements, which get no row.
      if (list->GetItemHdr(recnum).GetDeleted()) continue;
      reader.SetRecNum(recnum);
      Util::Status status;
      char ident[CAbstractEdListElement::kListIdentSize] = {};
      m_entries.emplace_back(recnum, Util::TString(reader.GenerateListIdent(status, ident)));
    }
    // The order of the keys is the order in which rows pair: the same
    // comparison sorts here and compares in the merge join.
    std::sort(m_entries.begin(), m_entries.end(), [](const RecnumAndIdent& a, const RecnumAndIdent& b) {
      return AttachmentReconcileRow::CompareKeys(a.second, b.second) < 0;
    });
    m_position = 0;
  }
  if (m_position >= m_entries.size()) {
    // The two numbers differ by the deleted elements: a list of 10 records with 2 deleted logs 8
    // and 10.
    KX_MESSAGE(kLevelInfo, kEventDocMan)("# %s processed: %d  Recnum count: %d", what, m_handedOut, fileCount);
    m_current.reset();
    m_listRow = nullptr;
    return false;
  }
  IncrementProgress();
  ++m_handedOut;
  // Reloads the same row object, so a pointer from an earlier step now shows this element.
  m_listRow->LoadFromRecnumAndKey(m_entries[m_position]);
  ++m_position;
  return true;
}

bool DocManReconcileKXRecordSet::SetNextTransactionRow() {
  if (m_current == nullptr || m_current->GetType() != AttachmentReconcileRow::kTypeTransaction || m_txnRow == nullptr) {
    m_handedOut = 0;
    auto row = std::make_unique<AttachmentReconcileKorvexTransactionRow>();
    m_txnRow = row.get();
    m_listRow = nullptr;
    m_current = std::move(row);
  }
  const DQE::IDBResultSetRow* result = nullptr;
  // A null query marks the first step. The query then lives until the transactions run out, since
  // each later step takes its next result row.
  if (m_query == nullptr) {
    m_query = std::make_unique<DQEWrapper>();
    for (std::int32_t code : AttachmentReconcileKorvexTransactionRow::kColumnFieldCodes) m_query->SetSelect(code);
    m_query->SetStatement(kIsSourceBool, kOpEqual, true);
    m_query->SetSort(AttachmentReconcileKorvexTransactionRow::kColumnFieldCodes[1], kSortAscending);
    // A query that fails has no rows: the transactions are then an empty
    // sequence (the engine has logged why).
    if (m_query->DoQuery().Succeeded()) result = m_query->First();
  } else {
    result = m_query->Next();
  }
  if (result != nullptr) {
    ++m_handedOut;
    m_txnRow->LoadFromQueryRow(m_query.get(), result);
    IncrementProgress();
    return true;
  }
  KX_MESSAGE(kLevelInfo, kEventDocMan)("# txns processed: %d", m_handedOut);
  m_query.reset();
  m_current.reset();
  m_txnRow = nullptr;
  return false;
}

// Moves the display once every m_step rows: with a step of 20, at the counts 20, 40, 60 and so on.
void DocManReconcileKXRecordSet::IncrementProgress() {
  ++m_counted;
  if (m_progressShown && m_counted % m_step == 0) Percent(m_step, false);
}

// Called at the end of the walk and again by the destructor; the flag makes sure that EndWorking
// answers DoWorking just once.
void DocManReconcileKXRecordSet::EndProgress() {
  if (!m_progressShown) return;
  m_progressShown = false;
  EndWorking();
}
