// AttachmentReconcileKorvexItemRow: one item of the company file as a row of
// the reconciliation.
#pragma once

#include "maintenance/attachmentreconcilekorvexlistrow.h"
#include "paperdeck/contextiteminfo.h"

class AttachmentReconcileKorvexItemRow
    : public AttachmentReconcileKorvexListRowOf<CItem, ContextItemInfo, AttachmentReconcileRow::kTypeItem> {};
