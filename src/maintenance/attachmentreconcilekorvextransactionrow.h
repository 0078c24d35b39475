// AttachmentReconcileKorvexTransactionRow: one transaction of the company
// file as a row of the reconciliation: one result row of the record set's
// transaction query, whose columns are given below.  Its key is the
// transaction id ("%lX-%ld" of the record number with bit 31 set and the
// time stamp).
#pragma once

#include "host/hostlistslib.h"
#include "maintenance/attachmentreconcilekorvexrow.h"

class DQEWrapper;
namespace DQE {
class IDBResultSetRow;
}

class AttachmentReconcileKorvexTransactionRow : public AttachmentReconcileKorvexRow {
 public:
  // The columns of the transaction query, in select order, by host field
  // code.
  enum Column : int {
    kColumnViewType = 0,        // 0x2067F transaction_view_type
    kColumnRecnum = 1,          // 0x10672 transaction_id (the record number)
    kColumnDocNumber = 2,       // 0x10185 doc_num
    kColumnDate = 3,            // 0x10670 transaction_date
    kColumnCustomer = 4,        // 0x1013F customer_id (name type 0)
    kColumnVendor = 5,          // 0x106BC vendor_id (name type 1)
    kColumnOther = 6,           // 0x103ED other_id (name type 3)
    kColumnEmployee = 7,        // 0x101BC employee_id (name type 2)
    kColumnHasAttachments = 8,  // 0x10249 has_attachments_bool
    kColumnTimeStamp = 9,       // 0x1065B timestamp_tms
  };
  static constexpr int kColumnCount = 10;
  static const std::int32_t kColumnFieldCodes[kColumnCount];

  // No transaction yet: load one.
  AttachmentReconcileKorvexTransactionRow();
  ~AttachmentReconcileKorvexTransactionRow() override;

  // A transaction context of the row's values, with the transaction's name
  // (the first of customer, vendor, other and employee that is set; none
  // gives name type 255 and an empty name).  Reads the result row, which
  // must still be valid.
  AttachmentContext* CreateContext() const override;
  // Sets the flag on every line of the transaction when it differs: 0, or
  // the failure of the write.
  HRESULT SetHasAttachments(bool hasAttachments) override;
  // As the base answers, but without making the context (which reads the
  // transaction's name) when the transaction has no local storage folder.
  bool HasLocalAttachments() const override;

  // Keeps the query and its result row (both the caller's; the row stays
  // valid until the query moves on) and reads record number, key and flag
  // from it.  Returns the flag.
  virtual bool LoadFromQueryRow(const DQEWrapper* query, const DQE::IDBResultSetRow* row);
  // The transaction's view type, read from the result row on first use
  // after each load.
  virtual TViewType GetViewType() const;

  TransPtrType GetRecnum() const { return m_recnum; }

 private:
  const DQEWrapper* m_query = nullptr;
  const DQE::IDBResultSetRow* m_row = nullptr;
  TransPtrType m_recnum = 0;
  mutable TViewType m_viewType = 0;  // 0: not read since the last load
};
