/*
 * Holds the cached flag and the defaults that the concrete rows override. HasLocalAttachments goes
 * through the virtual CreateContext, so a derived row gets a working answer by supplying a
 * context.
 */
#include "maintenance/attachmentreconcilekorvexrow.h"

#include <memory>

#include "paperdeck/attachmentcontext.h"

AttachmentReconcileKorvexRow::AttachmentReconcileKorvexRow() : AttachmentReconcileRow(kTypeNone, Util::TString()) {}

AttachmentReconcileKorvexRow::AttachmentReconcileKorvexRow(int type, const Util::TString& key)
    : AttachmentReconcileRow(type, key) {}

AttachmentReconcileKorvexRow::~AttachmentReconcileKorvexRow() = default;

AttachmentContext* AttachmentReconcileKorvexRow::CreateContext() const {
  return nullptr;
}

void AttachmentReconcileKorvexRow::AfterLoad() {}

bool AttachmentReconcileKorvexRow::GetHasAttachments() const {
  return m_hasAttachments;
}

HRESULT AttachmentReconcileKorvexRow::SetHasAttachments(bool /*hasAttachments*/) {
  return S_OK;
}

bool AttachmentReconcileKorvexRow::HasLocalAttachments() const {
  // CreateContext hands over ownership, and the context is needed just for this count, so it is
  // deleted on return.
  std::unique_ptr<AttachmentContext> context(CreateContext());
  return context != nullptr && context->GetLocalStorageCount() > 0;
}
