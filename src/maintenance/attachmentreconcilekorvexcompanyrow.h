// AttachmentReconcileKorvexCompanyRow: the company file itself as a row of
// the reconciliation (key "1").  Its has-attachments flag is the company
// preference "DocManCompanyAttachmentsExist".
#pragma once

#include "maintenance/attachmentreconcilekorvexrow.h"

class AttachmentReconcileKorvexCompanyRow : public AttachmentReconcileKorvexRow {
 public:
  // Reads the flag from the company preferences (a company file that never
  // stored it stores "false").
  AttachmentReconcileKorvexCompanyRow();
  ~AttachmentReconcileKorvexCompanyRow() override;

  // A company context with the company's info.
  AttachmentContext* CreateContext() const override;
  // Writes the preference when the flag differs: 0, or E_FAIL when the
  // write fails.
  HRESULT SetHasAttachments(bool hasAttachments) override;
};
