// DocManReconcileKXRecordSet: the company file's side of the
// reconciliation's merge join.  It hands out, one at a time and in the order
// in which the online store sorts its records, a row for every object that
// can carry documents: the company, then every item, account and name that
// is not deleted (each list by list ident), then every transaction (by
// record number, which is the order of its transaction id).  It can show
// the host's working display, advanced about fifty times over the walk.
//
// Main thread only; the reconciliation walks it inside one host database
// transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/elementcorelib.h"
#include "maintenance/attachmentreconcilekorvexlistrow.h"

class AttachmentReconcileKorvexRow;
class AttachmentReconcileKorvexTransactionRow;
class DQEWrapper;
class EdListTag;

class DocManReconcileKXRecordSet {
 public:
  // Starts before the first row.  With `showProgress` (and not in server
  // mode) the working display is shown from the first row to the last.
  explicit DocManReconcileKXRecordSet(bool showProgress);
  virtual ~DocManReconcileKXRecordSet();
  DocManReconcileKXRecordSet(const DocManReconcileKXRecordSet&) = delete;
  DocManReconcileKXRecordSet& operator=(const DocManReconcileKXRecordSet&) = delete;

  // The next row, or null after the last.  The row belongs to the record set
  // and stays valid until the next GetNext; the caller may set its flag
  // (SetHasAttachments) but never deletes it.
  virtual AttachmentReconcileKorvexRow* GetNext();
  // The row GetNext returned last; null before the first and after the last.
  virtual AttachmentReconcileKorvexRow* GetCurrentRow();

  // The steps of GetNext: the company row, then the next row of each list
  // and of the transactions; each of the four returns false (and holds no
  // row) when its sequence is exhausted.
  virtual void SetCompanyRow();
  virtual bool SetNextItemRow();
  virtual bool SetNextAccountRow();
  virtual bool SetNextNameRow();
  virtual bool SetNextTransactionRow();
  // Counts one row towards the working display.
  virtual void IncrementProgress();

 private:
  // The walk of one list: `reader` is the record set's own element of the
  // list, `made` a new row of the list's kind, `what` the list's name in the
  // log ("items").
  bool SetNextListRow(int type, EdListTag* list, CAbstractEdListElement& reader,
                      std::unique_ptr<AttachmentReconcileKorvexListRow> (*made)(), const char* what);
  void EndProgress();

  std::unique_ptr<AttachmentReconcileKorvexRow> m_current;
  AttachmentReconcileKorvexListRow* m_listRow = nullptr;        // m_current while a list is walked
  AttachmentReconcileKorvexTransactionRow* m_txnRow = nullptr;  // m_current while transactions are walked
  std::unique_ptr<DQEWrapper> m_query;                          // while transactions are walked
  std::vector<RecnumAndIdent> m_entries;                        // the list being walked, by ident
  std::size_t m_position = 0;
  int m_handedOut = 0;  // rows handed out of the current list
  CItem m_item;
  CAccnt m_account;
  CName m_name;
  std::int32_t m_total = 0;
  std::int32_t m_step = 1;
  std::int32_t m_counted = 0;
  bool m_progressRequested = false;
  bool m_progressShown = false;
};
