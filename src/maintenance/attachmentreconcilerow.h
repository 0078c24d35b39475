// AttachmentReconcileRow: one element of either sequence that the
// reconciliation merge-joins: an online document record, or an object of
// the company file that can carry documents.  Each is reduced to a type and
// a key.  Rows sort by type first (None, Company, Item, Account, Name,
// Transaction), then, among items, accounts, names and transactions, by
// key; the company and None rows are equal to any row of their type.
#pragma once

#include "host/utilitieslib.h"

class AttachmentContext;

class AttachmentReconcileRow {
 public:
  // Row types, in their sort order.
  enum Type : int {
    kTypeNone = 0,
    kTypeCompany = 1,
    kTypeItem = 2,
    kTypeAccount = 3,
    kTypeName = 4,
    kTypeTransaction = 5,
  };

  AttachmentReconcileRow(int type, const Util::TString& key);
  virtual ~AttachmentReconcileRow();

  // Below 0 when this row sorts before `other`, 0 when they pair, above 0
  // when it sorts after.
  virtual int Compare(const AttachmentReconcileRow& other) const;
  virtual bool operator==(const AttachmentReconcileRow& other) const;
  virtual bool operator!=(const AttachmentReconcileRow& other) const;
  virtual bool operator<(const AttachmentReconcileRow& other) const;
  virtual bool operator>(const AttachmentReconcileRow& other) const;

  virtual int GetType() const;
  virtual Util::TString GetKey() const;
  // A new context (the caller's) of the row's object; null when it cannot
  // be made.
  virtual AttachmentContext* CreateContext() const = 0;
  // Called by the reconciliation after it has filled an online row.
  virtual void AfterLoad() = 0;
  // "<type name>#<key>", for the log.
  virtual Util::TString ToString() const;
  // The type's name right-aligned to 11 characters ("       Item").
  virtual Util::TString GetTypeName() const;
  virtual void SetType(int type);
  virtual void SetKey(const Util::TString& key);

  // The one order of keys, used wherever rows are sorted or paired: the
  // company file's lists are sorted by it, rows are compared by it, and the
  // online store returns its records in it.  Keys are the host's list idents
  // and transaction ids (upper-case hexadecimal, a hyphen, a decimal), which
  // the store orders byte by byte; so does this, and two keys pair only when
  // they are the same text.  Below 0, 0 or above 0.
  static int CompareKeys(const Util::TString& a, const Util::TString& b);

 private:
  int m_type;
  Util::TString m_key;
};
