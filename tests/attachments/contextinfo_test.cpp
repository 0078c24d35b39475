// Context infos and contexts apart from their online fields: transaction
// ids, reading online records, row keys, titles and summaries, change
// detection and the access roles of each kind of object.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/elementcorelib.h"
#include "host/hosttxnlib.h"
#include "host/prefslib.h"
#include "host/sim.h"
#include "online/docmanpermissionbuckets.h"
#include "paperdeck/companyattachmentcontext.h"
#include "paperdeck/contextaccountinfo.h"
#include "paperdeck/contextcompanyinfo.h"
#include "paperdeck/contextiteminfo.h"
#include "paperdeck/contextnameinfo.h"
#include "paperdeck/contexttxninfo.h"
#include "paperdeck/edlistattachmentcontext.h"
#include "paperdeck/txnattachmentcontext.h"
#include "tests/support/companyfixture.h"

namespace {

namespace sim = korvex::sim;

// Record 42 with time stamp 1000, the same pair as the first case of the id test below.
const char* const kTxnIdText = "8000002A-1000";

std::string Text(const Util::TString& text) {
  return text.c_str();
}

class ContextInfoTest : public kxtest::CompanyFileTest {};

// Each case goes both ways: the id is made from record number and time stamp, then parsed back
// through an info. For 42, hex 2A, setting bit 31 gives 8000002A. The time stamp follows as a
// signed decimal, so -5 yields two dashes in a row, and a parser must not take the second one for
// a separator.
TEST_F(ContextInfoTest, TransactionIdsHaveBit31SetInTheirRecordNumber) {
  const struct {
    TransPtrType recnum;
    std::int32_t timeStamp;
    const char* id;
  } kCases[] = {
      {42, 1000, "8000002A-1000"},
      {1, 0, "80000001-0"},
      {1, -5, "80000001--5"},
      {0x7FFFFFFF, INT32_MIN, "FFFFFFFF--2147483648"},
      {0x12345, INT32_MAX, "80012345-2147483647"},
  };
  for (const auto& c : kCases) {
    Util::TString id;
    ContextTxnInfo::MakeTxnID(id, c.recnum, c.timeStamp);
    EXPECT_EQ(Text(id), c.id);
    ContextTxnInfo info;
    info.SetID(id);
    // The row key holds the record number without bit 31: "80012345-2147483647" has to come back
    // as 0x12345. The time stamp has no place in the key.
    DocManUtil::ContextInfoForDBTag key;
    info.GetContextInfoForDB(key);
    EXPECT_EQ(key.ident, c.recnum) << c.id;
  }
}

TEST_F(ContextInfoTest, OnlineRecordsGiveTheirObjectsIdentity) {
  // Names: the view is the name type plus one; no type gives 255 and 256.
  const struct {
    const char* type;
    // The type is read as a 32-bit number and the view is that number plus one, cut to a short.
    // "99999999999" is too large and stops at INT32_MAX; one more has all its low 16 bits clear,
    // so the view is 0. A missing type gives 255, hence view 256.
    KxEnumerations::NameTypeType nameType;
    short view;
  } kNames[] = {{"", 255, 256}, {"3", 3, 4}, {"0", 0, 1}, {"99999999999", INT32_MAX, static_cast<short>(0)}};
  for (const auto& c : kNames) {
    DocManFieldMap map{{19, "80000005-7"}, {20, "Chen, Wei"}};
    // For the first case field 18 stays out of the map altogether, so it covers a record without
    // the field and not one with an empty value.
    if (*c.type) map[18] = c.type;
    ContextNameInfo info(map);
    EXPECT_EQ(info.GetNameType(), c.nameType) << c.type;
    EXPECT_EQ(info.GetListView(), c.view) << c.type;
    EXPECT_EQ(info.GetListType(), KxEnumerations::kEdListName);
    EXPECT_EQ(Text(info.GetID()), "80000005-7");
    EXPECT_EQ(Text(info.GetQualifiedName()), "Chen, Wei");
  }
  // Items and accounts: an empty type is none (32767), "0" is type 0.
  EXPECT_EQ(ContextItemInfo(DocManFieldMap{{26, "80000001-1"}}).GetItemType(), 32767);
  // Type 0 is a real type and must not be mixed up with the 32767 that marks a missing one.
  EXPECT_EQ(ContextItemInfo(DocManFieldMap{{26, "80000001-1"}, {24, "0"}}).GetItemType(), 0);
  EXPECT_EQ(ContextAccountInfo(DocManFieldMap{{21, "80000001-1"}}).GetAccountType(), 32767);
  EXPECT_EQ(ContextAccountInfo(DocManFieldMap{{21, "80000001-1"}, {28, "0"}}).GetAccountType(), 0);
  // Transactions: the date comes back as milliseconds since 1970.
  ContextTxnInfo txn;
  // 1720051200 seconds are exactly 19908 days after the start of 1970, which is July 4, 2024. The
  // extra 123 milliseconds must not disturb the day.
  txn.PopulateFromFieldMap({{14, "19"}, {15, kTxnIdText}, {16, "5001"}, {17, "1720051200123"}});
  EXPECT_EQ(txn.GetViewType(), 19);
  EXPECT_EQ(txn.GetDate(), DateType32::FromYMD(2024, 7, 4));
  EXPECT_EQ(Text(txn.GetDocNumber()), "5001");
  // The same info is filled a second time from a map without date and view. Both must fall back to
  // zero and not keep the values of the first record.
  txn.PopulateFromFieldMap({{15, kTxnIdText}});
  EXPECT_TRUE(txn.GetDate().IsZero());
  EXPECT_EQ(txn.GetViewType(), 0);
}

// A row of the company file finds its object by kind, type and ident, and shows the text. The
// kinds expected here are 1 for names, 2 for accounts, 3 for items, 4 for the company and 5 for
// transactions. The ident is the record number from the id: 8000001F gives 31.
TEST_F(ContextInfoTest, RowKeysTitlesAndSummaries) {
  auto day = DateType32::FromYMD(2024, 3, 9);
  const struct {
    const char* what;
    // The maker hands over a plain pointer; the loop puts it into a unique_ptr at once.
    std::function<AttachmentContext*()> make;
    DocManUtil::ContextInfoForDBTag key;
    const char* title;
  } kCases[] = {
      {"invoice with number, name and date",
       [&] {
         // The summary is put together from the parts that are present: title, number, "for" with
         // the name, "on" with the date. The cases after this one leave parts out, and their
         // connecting words must go with them.
         return new TxnAttachmentContext("8000002A-1000", kTViewInvoice, "1001", day, "80000003-9", 0, "Acme:Deck");
       },
       {5, 1, 42, "Invoice 1001 for Acme:Deck on 03/09/2024"},
       "Invoice"},
      {"check without number or name",
       [&] { return new TxnAttachmentContext("80000005-1", kTViewCheck, "", day, "", 255, ""); },
       {5, 19, 5, "Check on 03/09/2024"},
       "Check"},
      {"bill with a number only",
       [&] { return new TxnAttachmentContext("80000006-1", kTViewBill, "INV-7", NullDate(), "", 255, ""); },
       {5, 2, 6, "Bill INV-7"},
       "Bill"},
      {"a view without a title has no summary at all",
       [&] { return new TxnAttachmentContext("80000007-1", 77, "12", day, "80000003-9", 0, "Acme"); },
       {5, 77, 7, ""},
       ""},
      {"vendor",
       [] {
         // The context becomes the owner of the info, so it is made with new and not deleted here.
         auto* info = new ContextNameInfo;
         info->PopulateFromValues("80000010-3", KxEnumerations::kNameVendor, "Acme Lumber");
         return new EdListAttachmentContext(info);
       },
       {1, 1, 16, "Acme Lumber"},
       "Vendor"},
      {"item",
       [] {
         return new EdListAttachmentContext(new ContextItemInfo({{26, "80000004-2"}, {27, "Tile"}, {24, "2"}}));
       },
       {3, 2, 4, "Tile"},
       "Item"},
      {"account",
       [] {
         return new EdListAttachmentContext(new ContextAccountInfo({{21, "8000001F-2"}, {22, "Rent"}, {28, "12"}}));
       },
       {2, 12, 31, "Rent"},
       "Account"},
      {"list context without info", [] { return new EdListAttachmentContext(nullptr); }, {0, 0, 0, ""}, ""},
      {"company",
       [] { return new CompanyAttachmentContext(new ContextCompanyInfo(PrefGetPrefHandle())); },
       {4, -1, 0, "Company: Demo Company"},
       "Company File"},
      {"company without info",
       [] { return new CompanyAttachmentContext(nullptr); },
       {0, 0, 0, "Company"},
       "Company File"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<AttachmentContext> context(c.make());
    DocManUtil::ContextInfoForDBTag key = context->GetContextInfoForDB();
    EXPECT_EQ(key.kind, c.key.kind);
    EXPECT_EQ(key.type, c.key.type);
    EXPECT_EQ(key.ident, c.key.ident);
    EXPECT_EQ(Text(key.text), Text(c.key.text));
    // The summary and the text of the row key have to be the same string. Rows store this text,
    // and a difference would make a row disagree with what the context shows.
    EXPECT_EQ(Text(context->GetSummaryText()), Text(c.key.text));
    EXPECT_EQ(Text(context->GetTitle()), c.title);
  }
}

TEST_F(ContextInfoTest, ContextsFromHostObjectsTakeTheirIdentity) {
  const sim::TransactionEntry* named = nullptr;
  std::vector<sim::TransactionEntry> txns = sim::ListTransactions();
  // The loop variable must be a reference, since the address kept has to point into the vector,
  // which lives to the end of the test. With several matches the last one is used.
  for (const auto& t : txns)
    if (t.nameRecnum != 0 && !t.docNumber.empty()) named = &t;
  ASSERT_NE(named, nullptr);
  CTransaction transaction(named->recnum);
  // The context below reads the open transaction, so the test stops here if it could not be
  // loaded.
  ASSERT_NE(transaction.GetTEditHandle(), nullptr);
  TxnAttachmentContext context(transaction);
  EXPECT_EQ(Text(context.GetTxnInfo().GetID()), named->txnID);
  EXPECT_EQ(Text(context.GetTxnInfo().GetDocNumber()), named->docNumber);
  EXPECT_EQ(context.GetTxnInfo().GetDate().DayNumber(), named->date);
  EXPECT_EQ(Text(context.GetNameInfo().GetQualifiedName()), named->nameText);
  EXPECT_EQ(context.GetNameInfo().GetNameType(), named->nameType);
  EXPECT_EQ(context.GetNameInfo().GetListView(), named->nameType + 1);

  // A job: a sub-entry, with the customer's name before its own.
  for (const sim::ListEntry& n : sim::ListNames()) {
    // Top-level names have no parent and no colon in their full name. The first sub-entry is
    // enough, so the loop ends after it.
    if (n.parentRecnum == 0) continue;
    ContextNameInfo info(CName(n.recnum, 1));
    EXPECT_EQ(Text(info.GetQualifiedName()), n.qualifiedName);
    EXPECT_NE(n.qualifiedName.find(':'), std::string::npos);
    EXPECT_EQ(Text(info.GetID()), n.listIdent);
    EXPECT_EQ(info.GetListView(), n.type + 1);
    break;
  }
}

TEST_F(ContextInfoTest, ChangesAreTheIdentityAndTheAccessRoles) {
  auto day = DateType32::FromYMD(2024, 3, 9);
  // The base for the comparisons. The variants after it differ in one value at a time, so each
  // result can be put down to that value.
  TxnAttachmentContext a("8000002A-1000", kTViewInvoice, "1001", day, "80000003-9", 0, "Acme");
  TxnAttachmentContext same = a;
  EXPECT_FALSE(a.ContextDataChanged(same));
  TxnAttachmentContext renumbered("8000002A-1000", kTViewInvoice, "1002", day, "80000003-9", 0, "Acme");
  EXPECT_TRUE(a.ContextDataChanged(renumbered));
  TxnAttachmentContext renamed("8000002A-1000", kTViewInvoice, "1001", day, "80000003-9", 0, "Acme Corp");
  EXPECT_TRUE(a.ContextDataChanged(renamed));
  // Differing only in the access roles (read from an online record).
  DocManFieldMap map{{14, "1"}, {15, "8000002A-1000"}, {16, "1001"}, {17, "1709942400000"},
                     {18, "0"}, {19, "80000003-9"},    {20, "Acme"}, {34, "PAP"}};
  // The context made from values has the invoice's roles, SAR, while the record says PAP.
  // Everything else agrees, including the date: 1709942400000 milliseconds is March 9, 2024.
  EXPECT_TRUE(a.ContextDataChanged(TxnAttachmentContext(map)));
  map[34] = "SAR";
  // With field 34 back to SAR the contexts are equal again, which shows that the roles alone made
  // the difference above.
  EXPECT_FALSE(a.ContextDataChanged(TxnAttachmentContext(map)));

  // A name compared with an item: reported through the verify call, and
  // unchanged when the base data are equal.
  ContextNameInfo name;
  name.PopulateFromValues("80000003-9", 0, "Acme");
  ContextItemInfo item({{26, "80000003-9"}, {27, "Acme"}});
  // The classes differ, so the name's own fields cannot be compared. What is left is the id and
  // full name that both share, and these are equal.
  EXPECT_FALSE(name.ContextDataChanged(item));
  EXPECT_NE(Log().find("Cannot Continue--check for pOld failed."), std::string::npos);
  // Compares the shared data only, so a different full name is enough for a change even though the
  // other object is an item.
  EXPECT_TRUE(name.ContextInheritedDataChanged(ContextItemInfo({{26, "80000003-9"}, {27, "Acme Co"}})));

  // List contexts without an info count as unchanged; the company never
  // changes.
  EdListAttachmentContext empty(nullptr);
  // The context gets a copy of the info because it would otherwise delete an object that lives on
  // the stack.
  EXPECT_FALSE(EdListAttachmentContext(new ContextNameInfo(name)).ContextDataChanged(empty));
  CompanyAttachmentContext company(new ContextCompanyInfo);
  EXPECT_FALSE(company.ContextDataChanged(company));
}

TEST_F(ContextInfoTest, AccessRolesFollowTheKindOfObject) {
  const struct {
    TViewType view;
    const char* roles;
  } kTransactions[] = {
      {kTViewInvoice, "SAR"}, {kTViewBill, "PAP INV"}, {kTViewCheck, "CCC"},       {kTViewBillPayment, "PAP CCC"},
      {kTViewPaycheck, "PE"}, {kTViewJournal, "SAA"},  {kTViewDeposit, "SAR CCC"}, {0, "SAR PAP CCC TT INV PE"},
  };
  // The view type is the only value set, so the roles have to follow from it alone. View 0 matches
  // no kind of transaction and gets all six roles. The strings are compared whole, so the order of
  // the roles matters.
  for (const auto& c : kTransactions) {
    ContextTxnInfo info;
    info.SetViewType(c.view);
    EXPECT_EQ(Text(DocManPermissionBuckets::GetTxnAccessRoles(info)), c.roles) << c.view;
  }
  const struct {
    KxEnumerations::NameTypeType type;
    const char* roles;
  } kNames[] = {{0, "SAR PAP"}, {1, "PAP CCC INV"}, {2, "PE"}, {3, "SAR PAP CCC TT INV PE"}};
  // Type 3 lies outside the three kinds with roles of their own and gets the full set, as view 0
  // does for transactions.
  for (const auto& c : kNames) {
    ContextNameInfo info;
    info.PopulateFromValues("80000001-1", c.type, "x");
    EXPECT_EQ(Text(EdListAttachmentContext(new ContextNameInfo(info)).GetContextInfoForDB().text), "x");
    EXPECT_EQ(Text(DocManPermissionBuckets::GetEdListAccessRoles(info)), c.roles) << c.type;
  }
  EXPECT_EQ(Text(DocManPermissionBuckets::GetEdListAccessRoles(ContextItemInfo())), "SAR PAP CCC INV");
  EXPECT_EQ(Text(DocManPermissionBuckets::GetEdListAccessRoles(ContextAccountInfo())), "SAA");
}

TEST_F(ContextInfoTest, ACopiedListContextOwnsACopyOfItsInfo) {
  auto* info = new ContextItemInfo({{26, "80000004-2"}, {27, "Tile"}, {24, "2"}});
  auto original = std::make_unique<EdListAttachmentContext>(info, "SAR");
  EdListAttachmentContext copy(*original);
  // Starts without an info, so the assignment has to create one and not just overwrite an existing
  // one.
  EdListAttachmentContext assigned(nullptr);
  assigned = *original;
  EXPECT_NE(copy.GetEdListElementInfo(), info);
  EXPECT_NE(assigned.GetEdListElementInfo(), info);
  // The copy must keep the concrete class. A copy through the base class alone would lose the item
  // type that is checked further down.
  ASSERT_NE(dynamic_cast<ContextItemInfo*>(copy.GetEdListElementInfo()), nullptr);
  original.reset();  // its info goes; the copies' stay whole
  EXPECT_EQ(Text(copy.GetSummaryText()), "Tile");
  EXPECT_EQ(Text(assigned.GetTitle()), "Item");
  EXPECT_EQ(dynamic_cast<ContextItemInfo*>(assigned.GetEdListElementInfo())->GetItemType(), 2);
  // Assigns the context to itself through a second name. An assignment that deleted its own info
  // before copying would have nothing left to copy, and the summary would no longer be "Tile".
  EdListAttachmentContext& itself = assigned;
  assigned = itself;
  EXPECT_EQ(Text(assigned.GetSummaryText()), "Tile");
}

}  // namespace
