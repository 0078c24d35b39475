// A reconciliation run against the test server over HTTPS: after a merge,
// after a condense, without the online Administrator role, on a file with
// nothing to do, and on records that come out of the store's order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/hostlistslib.h"
#include "host/sim.h"
#include "maintenance/docmanaccountantscopyimportreconcilehelper.h"
#include "maintenance/docmancondensereconcilehelper.h"
#include "maintenance/docmanedlistmergereconcilehelper.h"
#include "maintenance/docmanreconcilehelper.h"
#include "tests/maintenance/reconcilefixture.h"
#include "tests/support/localfiles.h"

namespace {

namespace fs = std::filesystem;
namespace sim = korvex::sim;
using kxtest::ReconcileTest;
using vaultrix::Table;

constexpr std::int32_t kNames = KxEnumerations::kEdListName;

class ReconcileRunTest : public ReconcileTest {};

TEST_F(ReconcileRunTest, AfterAMergeEveryDocumentFollowsTheSurvivor) {
  const std::vector<std::int32_t> v = Vendors(4);
  ASSERT_EQ(v.size(), 4u);
  const std::string awayOnline = Attach(kName, v[0], "w9.pdf", true);
  const std::string keptOnline = Attach(kName, v[1], "contract.pdf", true);
  Attach(kName, v[0], "receipt.pdf", false);
  Attach(kName, v[1], "invoice.pdf", false);
  // A second merge into a vendor with no document of its own, which sorts
  // after the one merged away: its new flag is not taken back when the
  // pass reaches it.
  const std::string onlyOnline = Attach(kName, v[2], "quote.pdf", true);
  const sim::ListEntry survivor = sim::ListNames()[static_cast<std::size_t>(v[1] - 1)];
  const sim::ListEntry second = sim::ListNames()[static_cast<std::size_t>(v[3] - 1)];
  ASSERT_TRUE(sim::MergeListElements(kNames, v[0], v[1]));
  ASSERT_TRUE(sim::MergeListElements(kNames, v[2], v[3]));
  ASSERT_FALSE(Flag(kName, v[3]));

  Server().ClearRequests();
  Driver().ExpectMessage(289, 1);
  Driver().ExpectMessage(125);
  EXPECT_EQ(sim::RunCommand("kxw:docman_reconcile_after_merge"), 0);
  Driver().VerifyAllUsed();

  vaultrix::FieldMap away = Fields(awayOnline);
  EXPECT_EQ(away[19], survivor.listIdent);
  EXPECT_EQ(away[20], survivor.qualifiedName);
  EXPECT_EQ(away[6], "w9.pdf") << "the record keeps its document";
  EXPECT_EQ(Fields(keptOnline)[19], survivor.listIdent);
  EXPECT_EQ(Fields(onlyOnline)[19], second.listIdent);
  EXPECT_TRUE(Flag(kName, v[1]));
  EXPECT_TRUE(Flag(kName, v[3]));
  EXPECT_FALSE(Flag(kName, v[0]));

  // What went over the wire: the records of an object, in the company
  // file's order, and one import of the two re-attached records.
  const std::vector<vaultrix::ReceivedRequest> queries = Server().RequestsWithAction("API_DoQuery");
  ASSERT_EQ(queries.size(), 2u) << "the pass's query and the re-sync's";
  for (const char* part : {"<query>{'15'.XEX.''} OR {'19'.XEX.''} OR {'21'.XEX.''} OR {'26'.XEX.''}</query>",
                           "<clist>3.34.14.15.16.17.33.18.19.20.28.21.22.23.24.25.26.27.40</clist>",
                           "<slist>15.19.21.23.26</slist>", "<fmt>structured</fmt>"})
    EXPECT_NE(queries[0].body.find(part), std::string::npos) << part << "\n" << queries[0].body;
  const std::vector<vaultrix::ReceivedRequest> imports = Server().RequestsWithAction("API_ImportFromCSV");
  ASSERT_EQ(imports.size(), 1u);
  const std::string& csv = imports[0].body;
  EXPECT_NE(csv.find("<clist>3.34.14.15.16.17.33.18.19.20.28.21.22.23.24.25.26.27.40</clist>"), std::string::npos);
  EXPECT_NE(csv.find("\"" + awayOnline + "\","), std::string::npos) << csv;
  EXPECT_NE(csv.find("\"" + onlyOnline + "\","), std::string::npos) << csv;
  EXPECT_EQ(csv.find("\"" + keptOnline + "\","), std::string::npos) << "a record that fits is not sent";

  // The table and local storage: every document of the first two vendors
  // is attached to the one kept.
  int onSurvivor = 0;
  for (const DBAttachedDocStruct& row : sim::ListAttachedDocs()) onSurvivor += row.kind == 1 && row.ident == v[1];
  EXPECT_EQ(onSurvivor, 4);
  EXPECT_EQ(sim::ListAttachedDocs().size(), 5u);
  const fs::path folder = Root() / "List" / "Name" / survivor.listIdent;
  EXPECT_TRUE(fs::exists(folder / "receipt.pdf"));
  EXPECT_TRUE(fs::exists(folder / "invoice.pdf"));
}

TEST_F(ReconcileRunTest, ACondenseOrphansTheRemovedTransactionsDocuments) {
  const std::vector<sim::TransactionEntry> txns = sim::ListTransactions();
  const sim::TransactionEntry old = txns.front(), kept = txns.back();
  ASSERT_LT(old.date, kept.date);
  const std::string orphan = Attach(kTxn, old.recnum, "receipt.pdf", true);
  const std::string keptRid = Attach(kTxn, kept.recnum, "bill.pdf", true);
  Attach(kTxn, old.recnum, "scan.pdf", false);
  SetFlag(kTxn, old.recnum, true);
  SetFlag(kTxn, kept.recnum, false);
  ASSERT_TRUE(sim::CondenseCompanyFile(DateType32(old.date + 1)));

  // One flag set and two orphans: the singular piece, then the plural one.
  EXPECT_EQ(Run<DocManCondenseReconcileHelper>(290, CountsText(0, 1, 2, 0, 0)), S_OK);
  vaultrix::FieldMap fields = Fields(orphan);
  EXPECT_EQ(fields.count(15), 0u);
  EXPECT_EQ(fields[40], "1");
  EXPECT_EQ(fields[6], "receipt.pdf");
  fields = Fields(keptRid);
  EXPECT_EQ(fields[15], kept.txnID);
  EXPECT_EQ(fields.count(40), 0u);
  EXPECT_TRUE(Flag(kTxn, kept.recnum));

  // The table holds the orphan in the Inbox, and the local file moved there.
  EXPECT_TRUE(fs::exists(Root() / "Inbox" / "scan.pdf"));
  EXPECT_FALSE(fs::exists(Root() / "Txn" / old.txnID));
  int inInbox = 0;
  for (const DBAttachedDocStruct& row : sim::ListAttachedDocs()) inInbox += row.kind == 6 ? 1 : 0;
  EXPECT_EQ(inInbox, 2);
}

TEST_F(ReconcileRunTest, WithoutTheOnlineAdministratorRoleOnlyTheMergeRunsOnline) {
  // A vanished name's local file: the local sweep runs whatever the rights.
  const std::int32_t gone = Vendors(3)[2];
  Attach(kName, gone, "note.txt", false);
  ASSERT_TRUE(sim::DeleteListElement(kNames, gone));
  Server().SetUserRoles(kDemoUser, {"Participant"});
  const struct {
    const char* what;
    int prompt;
    std::string warning;  // by text, or by number when it is a number
    HRESULT result;
  } kCases[] = {
      {"on demand", 286, "[host message 2252] to check the attached documents against the company file",
       static_cast<HRESULT>(0x80043821u)},
      {"after a condense", 290, "2260", static_cast<HRESULT>(0x80043821u)},
      {"after an accountant's copy", 291, "2261", static_cast<HRESULT>(0x80043821u)},
  };
  bool first = true;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Server().ClearRequests();
    Driver().ExpectMessage(c.prompt, 1);
    if (c.warning.find(' ') != std::string::npos) {
      Driver().ExpectMessageText(c.warning);
    } else {
      Driver().ExpectMessage(std::stoi(c.warning));
    }
    Driver().ExpectMessageText(first ? CountsText(0, 0, 1, 0, 0) : NothingToDoText());
    HRESULT result = S_OK;
    if (c.prompt == 286) result = DocManReconcileHelper().Reconcile();
    if (c.prompt == 290) result = DocManCondenseReconcileHelper().Reconcile();
    if (c.prompt == 291) result = DocManAccountantsCopyImportReconcileHelper().Reconcile();
    Driver().VerifyAllUsed();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Server().RequestsWithAction("API_DoQuery").size(), 1u) << "only the re-sync's query";
    first = false;
  }
  EXPECT_TRUE(fs::exists(Root() / "Inbox" / "note.txt"));

  // The merge's run needs no role: its query goes out.
  Server().ClearRequests();
  Driver().ExpectMessage(289, 1);
  Driver().ExpectMessage(125);
  EXPECT_EQ(DocManEdListMergeReconcileHelper().Reconcile(), S_OK);
  Driver().VerifyAllUsed();
  EXPECT_EQ(Server().RequestsWithAction("API_DoQuery").size(), 2u) << "the pass's query and the re-sync's";
}

