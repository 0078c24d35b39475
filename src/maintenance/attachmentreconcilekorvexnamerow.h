// AttachmentReconcileKorvexNameRow: one name of the company file as a row of
// the reconciliation.
#pragma once

#include "maintenance/attachmentreconcilekorvexlistrow.h"
#include "paperdeck/contextnameinfo.h"

class AttachmentReconcileKorvexNameRow
    : public AttachmentReconcileKorvexListRowOf<CName, ContextNameInfo, AttachmentReconcileRow::kTypeName> {};
