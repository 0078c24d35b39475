/*
 * Builds the context that stands for the object a document is attached to, and keeps the static
 * switch that holds back online updates. A context comes either from a database key, which leads
 * to a lookup in the host's lists or transactions, or from a map of field values, which is used
 * without that lookup. Both factories return a new object, or null when the input names nothing
 * usable. Begin and End calls nest through one shared counter; while it is above zero, other
 * methods of the class note in a shared flag that an update is due.
 */
#include "paperdeck/attachmentcontext.h"

#include "host/elementcorelib.h"
#include "host/hosttoolslib.h"
#include "host/prefslib.h"
#include "paperdeck/attachmentrecord.h"
#include "paperdeck/companyattachmentcontext.h"
#include "paperdeck/contextaccountinfo.h"
#include "paperdeck/contextcompanyinfo.h"
#include "paperdeck/contextiteminfo.h"
#include "paperdeck/contextnameinfo.h"
#include "paperdeck/docmanstatusmgr.h"
#include "paperdeck/edlistattachmentcontext.h"
#include "paperdeck/txnattachmentcontext.h"

namespace {

constexpr FeatureType kFromRecNum = 1;

// Host field codes of the transaction lookup.
constexpr std::int32_t kTransactionViewType = 132735;
constexpr std::int32_t kTransactionId = 67186;
constexpr std::int32_t kDocNum = 65925;
constexpr std::int32_t kTransactionDate = 67184;
constexpr std::int32_t kCustomerId = 65855;
constexpr std::int32_t kVendorId = 67260;
constexpr std::int32_t kOtherId = 66541;
constexpr std::int32_t kEmployeeId = 65980;
constexpr std::int32_t kHasAttachments = 66121;
constexpr std::int32_t kTimeStamp = 67163;
constexpr std::int32_t kIsSource = 131844;

// A list context for the element of `recnum`, or null when it is not legal.
template <class Element, class Info>
AttachmentContext* ListContext(std::int32_t recnum) {
  Element element(recnum, kFromRecNum);
  if (!element.IsLegalRecNum()) return nullptr;
  return new EdListAttachmentContext(new Info(element));
}

// Looks the transaction up by its id and builds its context from the row found. Null means that
// the query failed or gave no row. Otherwise the caller owns the new context.
AttachmentContext* TransactionContext(std::int32_t recnum) {
  DQEWrapper query;
  for (std::int32_t column : {kTransactionViewType, kTransactionId, kDocNum, kTransactionDate, kCustomerId, kVendorId,
                              kOtherId, kEmployeeId, kHasAttachments, kTimeStamp})
    query.SetSelect(column);
  // The two conditions are built separately and then joined with AND, so a row must both be a
  // source row and carry this transaction id.
  DQE::Statement* source = query.SetStatement(kIsSource, DQE::kOpEqual, true);
  DQE::Statement* ident = query.SetStatement(kTransactionId, DQE::kOpEqual, static_cast<int>(recnum));
  query.SetStatement(source, DQE::kOpAnd, ident);
  if (query.DoQuery().Failed()) return nullptr;
  DQE::IDBResultSetRow* row = query.First();
  if (row == nullptr) return nullptr;

  // The column numbers below follow the order of the SetSelect calls above: view is 0, id 1,
  // number 2, date 3, the four names 4 to 7 and the time stamp 9. A column added in the middle of
  // that list would shift the later reads.
  TViewType view = query.GetTViewType(row, 0);
  TransPtrType transaction = query.GetTransPtrType(row, 1);
  Util::TString number = query.GetString(row, 2);
  DateType32 date = query.GetDateType(row, 3);
  // The name: the first of customer, vendor, other, employee that is set.
  static const KxEnumerations::NameTypeType kNameTypes[] = {KxEnumerations::kNameCustomer, KxEnumerations::kNameVendor,
                                                            KxEnumerations::kNameOther, KxEnumerations::kNameEmployee};
  KxEnumerations::NameTypeType nameType = KxEnumerations::kNameNoType;
  ListElementIDType nameRecnum = 0;
  // The loop stops at the first id that is not 0. With customer 0 and vendor 57 it stops after
  // column 5, and kNameTypes[5 - 4] gives the vendor type. If all four are 0, the type stays
  // kNameNoType.
  for (int column = 4; column <= 7 && nameRecnum == 0; ++column) {
    nameRecnum = query.GetListElementIDType(row, column);
    if (nameRecnum != 0) nameType = kNameTypes[column - 4];
  }
  std::int32_t timeStamp = query.GetInt(row, 9);

  CName name(kFromRecNum);
  name.SetRecNum(nameRecnum);
  // Both buffers start zeroed, so a transaction without a name passes empty strings to the context
  // instead of unset memory.
  char nameId[CAbstractEdListElement::kListIdentSize] = {};
  char qualifiedName[CAbstractEdListElement::kQualifiedNameSize] = {};
  if (nameType != KxEnumerations::kNameNoType) {
    Util::Status status;
    name.GenerateListIdent(status, nameId);
    name.GetQualifiedName(qualifiedName);
  }
  Util::TString id;
  ContextTxnInfo::MakeTxnID(id, transaction, timeStamp);
  return new TxnAttachmentContext(id, view, number, date, nameId, nameType, qualifiedName);
}

}  // namespace