TEST_F(ReconcileRunTest, AConsistentFileHasNothingToDo) {
  const std::int32_t vendor = Vendors(1)[0];
  const sim::TransactionEntry txn = sim::ListTransactions()[3];
  Attach(kTxn, txn.recnum, "invoice.pdf", true);
  Attach(kTxn, txn.recnum, "copy.pdf", true);
  Attach(kTxn, txn.recnum, "scan.pdf", false);
  Attach(kName, vendor, "w9.pdf", true);
  Attach(kItem, 3, "spec.pdf", true);
  Attach(kAccount, 5, "statement.pdf", true);
  Attach(kCompany, 0, "policy.pdf", true);

  // The first run sets the flags of the five objects: the company file's
  // side only, so nothing is sent online.
  Server().ClearRequests();
  EXPECT_EQ(Run<DocManReconcileHelper>(286, CountsText(0, 5, 0, 0, 0)), S_OK);
  EXPECT_EQ(Imports(), 0u);
  for (const auto& [kind, recnum] : std::vector<std::pair<Kind, std::int32_t>>{
           {kTxn, txn.recnum}, {kName, vendor}, {kItem, 3}, {kAccount, 5}, {kCompany, 0}})
    EXPECT_TRUE(Flag(kind, recnum)) << kind;

  // Then everything fits.
  EXPECT_EQ(Run<DocManReconcileHelper>(286, NothingToDoText()), S_OK);
  EXPECT_EQ(Imports(), 0u);
  EXPECT_EQ(sim::ListAttachedDocs().size(), 7u);

  // A declined question or a refused approval ends the run before anything
  // is read or written.
  Server().ClearRequests();
  Driver().ExpectMessage(286, 0);
  EXPECT_EQ(DocManReconcileHelper().Reconcile(), static_cast<HRESULT>(0x80043828u));
  sim::RefuseLaunchFeature(1041);
  EXPECT_EQ(DocManReconcileHelper().Reconcile(), static_cast<HRESULT>(0x80043827u));
  EXPECT_EQ(DocManEdListMergeReconcileHelper().Reconcile(), static_cast<HRESULT>(0x80043827u));
  Driver().VerifyAllUsed();
  EXPECT_TRUE(Server().Requests().empty());
}

