/*
 * Turns one result row of the transaction query into a reconciliation row. LoadFromQueryRow reads
 * the record number, time stamp and flag at once; the view type and the values for a context are
 * read later through the kept pointers, so those calls need the query to be still on that row.
 */
#include "maintenance/attachmentreconcilekorvextransactionrow.h"

#include "attachments/localstoragenames.h"
#include "host/elementcorelib.h"
#include "host/hosttoolslib.h"
#include "host/txncorelib.h"
#include "host/winfind.h"
#include "paperdeck/contexttxninfo.h"
#include "paperdeck/txnattachmentcontext.h"

namespace {

constexpr FeatureType kFromRecNum = 1;

}  // namespace

// The position of a code is the Column value used to read it, so this list and the enum must
// change together: position 9, for example, is the time stamp that goes into the key.
const std::int32_t AttachmentReconcileKorvexTransactionRow::kColumnFieldCodes[kColumnCount] = {
    0x2067F, 0x10672, 0x10185, 0x10670, 0x1013F, 0x106BC, 0x103ED, 0x101BC, 0x10249, 0x1065B};

AttachmentReconcileKorvexTransactionRow::AttachmentReconcileKorvexTransactionRow()
    : AttachmentReconcileKorvexRow(kTypeTransaction, Util::TString()) {}

AttachmentReconcileKorvexTransactionRow::~AttachmentReconcileKorvexTransactionRow() = default;

bool AttachmentReconcileKorvexTransactionRow::LoadFromQueryRow(const DQEWrapper* query,
                                                               const DQE::IDBResultSetRow* row) {
  m_query = query;
  m_row = row;
  // Zero makes GetViewType read again; otherwise the preceding transaction's view type would stay
  // cached.
  m_viewType = 0;
  m_recnum = 0;
  StoreHasAttachments(false);
  // The fields were reset above, so a null load leaves no record number, key or flag of the
  // preceding transaction behind.
  if (query == nullptr || row == nullptr) {
    SetKey(Util::TString());
    return false;
  }
  m_recnum = query->GetInt(row, kColumnRecnum);
  Util::TString id;
  ContextTxnInfo::MakeTxnID(id, m_recnum, query->GetInt(row, kColumnTimeStamp));
  SetKey(id);
  StoreHasAttachments(query->GetBoolean(row, kColumnHasAttachments));
  return GetHasAttachments();
}

TViewType AttachmentReconcileKorvexTransactionRow::GetViewType() const {
  if (m_viewType == 0 && m_query != nullptr && m_row != nullptr)
    m_viewType = m_query->GetTViewType(m_row, kColumnViewType);
  return m_viewType;
}

HRESULT AttachmentReconcileKorvexTransactionRow::SetHasAttachments(bool hasAttachments) {
  if (hasAttachments == GetHasAttachments()) return S_OK;
  // GetViewType may read the result row here, so the row must still be valid. A failed write
  // leaves the cached flag unchanged, and a repeated call tries again.
  HRESULT result = MasterType(m_recnum, kFromRecNum, GetViewType(), 0).SetAndPersistHasAttachmentsFlag(hasAttachments);
  if (SUCCEEDED(result)) StoreHasAttachments(hasAttachments);
  return result;
}

bool AttachmentReconcileKorvexTransactionRow::HasLocalAttachments() const {
  // Most transactions have no folder; the reconciliation asks for every
  // one that has no online document.
  Util::TString folder;
  LocalStorageNames::ObjectFolder(false, "Txn/", GetKey(), folder);
  // An empty folder name or a missing folder settles the answer without building a context.
  if (folder.IsEmpty() || !PathFileExistsA(folder.c_str())) return false;
  return AttachmentReconcileKorvexRow::HasLocalAttachments();
}

AttachmentContext* AttachmentReconcileKorvexTransactionRow::CreateContext() const {
  if (m_query == nullptr || m_row == nullptr) return nullptr;
  const Util::TString number = m_query->GetString(m_row, kColumnDocNumber);
  const DateType32 date = m_query->GetDateType(m_row, kColumnDate);
  // The transaction's name: the first of its customer, vendor, other name
  // and employee that is set.
  static const struct {
    int column;
    KxEnumerations::NameTypeType type;
  } kNameColumns[] = {{kColumnCustomer, KxEnumerations::kNameCustomer},
                      {kColumnVendor, KxEnumerations::kNameVendor},
                      {kColumnOther, KxEnumerations::kNameOther},
                      {kColumnEmployee, KxEnumerations::kNameEmployee}};
  ListElementIDType nameRecnum = 0;
  KxEnumerations::NameTypeType nameType = KxEnumerations::kNameNoType;
  // With customer 0 and vendor 57 the loop stops at the vendor column, giving record number 57 and
  // kNameVendor. When the four columns are 0 the type stays kNameNoType, and no name is looked up
  // below.
  for (const auto& c : kNameColumns) {
    nameRecnum = m_query->GetListElementIDType(m_row, c.column);
    if (nameRecnum != 0) {
      nameType = c.type;
      break;
    }
  }
  Util::TString nameId, qualifiedName;
  if (nameType != KxEnumerations::kNameNoType) {
    CName name(nameRecnum, kFromRecNum);
    Util::Status status;
    char ident[CAbstractEdListElement::kListIdentSize] = {};
    char qualified[CAbstractEdListElement::kQualifiedNameSize] = {};
    nameId = name.GenerateListIdent(status, ident);
    qualifiedName = name.GetQualifiedName(qualified);
  }
  return new TxnAttachmentContext(GetKey(), GetViewType(), number, date, nameId, nameType, qualifiedName);
}
