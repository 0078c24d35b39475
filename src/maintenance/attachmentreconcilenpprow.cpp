/*
 * Reduces an online document record to the type and key by which it is paired with an object of
 * the company file. SetFromFieldMap does this once per record and keeps the map pointer, which
 * CreateContext and ToString read later.
 */
#include "maintenance/attachmentreconcilenpprow.h"

#include "paperdeck/attachmentcontext.h"

namespace {

constexpr int kFieldRecordId = 3;
constexpr int kFieldTransactionId = 15;
constexpr int kFieldNameId = 19;
constexpr int kFieldAccountId = 21;
constexpr int kFieldXKind = 23;
constexpr int kFieldXId = 26;

}  // namespace

AttachmentReconcileNPPRow::AttachmentReconcileNPPRow() : AttachmentReconcileRow(kTypeNone, Util::TString()) {}

AttachmentReconcileNPPRow::~AttachmentReconcileNPPRow() = default;

AttachmentContext* AttachmentReconcileNPPRow::CreateContext() const {
  if (m_pFieldMap == nullptr) return nullptr;
  return AttachmentContext::CreateContextFromFieldMap(*m_pFieldMap);
}

void AttachmentReconcileNPPRow::AfterLoad() {}

Util::TString AttachmentReconcileNPPRow::ToString() const {
  Util::TString text = AttachmentReconcileRow::ToString();
  // Without a record there is no id to append, so the base text is returned alone.
  if (!KX_VERIFY(m_pFieldMap)) return text;
  Util::TString withId;
  withId.Format("%s(%s)", text.c_str(), AttachmentContext::ValueForField(kFieldRecordId, *m_pFieldMap).c_str());
  return withId;
}

void AttachmentReconcileNPPRow::SetFromFieldMap(const DocManFieldMap* map) {
  m_pFieldMap = map;
  int type = kTypeNone;
  Util::TString key;
  if (map != nullptr) {
    // The order of these tests decides when several fields are set: a record with both a
    // transaction id and a name id becomes a transaction row, and its name id is ignored.
    if (!AttachmentContext::IsFieldEmpty(kFieldTransactionId, *map)) {
      type = kTypeTransaction;
      key = AttachmentContext::ValueForField(kFieldTransactionId, *map);
    } else if (!AttachmentContext::IsFieldEmpty(kFieldNameId, *map)) {
      type = kTypeName;
      key = AttachmentContext::ValueForField(kFieldNameId, *map);
    } else if (!AttachmentContext::IsFieldEmpty(kFieldAccountId, *map)) {
      type = kTypeAccount;
      key = AttachmentContext::ValueForField(kFieldAccountId, *map);
    } else if (!AttachmentContext::IsFieldEmpty(kFieldXId, *map)) {
      const Util::TString& kind = AttachmentContext::ValueForField(kFieldXKind, *map);
      // A kind other than "1" or "2" gives type None, although the key is still set; Compare
      // ignores keys for None rows.
      type = kind == "2" ? kTypeItem : kind == "1" ? kTypeCompany : kTypeNone;
      key = AttachmentContext::ValueForField(kFieldXId, *map);
    }
  }
  SetType(type);
  SetKey(key);
}