TEST_F(ReconcileRunTest, RecordsOutOfTheStoresOrderChangeNothing) {
  const std::string item = Attach(kItem, 2, "spec.pdf", true);
  const std::vector<std::int32_t> v = Vendors(2);
  const std::string away = Attach(kName, v[0], "w9.pdf", true);
  ASSERT_TRUE(sim::MergeListElements(kNames, v[0], v[1]));
  // A damaged record of an unknown kind: the store sorts it after the items,
  // where the company file has no row of its type.
  Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "damaged.pdf"}, {23, "3"}, {26, "80000001-1"}});
  const vaultrix::FieldMap awayBefore = Fields(away);

  Server().ClearRequests();
  Driver().ExpectMessageText("[host message 2228] Unknown error occurred.");
  EXPECT_EQ(Run<DocManReconcileHelper>(286, NothingToDoText()), static_cast<HRESULT>(0x8004381Du));
  EXPECT_EQ(Imports(), 0u);
  EXPECT_EQ(Fields(away), awayBefore);
  EXPECT_FALSE(Flag(kItem, 2)) << "the flag the pass set before the damaged record is set back";
  EXPECT_NE(Log().find("out of the order of the company file"), std::string::npos);
  EXPECT_EQ(Log().find("Cannot Continue"), std::string::npos) << "no check of the module failed";
  // The re-sync still ran.
  EXPECT_EQ(Server().RequestsWithAction("API_DoQuery").size(), 2u);
}

}  // namespace
