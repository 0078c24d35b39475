// HostTxnLib: the host's transaction editor objects and transaction views.
#pragma once

#include <memory>

#include "host/hostlistslib.h"
#include "host/txncorelib.h"

// The host's description of a kind of transaction.  Its type number is the
// host's own numbering of transaction kinds, which differs from the view
// type: 1 invoice, 2 payment, 3 credit memo, 4 sales receipt, 6 estimate,
// 16 check, 17 bill payment, 18 deposit, 19 general journal, 20 bill,
// 21 purchase order, 34 paycheck; 0 for a view the host does not know.
class CTransactionView {
 public:
  explicit CTransactionView(int typeNumber) : m_typeNumber(typeNumber) {}
  int GetTypeNumber() const { return m_typeNumber; }

 private:
  int m_typeNumber;
};

// A transaction as the host's transaction forms hold it.
class CTransaction {
 public:
  // Opens the transaction of record number `recnum`.
  explicit CTransaction(TransPtrType recnum);
  ~CTransaction();
  CTransaction(const CTransaction&) = delete;
  CTransaction& operator=(const CTransaction&) = delete;

  // The transaction being edited; null when the record number names none.
  TransTag* GetTEditHandle() const { return m_trans.get(); }

  // The host's description of view type `view`.
  static const CTransactionView& GetTransactionView(TViewType view);

 private:
  std::unique_ptr<TransTag> m_trans;
};
