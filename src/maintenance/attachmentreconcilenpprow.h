// AttachmentReconcileNPPRow: one online document record as a row of the
// reconciliation.  Its type and key come from the record's first context
// field that is set: transaction_id, name_id, account_id, then x_id (an
// item or the company by x_kind).
#pragma once

#include "maintenance/attachmentreconcilerow.h"
#include "online/docmanfieldmap.h"

class AttachmentReconcileNPPRow : public AttachmentReconcileRow {
 public:
  // Type None, empty key, no record.
  AttachmentReconcileNPPRow();
  ~AttachmentReconcileNPPRow() override;

  // The context of the record's object (AttachmentContext's factory from a
  // field map); null without a record or when the record is attached to
  // nothing the factory knows.
  AttachmentContext* CreateContext() const override;
  void AfterLoad() override;
  // The base text followed by the record's id in parentheses.
  Util::TString ToString() const override;

  // Keeps `map` (not owned; it must outlive the row's use of it) and sets
  // type and key from it.  A record with none of the four fields set is of
  // type None with an empty key.
  virtual void SetFromFieldMap(const DocManFieldMap* map);
  // The record's fields; null before SetFromFieldMap.
  const DocManFieldMap* GetFieldMap() const { return m_pFieldMap; }

 private:
  const DocManFieldMap* m_pFieldMap = nullptr;
};
