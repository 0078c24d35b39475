/*
 * Loads and updates the one host element that a derived row embeds and hands out through
 * Element(). A load moves that element to another record number, so key, flag and context describe
 * the latest loaded record only. SetHasAttachments writes to the host first and changes the cached
 * flag after that.
 */
#include "maintenance/attachmentreconcilekorvexlistrow.h"

#include "host/elementcorelib.h"
#include "paperdeck/contextedlistinfo.h"
#include "paperdeck/edlistattachmentcontext.h"

AttachmentReconcileKorvexListRow::AttachmentReconcileKorvexListRow(int type)
    : AttachmentReconcileKorvexRow(type, Util::TString()) {}

AttachmentReconcileKorvexListRow::~AttachmentReconcileKorvexListRow() = default;

AttachmentContext* AttachmentReconcileKorvexListRow::CreateContext() const {
  const CAbstractEdListElement& element = Element();
  if (element.IsNotValid() || element.IsHiddenFromLists()) return nullptr;
  return new EdListAttachmentContext(MakeInfo());
}

HRESULT AttachmentReconcileKorvexListRow::SetHasAttachments(bool hasAttachments) {
  if (hasAttachments == GetHasAttachments()) return S_OK;
  if (Element().LockAndChangeAttachmentStatus(hasAttachments).Failed()) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("Setting the has-attachments flag of %s failed.", ToString().c_str());
    return E_FAIL;
  }
  StoreHasAttachments(hasAttachments);
  return S_OK;
}

bool AttachmentReconcileKorvexListRow::LoadFromRecnum(ListElementIDType recnum) {
  CAbstractEdListElement& element = Element();
  // The record number must be set first, because the ident and the flag are both read from the
  // element it selects.
  element.SetRecNum(recnum);
  Util::Status status;
  char ident[CAbstractEdListElement::kListIdentSize] = {};
  SetKey(element.GenerateListIdent(status, ident));
  StoreHasAttachments(element.GetHasAttachments());
  return GetHasAttachments();
}

// Takes the ident from the pair and so saves the GenerateListIdent call of LoadFromRecnum; the
// pair must therefore belong together.
void AttachmentReconcileKorvexListRow::LoadFromRecnumAndKey(const RecnumAndIdent& entry) {
  SetKey(entry.second);
  CAbstractEdListElement& element = Element();
  element.SetRecNum(entry.first);
  StoreHasAttachments(element.GetHasAttachments());
}
