/*
 * Defines the order in which the two sequences are merged. The four operators ask the virtual
 * Compare, so an override of it changes them together, and Compare leaves the order of keys to
 * CompareKeys.
 */
#include "maintenance/attachmentreconcilerow.h"

AttachmentReconcileRow::AttachmentReconcileRow(int type, const Util::TString& key) : m_type(type), m_key(key) {}

AttachmentReconcileRow::~AttachmentReconcileRow() = default;

int AttachmentReconcileRow::CompareKeys(const Util::TString& a, const Util::TString& b) {
  return Util::CompareStrings(a.c_str(), b.c_str(), Util::kCaseSensitive);
}

int AttachmentReconcileRow::Compare(const AttachmentReconcileRow& other) const {
  const int mine = GetType();
  const int theirs = other.GetType();
  // The difference of the types gives the sign: an item (2) against a name (4) yields -2 and sorts
  // first. Two company rows or two None rows yield 0 here whatever their keys are.
  if (mine != theirs || mine == kTypeNone || mine == kTypeCompany) return mine - theirs;
  // Reached only for equal types from item upwards, or for a type outside the enum that both rows
  // share.
  return CompareKeys(GetKey(), other.GetKey());
}

bool AttachmentReconcileRow::operator==(const AttachmentReconcileRow& other) const {
  return Compare(other) == 0;
}

bool AttachmentReconcileRow::operator!=(const AttachmentReconcileRow& other) const {
  return Compare(other) != 0;
}

bool AttachmentReconcileRow::operator<(const AttachmentReconcileRow& other) const {
  return Compare(other) < 0;
}

bool AttachmentReconcileRow::operator>(const AttachmentReconcileRow& other) const {
  return Compare(other) > 0;
}

int AttachmentReconcileRow::GetType() const {
  return m_type;
}

Util::TString AttachmentReconcileRow::GetKey() const {
  return m_key;
}

Util::TString AttachmentReconcileRow::ToString() const {
  Util::TString text;
  text.Format("%s#%s", GetTypeName().c_str(), GetKey().c_str());
  return text;
}

Util::TString AttachmentReconcileRow::GetTypeName() const {
  switch (GetType()) {
    case kTypeNone:
      return "       None";
    case kTypeCompany:
      return "    Company";
    case kTypeItem:
      return "       Item";
    case kTypeAccount:
      return "    Account";
    case kTypeName:
      return "       Name";
    case kTypeTransaction:
      return "Transaction";
    default: {
      Util::TString text;
      // An unknown type is printed as its number, padded to the same width so that log columns
      // stay aligned.
      text.Format("%11d", GetType());
      return text;
    }
  }
}

void AttachmentReconcileRow::SetType(int type) {
  m_type = type;
}

void AttachmentReconcileRow::SetKey(const Util::TString& key) {
  m_key = key;
}
