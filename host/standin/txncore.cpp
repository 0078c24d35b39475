// TxnCoreLib's and HostTxnLib's transactions over the company file's
// Transactions table.
#include "host/hosttxnlib.h"
#include "host/standin/companyfile.h"
#include "host/txncorelib.h"

namespace {

using korvex::standin::CompanyDb;
using korvex::standin::SqlStatement;
using Util::Status;

}  // namespace

// The feature argument is accepted but not kept. The date has no argument either: TransTag::Read
// fills m_date itself after making an empty MasterType.
MasterType::MasterType(TransPtrType recnum, FeatureType /*feature*/, TViewType view, std::int32_t timeStamp)
    : m_view(view), m_recnum(recnum), m_timeStamp(timeStamp) {}

// Writes through to the company file by record number and leaves this object as it was, which is
// why it can be const. The Status is cut down to S_OK or E_FAIL, so a caller that needs the reason
// must go through HostLists.
HRESULT MasterType::SetAndPersistHasAttachmentsFlag(bool hasAttachments) const {
  return HostLists::SetTransactionHasAttachments(m_recnum, hasAttachments).Succeeded() ? S_OK : E_FAIL;
}

// Loads the source row of one transaction. Values are gathered in locals and moved to the members
// after the row has been read, so a missing company file, an absent row or a failed step leaves
// the former contents in place.
Status TransTag::Read(TransPtrType recnum) {
  sqlite3* db = CompanyDb();
  if (db == nullptr) return Status(Status::kNoCompanyFile);
  // The ColumnInt and ColumnText calls below go by position in this SELECT, so a change in its
  // order must be made there too.
  SqlStatement stmt(db,
                    "SELECT transaction_view_type, transaction_date, doc_num, timestamp_tms, customer_id, vendor_id, "
                    "other_id, employee_id, has_attachments_bool FROM Transactions "
                    "WHERE transaction_id = ?1 AND is_source_bool = 1");
  stmt.BindInt(1, recnum);
  int rc = stmt.Step();
  if (rc == SQLITE_DONE) return Status(Status::kNotFound);
  if (rc != SQLITE_ROW) {
    korvex::standin::LogSqlFailure("Reading a transaction", db);
    return Status(Status::kIOError);
  }
  MasterType master;
  master.m_view = static_cast<TViewType>(stmt.ColumnInt(0));
  master.m_date = DateType32(static_cast<std::int32_t>(stmt.ColumnInt(1)));
  master.m_recnum = recnum;
  master.m_timeStamp = static_cast<std::int32_t>(stmt.ColumnInt(3));
  std::string document = stmt.ColumnText(2);
  // The transaction's name: the first of customer, vendor, other, employee.
  ListElementIDType name = 0;
  // The loop ends at the first non-zero id: customer 0, vendor 12, other 5 gives 12. If all four
  // are 0, the name stays 0.
  for (int column = 4; column <= 7 && name == 0; ++column)
    name = static_cast<ListElementIDType>(stmt.ColumnInt(column));
  bool hasAttachments = stmt.ColumnInt(8) != 0;

  m_master = master;
  m_source.m_document = Util::TString(document.data(), static_cast<int>(document.size()));
  m_source.m_name.SetRecNum(name);
  m_hasAttachments = hasAttachments;
  return Status::OK();
}

// The table is changed first and the cached flag follows on success, so the two do not part when
// the write fails.
Status TransTag::LockAndChangeAttachmentStatus(bool hasAttachments) {
  Status status = HostLists::SetTransactionHasAttachments(m_master.GetRecNum(), hasAttachments);
  if (status.Succeeded()) m_hasAttachments = hasAttachments;
  return status;
}

// The Status of the read is dropped here; a failed read shows only in that m_trans is not set.
CTransaction::CTransaction(TransPtrType recnum) {
  auto trans = std::make_unique<TransTag>();
  if (trans->Read(recnum).Succeeded()) m_trans = std::move(trans);
}

CTransaction::~CTransaction() = default;

// Returns a reference to a function-local static, so callers may hold it for the life of the
// program. A view without a case gets kUnknown, built with 0.
const CTransactionView& CTransaction::GetTransactionView(TViewType view) {
  static const CTransactionView kUnknown(0);
  static const CTransactionView kInvoice(1), kPayment(2), kCreditMemo(3), kSalesReceipt(4), kEstimate(6), kCheck(16),
      kBillPayment(17), kDeposit(18), kJournal(19), kBill(20), kPurchaseOrder(21), kPaycheck(34);
  switch (view) {
    case kTViewInvoice:
      return kInvoice;
    case kTViewBill:
      return kBill;
    case kTViewCreditMemo:
      return kCreditMemo;
    case kTViewSalesReceipt:
      return kSalesReceipt;
    case kTViewPayment:
      return kPayment;
    case kTViewDeposit:
      return kDeposit;
    case kTViewJournal:
      return kJournal;
    case kTViewPaycheck:
      return kPaycheck;
    case kTViewBillPayment:
      return kBillPayment;
    case kTViewEstimate:
      return kEstimate;
    case kTViewPurchaseOrder:
      return kPurchaseOrder;
    case kTViewCheck:
      return kCheck;
    default:
      return kUnknown;
  }
}
