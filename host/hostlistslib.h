// HostListsLib: the host's lists (names, items, accounts) and the types of
// its list elements and transactions, as the company file keeps them.  The
// element classes the module works with are built on the lookups below.
#pragma once

#include <cstdint>

#include "host/platform.h"
#include "host/utilitieslib.h"

// ---- Types of list elements and transactions -----------------------------

namespace KxEnumerations {

// The host's lists.
typedef std::int32_t EdListTypeType;
enum : EdListTypeType { kEdListNone = 0, kEdListAccount = 1, kEdListName = 2, kEdListItem = 3 };

// Kinds of name; 255 stands for a name of no kind.
typedef std::int32_t NameTypeType;
enum : NameTypeType { kNameCustomer = 0, kNameVendor = 1, kNameEmployee = 2, kNameOther = 3, kNameNoType = 255 };

// Kinds of item; 32767 stands for none.
typedef std::int32_t ItemTypeType;
enum : ItemTypeType {
  kItemService = 0,
  kItemInventoryPart = 1,
  kItemNonInventoryPart = 2,
  kItemOtherCharge = 3,
  kItemSubtotal = 4,
  kItemDiscount = 5,
  kItemGroup = 6,
  kItemPayment = 7,
  kItemNoType = 32767
};

// Kinds of account; 32767 stands for none.
typedef std::int32_t AccntTypeType;
enum : AccntTypeType {
  kAccntBank = 0,
  kAccntReceivable = 1,
  kAccntOtherCurrentAsset = 2,
  kAccntFixedAsset = 3,
  kAccntOtherAsset = 4,
  kAccntPayable = 5,
  kAccntCreditCard = 6,
  kAccntOtherCurrentLiability = 7,
  kAccntLongTermLiability = 8,
  kAccntEquity = 9,
  kAccntIncome = 10,
  kAccntCostOfGoodsSold = 11,
  kAccntExpense = 12,
  kAccntOtherIncome = 13,
  kAccntOtherExpense = 14,
  kAccntNoType = 32767
};

}  // namespace KxEnumerations

// The kind of a transaction (its view type), a 32-bit host enumeration.
typedef std::int32_t TViewType;
enum : TViewType {
  kTViewNone = 0,
  kTViewInvoice = 1,
  kTViewBill = 2,
  kTViewCreditMemo = 3,
  kTViewSalesReceipt = 4,
  kTViewPayment = 5,
  kTViewDeposit = 6,
  kTViewJournal = 7,
  kTViewPaycheck = 8,
  kTViewBillPayment = 9,
  kTViewEstimate = 10,
  kTViewPurchaseOrder = 11,
  kTViewCheck = 19
};

// A transaction's record number.
typedef std::int32_t TransPtrType;
// A list element's record number; 0 refers to no element.
typedef std::int32_t ListElementIDType;

// ---- Lookups -----------------------------------------------------------------

namespace HostLists {

// One element of a list as the company file holds it.  Record numbers run
// from 1 to the list's file count; a deleted element keeps its number.
struct ElementData {
  KxEnumerations::EdListTypeType list = KxEnumerations::kEdListNone;
  std::int32_t recnum = 0;
  std::int32_t timeStamp = 0;     // second part of the element's list ident
  std::int32_t type = 0;          // name, item or account type
  std::int32_t parentRecnum = 0;  // 0 for a top-level element
  Util::TString name;             // its own name
  Util::TString qualifiedName;    // the names from the top down, joined by ":"
  Util::TString listIdent;        // "%X-%d" of the record number with bit 31 set and the time stamp
  bool deleted = false;
  bool hasAttachments = false;
};

// The list ident (or transaction id) of a record number and a time stamp:
// the record number with bit 31 set in upper-case hexadecimal, a hyphen and
// the time stamp as a signed decimal, both as 32-bit values
// (42 and 1000 give "8000002A-1000").
Util::TString FormatListIdent(std::uint32_t recnum, std::int32_t timeStamp);

// Reads the element of `list` with record number `recnum` into `out`,
// deleted elements included.  Fails with kNotFound when there is none,
// kNoCompanyFile when no company file is open; `out` is then unchanged.
Util::Status GetElement(KxEnumerations::EdListTypeType list, std::int32_t recnum, ElementData& out);

// Reads the element whose list ident is `ident` (record number and time
// stamp must both match).  Fails as GetElement, and with kNotFound for a text
// that is no list ident.
Util::Status FindElementByListIdent(KxEnumerations::EdListTypeType list, const Util::TString& ident, ElementData& out);

// The highest record number of the list (0 for an empty list or no company
// file), and the number of its elements that are not deleted.
std::int32_t GetFileCount(KxEnumerations::EdListTypeType list);
std::int32_t GetTotUsed(KxEnumerations::EdListTypeType list);

// Sets the has-attachments flag of a list element, or of every line of the
// transaction with record number `recnum`.  Fails with kNotFound when there
// is no such element or transaction.
Util::Status SetElementHasAttachments(KxEnumerations::EdListTypeType list, std::int32_t recnum, bool hasAttachments);
Util::Status SetTransactionHasAttachments(TransPtrType recnum, bool hasAttachments);

}  // namespace HostLists

// ---- The host's list objects -------------------------------------------------
// The module walks a whole list through these: its size, how many elements
// are in use, and each record number's header, which says whether the
// element was deleted without reading the element itself.

// What a list keeps of one record number besides the element.
class EdListItemHdrTag {
 public:
  EdListItemHdrTag() = default;
  explicit EdListItemHdrTag(bool deleted) : m_deleted(deleted) {}
  // True for a deleted (or merged-away) element, and for a record number the
  // list does not hold.
  bool GetDeleted() const { return m_deleted; }

 private:
  bool m_deleted = true;
};

class EdListTag {
 public:
  // The host's list object of `list` (1 accounts, 2 names, 3 items); null
  // for any other list.  The objects live as long as the host.
  static EdListTag* ForList(KxEnumerations::EdListTypeType list);

  KxEnumerations::EdListTypeType GetListType() const { return m_list; }
  // The highest record number of the list: record numbers run from 1 to it.
  // 0 for an empty list or when no company file is open.
  std::int32_t GetFileCount() const;
  // The number of elements that are not deleted.
  std::int32_t GetTotUsed() const;
  // The header of record number `recnum`.
  EdListItemHdrTag GetItemHdr(std::int32_t recnum) const;

 private:
  explicit EdListTag(KxEnumerations::EdListTypeType list) : m_list(list) {}
  KxEnumerations::EdListTypeType m_list;
};

// Brings the host's copy of `list` up to date with the company file before
// it is walked; `how` 1 re-reads it whole.  The stand-in reads its lists
// from the company file on every call, so the lists are always current and
// this only checks its arguments: it fails with kBadArgument for a null list
// and kNoCompanyFile when no company file is open.
Util::Status EdListRefreshList(EdListTag* list, int how);