bool AttachmentContext::s_isCloudUpdateEnabled = true;
bool AttachmentContext::s_isCloudUpdateEnabledByDefault = true;
bool AttachmentContext::s_isCloudUpdateNeeded = false;
int AttachmentContext::s_cloudUpdateNestingCount = 0;

AttachmentContext::~AttachmentContext() = default;

// Returns a reference, either into the map or to one static empty string, so a missing field reads
// as an empty one. The map must outlive the use of the result.
const Util::TString& AttachmentContext::ValueForField(int id, const DocManFieldMap& map) {
  static const Util::TString empty;
  auto it = map.find(id);
  return it == map.end() ? empty : it->second;
}

bool AttachmentContext::IsFieldEmpty(int id, const DocManFieldMap& map) {
  return ValueForField(id, map).IsEmpty();
}

bool AttachmentContext::IsCloudUpdateEnabled() {
  return s_isCloudUpdateEnabled;
}

// Sets the current state together with the state that the outermost EndBlockingCloudUpdates
// restores.
void AttachmentContext::SetIsCloudUpdateEnabledByDefault(bool enabled) {
  s_isCloudUpdateEnabled = enabled;
  s_isCloudUpdateEnabledByDefault = enabled;
}

// Only the outermost Begin turns updates off and clears the needed flag. A nested Begin just
// raises the count, so an update noted earlier in the block is not forgotten.
void AttachmentContext::BeginBlockingCloudUpdates() {
  if (s_cloudUpdateNestingCount == 0) {
    s_isCloudUpdateEnabled = false;
    s_isCloudUpdateNeeded = false;
  }
  ++s_cloudUpdateNestingCount;
}

bool AttachmentContext::EndBlockingCloudUpdates() {
  // An End without its Begin must not open a block the next Begin would
  // then fail to start.
  if (s_cloudUpdateNestingCount <= 0) {
    s_cloudUpdateNestingCount = 0;
    return false;
  }
  // An inner End stops here with false. After two Begins the count goes from 2 to 1 and updates
  // stay off; the second End brings it to 0 and restores the default.
  if (--s_cloudUpdateNestingCount != 0) return false;
  s_isCloudUpdateEnabled = s_isCloudUpdateEnabledByDefault;
  // True tells the caller that an update was held back during the block and that document
  // management is active or local storage is on. The needed flag itself stays set until the next
  // outermost Begin.
  return s_isCloudUpdateNeeded && (DocManStatusMgr::GetDocManActivatedState() || DocManUtil::IsLocalStorageEnabled());
}

std::int32_t AttachmentContext::GetLocalStorageCount() const {
  // The records fetched for counting belong to this method and are freed here; the vector keeps
  // its size, so the count can still be read afterwards.
  std::vector<AttachmentRecord*> records;
  GetListFromLocalStorage(records);
  for (AttachmentRecord* record : records) delete record;
  return static_cast<std::int32_t>(records.size());
}

// The kind selects the table in which `ident` is looked up. The company, kind 4, has no record
// number and ignores `ident`. An unknown kind gives null.
AttachmentContext* AttachmentContext::CreateContextFromDBEntityValues(const DocManUtil::ContextInfoForDBTag& key) {
  switch (key.kind) {
    case 1:
      return ListContext<CName, ContextNameInfo>(key.ident);
    case 2:
      return ListContext<CAccnt, ContextAccountInfo>(key.ident);
    case 3:
      return ListContext<CItem, ContextItemInfo>(key.ident);
    case 4:
      return new CompanyAttachmentContext(new ContextCompanyInfo(PrefGetPrefHandle()));
    case 5:
      return TransactionContext(key.ident);
    default:
      return nullptr;
  }
}

AttachmentContext* AttachmentContext::CreateContextFromFieldMap(const DocManFieldMap& map) {
  // The order of the tests decides: a map with field 15 filled makes a transaction context even if
  // 19 or 21 is filled too.
  if (!IsFieldEmpty(15, map)) return new TxnAttachmentContext(map);
  Util::TString roles = ValueForField(34, map);
  if (!IsFieldEmpty(19, map)) return new EdListAttachmentContext(new ContextNameInfo(map), roles);
  if (!IsFieldEmpty(21, map)) return new EdListAttachmentContext(new ContextAccountInfo(map), roles);
  // Without 15, 19 and 21, field 26 must be filled, and field 23 then tells the two remaining
  // cases apart: "2" makes an item context, "1" the company's. Other values give null.
  if (IsFieldEmpty(26, map)) return nullptr;
  const Util::TString& kind = ValueForField(23, map);
  if (kind == "2") return new EdListAttachmentContext(new ContextItemInfo(map), roles);
  if (kind == "1") return new CompanyAttachmentContext(new ContextCompanyInfo(PrefGetPrefHandle()), roles);
  return nullptr;
}
