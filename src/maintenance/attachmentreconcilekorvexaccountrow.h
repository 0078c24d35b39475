// AttachmentReconcileKorvexAccountRow: one account of the company file as a row of
// the reconciliation.
#pragma once

#include "maintenance/attachmentreconcilekorvexlistrow.h"
#include "paperdeck/contextaccountinfo.h"

class AttachmentReconcileKorvexAccountRow
    : public AttachmentReconcileKorvexListRowOf<CAccnt, ContextAccountInfo, AttachmentReconcileRow::kTypeAccount> {};
