// AttachmentReconcileKorvexRow: one object of the company file that can
// carry documents, as a row of the reconciliation, with the object's
// has-attachments flag as the company file holds it.  The bare row (type
// None) is the record set's starting point; the company, item, account,
// name and transaction rows derive from it.
#pragma once

#include "host/platform.h"
#include "maintenance/attachmentreconcilerow.h"

class AttachmentReconcileKorvexRow : public AttachmentReconcileRow {
 public:
  // Type None, empty key, flag clear.
  AttachmentReconcileKorvexRow();
  ~AttachmentReconcileKorvexRow() override;

  // Null: the bare row stands for no object.
  AttachmentContext* CreateContext() const override;
  void AfterLoad() override;

  virtual bool GetHasAttachments() const;
  // Sets the object's flag in the company file when it differs.  Returns 0,
  // or a failure, after which the row keeps the flag the company file still
  // holds.  The bare row has no object: it does nothing and returns 0.
  virtual HRESULT SetHasAttachments(bool hasAttachments);
  // Whether the object's local storage folder holds a file; false when the
  // row's context cannot be made.
  virtual bool HasLocalAttachments() const;

 protected:
  AttachmentReconcileKorvexRow(int type, const Util::TString& key);
  // Records the flag as read from, or written to, the company file.
  void StoreHasAttachments(bool hasAttachments) { m_hasAttachments = hasAttachments; }

 private:
  bool m_hasAttachments = false;
};
