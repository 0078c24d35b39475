/*
 * Presents the company file itself as a row whose flag is a preference, not part of a list
 * element. The constructor caches the flag, and SetHasAttachments updates the cache only after the
 * preference was written, so a failed write leaves the row's flag as it was.
 */
#include "maintenance/attachmentreconcilekorvexcompanyrow.h"

#include "host/prefslib.h"
#include "paperdeck/companyattachmentcontext.h"
#include "paperdeck/contextcompanyinfo.h"

AttachmentReconcileKorvexCompanyRow::AttachmentReconcileKorvexCompanyRow()
    : AttachmentReconcileKorvexRow(kTypeCompany, "1") {
  unsigned char exists = 0;
  CompanyAttachmentContext::GetHasAttachmentsStateFromPrefs(exists);
  StoreHasAttachments(exists != 0);
}

AttachmentReconcileKorvexCompanyRow::~AttachmentReconcileKorvexCompanyRow() = default;

AttachmentContext* AttachmentReconcileKorvexCompanyRow::CreateContext() const {
  return new CompanyAttachmentContext(new ContextCompanyInfo(PrefGetPrefHandle()));
}

HRESULT AttachmentReconcileKorvexCompanyRow::SetHasAttachments(bool hasAttachments) {
  if (hasAttachments == GetHasAttachments()) return S_OK;
  if (CompanyAttachmentContext::SetHasAttachmentsStateInPrefs(hasAttachments ? 1 : 0).Failed()) return E_FAIL;
  StoreHasAttachments(hasAttachments);
  return S_OK;
}
