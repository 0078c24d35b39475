// The re-sync of the reconciliation: the attached-document table's online
// rows are replaced by the store's records only once those are read, in one
// database transaction; any failure leaves the rows the table had.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "host/sim.h"
#include "maintenance/resynconlineattacheddocs.h"
#include "paperdeck/doccenterdataprovider.h"
#include "tests/maintenance/reconcilefixture.h"

namespace {

namespace sim = korvex::sim;
using kxtest::ReconcileTest;
using vaultrix::Fault;
using vaultrix::ReplyShape;

// What a row says, its id included.
typedef std::tuple<std::int32_t, int, int, std::int32_t, std::int32_t, bool, std::string, std::string> RowText;
std::vector<RowText> Rows() {
  std::vector<RowText> rows;
  for (const DBAttachedDocStruct& r : sim::ListAttachedDocs())
    rows.emplace_back(r.attachedDocID, r.kind, r.type, r.ident, r.recordID, r.locallyAttached, r.fileName.c_str(),
                      r.attachedTo.c_str());
  return rows;
}

class ResyncTest : public ReconcileTest {};

TEST_F(ResyncTest, TheOnlineRowsAreReplacedOnlyOnceTheStoresRecordsAreRead) {
  const std::vector<std::int32_t> v = Vendors(2);
  const sim::TransactionEntry txn = sim::ListTransactions()[2];
  Attach(kTxn, txn.recnum, "invoice.pdf", true);
  const std::string moved = Attach(kName, v[0], "w9.pdf", true);
  Attach(kTxn, txn.recnum, "scan.pdf", false);
  // Meanwhile the store's record moved to the other vendor.
  const sim::ListEntry other = sim::ListNames()[static_cast<std::size_t>(v[1] - 1)];
  ASSERT_TRUE(Server().EditRecord(kDemoDbid, vaultrix::Table::kDocuments, moved,
                                  {{19, other.listIdent}, {20, other.qualifiedName}}));
  const std::vector<RowText> before = Rows();
  ASSERT_EQ(before.size(), 3u);

  const struct {
    const char* what;
    Fault fault;
  } kFaults[] = {
      {"a service error", Fault::ServiceError("API_DoQuery", vaultrix::errc::kAccessDenied)},
      {"an HTTP error", Fault::HttpStatus("API_DoQuery", 500)},
      {"a reply that is no XML", Fault::Shape("API_DoQuery", ReplyShape::kMalformed)},
      {"half a reply", Fault::Shape("API_DoQuery", ReplyShape::kTruncated)},
      {"a dropped connection", Fault::Drop("API_DoQuery")},
  };
  for (const auto& c : kFaults) {
    SCOPED_TRACE(c.what);
    // Every attempt fails: the client tries a dropped request again.
    Fault fault = c.fault;
    fault.times = -1;
    Server().AddFault(fault);
    ResyncOnlineAttachedDocs();
    EXPECT_EQ(Rows(), before);
    Server().ClearFaults();
  }
  // The first write (the online rows deleted) or the second (the records
  // added) fails: the transaction is undone.
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    sim::FailNthCall(sim::Fault::kAttachedDocWrite, nth);
    ResyncOnlineAttachedDocs();
    sim::ClearFaults();
    EXPECT_EQ(Rows(), before);
  }
  // Without a ticket the store is not asked (and no sign-in form shows).
  DocManUtil::ClearSignInState();
  Server().ClearRequests();
  ResyncOnlineAttachedDocs();
  EXPECT_EQ(Rows(), before);
  EXPECT_TRUE(Server().Requests().empty());

  // Then it succeeds: the online rows are the store's records; the local
  // row is the same row.
  ASSERT_FALSE(SignIn().empty());
  DocCenterDataProvider::s_isMainDocListDirty = false;
  ResyncOnlineAttachedDocs();
  EXPECT_TRUE(DocCenterDataProvider::s_isMainDocListDirty);
  const std::vector<DBAttachedDocStruct> rows = sim::ListAttachedDocs();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(RowText(Rows()[0]), before[2]) << "the local row stays";
  int onOther = 0;
  for (const DBAttachedDocStruct& r : rows) onOther += r.kind == 1 && r.ident == v[1] && !r.locallyAttached ? 1 : 0;
  EXPECT_EQ(onOther, 1);
}

}  // namespace
