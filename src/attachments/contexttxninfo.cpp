/*
 * Describes the transaction a document belongs to by its view type, id, document number and date.
 * These are filled from a host transaction, from a field map of the online store or from plain
 * values, and are written out again for saves and batch updates. The id carries most of the
 * weight: MakeTxnID composes it from record number and time stamp, the online lookup matches on
 * it, the storage folder is built from it, and the database key converts it back to a record
 * number. Its format therefore has to stay stable once documents are stored.
 */
#include "paperdeck/contexttxninfo.h"

#include <cinttypes>

#include "attachments/fieldnumber.h"
#include "attachments/localstoragenames.h"
#include "host/attacheddoclib.h"
#include "host/hosttoolslib.h"
#include "host/txncorelib.h"
#include "online/docmanconstants.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/attachmentcontext.h"

namespace {

// The date as the host writes it into a record (format 13).
Util::TString DateText(const DateType32& date) {
  // The buffer starts zeroed, so the text is empty if FormatDate writes nothing.
  char text[kFormatDateBufferSize] = {};
  FormatDate(text, date, kDateFormatMonthDayYear);
  return Util::TString(text);
}

}  // namespace

// The null date marks a context that has not been filled yet.
ContextTxnInfo::ContextTxnInfo() : m_date(DateType32::TheNullDate()) {}

ContextTxnInfo::~ContextTxnInfo() = default;

// Joins the record number in upper-case hex and the time stamp in decimal. The top bit is forced
// on, so the hex part has eight digits without padding: record 26 with stamp 1234 gives
// "8000001A-1234".
void ContextTxnInfo::MakeTxnID(Util::TString& id, TransPtrType recnum, std::int32_t timeStamp) {
  id.Format("%" PRIX32 "-%" PRId32, static_cast<std::uint32_t>(recnum) | 0x80000000u, timeStamp);
}

void ContextTxnInfo::PopulateFromFieldMap(const DocManFieldMap& map) {
  const Util::TString& view = AttachmentContext::ValueForField(14, map);
  m_viewType = view.IsEmpty() ? 0 : FieldNumber(view);
  const Util::TString& date = AttachmentContext::ValueForField(17, map);
  // The store delivers the date as epoch milliseconds, whereas saving writes it back as month, day
  // and year through DateText. The two directions use different formats and cannot share a helper.
  m_date = DocManUtil::DateFromEpochMilliseconds(date.c_str(), nullptr);
  m_id = AttachmentContext::ValueForField(15, map);
  m_docNumber = AttachmentContext::ValueForField(16, map);
}

// Builds the id with MakeTxnID from the master's record number and time stamp, so the same
// transaction yields the same id as long as both stay unchanged. The transaction must have a
// source target, because the document number is read from it.
void ContextTxnInfo::PopulateFromTransaction(const TransTag& transaction) {
  const MasterType& master = transaction.GetM();
  m_viewType = master.GetView();
  m_date = master.GetDate();
  MakeTxnID(m_id, master.GetRecNum(), master.GetTimeStamp());
  m_docNumber = transaction.SrcTarget()->GetDocument();
}

void ContextTxnInfo::PopulateFromValues(const Util::TString& id, const TViewType& view, const Util::TString& number,
                                        const DateType32& date) {
  m_id = id;
  m_viewType = view;
  m_docNumber = number;
  m_date = date;
}

HRESULT ContextTxnInfo::BuildXMLForPersistence(DocManXmlBuilder& builder) const {
  const DocManConstants& c = DocManConstants::Get();
  builder.SetField(c.FieldTransactionViewType, FieldText(m_viewType));
  builder.SetField(c.FieldTransactionId, m_id);
  builder.SetField(c.FieldTransactionDoc, m_docNumber);
  builder.SetField(c.FieldTransactionDate, DateText(m_date));
  return S_OK;
}

// Sends an empty id and nothing else; view type, document number and date are left out of the
// request.
HRESULT ContextTxnInfo::BuildXMLForUnattach(DocManXmlBuilder& builder) const {
  builder.SetField(DocManConstants::Get().FieldTransactionId, Util::TString());
  return S_OK;
}

HRESULT ContextTxnInfo::BuildXMLForLookup(DocManXmlBuilder& builder) const {
  const DocManConstants& c = DocManConstants::Get();
  // The shape check comes before the query clause, so a refused id leaves the builder unchanged.
  if (!LocalStorageNames::IsIdentShaped(m_id)) {
    KX_MESSAGE(Util::Ops::kLevelError, Util::Ops::kEventDocMan)
    ("DocMan- No online lookup for the transaction id \"%s\": it is no transaction id.", m_id.c_str());
    return E_INVALIDARG;
  }
  builder.AddQueryClause(c.IdTransactionId, c.OperatorEquals, m_id);
  return S_OK;
}

HRESULT ContextTxnInfo::BuildXMLForBatchUpdate(DocManXmlBuilder& builder) const {
  const DocManConstants& c = DocManConstants::Get();
  builder.AddBatchValue(c.IdTransactionViewType, FieldText(m_viewType));
  builder.AddBatchValue(c.IdTransactionId, m_id);
  builder.AddBatchValue(c.IdTransactionDoc, m_docNumber);
  builder.AddBatchValue(c.IdTransactionDate, DateText(m_date));
  return S_OK;
}

HRESULT ContextTxnInfo::BuildXMLForBatchUnattach(DocManXmlBuilder& builder) const {
  builder.AddBatchValue(DocManConstants::Get().IdTransactionId, Util::TString());
  return S_OK;
}

void ContextTxnInfo::GetLocalStoragePath(LocalStoragePathType type, Util::TString& path) const {
  // Just the deleted type is told apart here; the other path types share one folder for the id.
  LocalStorageNames::ObjectFolder(type == kLocalStoragePathDeleted, "Txn/", m_id, path);
}

void ContextTxnInfo::GetContextInfoForDB(DocManUtil::ContextInfoForDBTag& key) const {
  key.kind = 5;
  key.type = static_cast<short>(m_viewType);
  // Starting at 0 keeps the ident defined even if the conversion writes nothing. Kind 5 is the one
  // ObjectPermission judges by view type alone, so permission does not depend on this ident.
  std::uint32_t recnum = 0;
  DBAttachedDoc::ConvertListIdToRecnum(m_id, recnum);
  key.ident = static_cast<std::int32_t>(recnum);
}

// One difference in the four values is enough. Ids and numbers compare case-sensitively, so "a1"
// and "A1" count as a change.
bool ContextTxnInfo::ContextDataChanged(const ContextTxnInfo& old) const {
  return m_viewType != old.m_viewType || Util::CompareStrings(m_id, old.m_id, Util::kCaseSensitive) != 0 ||
         Util::CompareStrings(m_docNumber, old.m_docNumber, Util::kCaseSensitive) != 0 || m_date != old.m_date;
}

const TViewType& ContextTxnInfo::GetViewType() const {
  return m_viewType;
}
void ContextTxnInfo::SetViewType(const TViewType& view) {
  m_viewType = view;
}
const Util::TString& ContextTxnInfo::GetID() const {
  return m_id;
}
void ContextTxnInfo::SetID(const Util::TString& id) {
  m_id = id;
}
const Util::TString& ContextTxnInfo::GetDocNumber() const {
  return m_docNumber;
}
void ContextTxnInfo::SetDocNumber(const Util::TString& number) {
  m_docNumber = number;
}
const DateType32& ContextTxnInfo::GetDate() const {
  return m_date;
}
void ContextTxnInfo::SetDate(const DateType32& date) {
  m_date = date;
}
