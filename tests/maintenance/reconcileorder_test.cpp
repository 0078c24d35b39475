// The two sequences of the reconciliation's merge join agree: the online
// store returns the records of the reconciliation's query (sorted by
// transaction_id, name_id, account_id, x_kind, x_id) in the order in which
// the company file's record set hands out its rows, so that walking both
// once pairs every record with its object.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/featureslib.h"
#include "host/sim.h"
#include "maintenance/attachmentreconcilekorvexrow.h"
#include "maintenance/attachmentreconcilenpprow.h"
#include "maintenance/docmanreconcilekxrecordset.h"
#include "online/docmanconstants.h"
#include "online/docmanqueryresultsparser.h"
#include "online/docmanuploader.h"
#include "online/docmanutil.h"
#include "online/docmanxmlbuilder.h"
#include "online/idocmanqueryresultsparserclient.h"
#include "tests/support/onlinefixture.h"

namespace {

namespace sim = korvex::sim;

// Walks the record set alongside the reply, as the merge join does.
class MergeJoin : public IDocManQueryResultsParserClient {
 public:
  HRESULT RowCallback(DocManFieldMap& fields) override {
    AttachmentReconcileNPPRow online;
    online.SetFromFieldMap(&fields);
    if (!m_previous.empty()) {
      AttachmentReconcileNPPRow previous;
      previous.SetFromFieldMap(&m_previous);
      if (online < previous) outOfOrder.push_back(std::string(online.ToString()));
    }
    m_previous = fields;
    while (m_current != nullptr && *m_current < online) m_current = m_set.GetNext();
    if (m_current != nullptr && *m_current == online) {
      ++paired;
    } else {
      unpaired.push_back(std::string(online.GetKey()));
    }
    return 0;
  }

  int paired = 0;
  std::vector<std::string> unpaired;
  std::vector<std::string> outOfOrder;

 private:
  DocManReconcileKXRecordSet m_set{false};
  AttachmentReconcileKorvexRow* m_current = m_set.GetNext();
  DocManFieldMap m_previous;
};

class ReconcileOrderTest : public kxtest::OnlineTest {
 protected:
  void Add(const vaultrix::FieldMap& fields) { m_records.push_back(fields); }

  // Sends the reconciliation's record query and parses the reply into `client`.
  HRESULT Query(IDocManQueryResultsParserClient& client) {
    const DocManConstants& k = DocManConstants::Get();
    DocManXmlBuilder body(0);
    body.OpenMemory();
    body.SetTicket(DocManUtil::s_ticket);
    body.SetAppToken(DocManUtil::GetAppToken());
    body.OpenQuery();
    const Util::TString* const present[] = {&k.IdTransactionId, &k.IdNameId, &k.IdAccountId, &k.IdXId};
    for (const Util::TString* id : present) {
      if (id != present[0]) body.AddQueryJoin(k.JoinOr);
      body.AddQueryClause(*id, k.OperatorNotEquals, "");
    }
    body.CloseQuery();
    body.OpenColumnList();
    for (const char* id : {"3", "34", "14", "15", "16", "17", "33", "18", "19", "20", "28", "21", "22", "23", "24",
                           "25", "26", "27", "40"})
      body.AddColumn(id);
    body.CloseColumnList();
    body.OpenSortList();
    for (const char* id : {"15", "19", "21", "23", "26"}) body.AddColumn(id);
    body.CloseSortList();
    body.SetStructuredFormat();
    body.CloseMemory();
    Util::TString url;
    EXPECT_EQ(DocManUtil::GetTableURL(url), 0);
    DocManUploader uploader(0);
    uploader.SetURL(url);
    uploader.SetUploadData(body.GetRequestText());
    uploader.SetHeaders(k.ActionDoQuery);
    CSessionAnim animation(3);
    animation.DoAnimation(CBFunctor0([&] { uploader.TransportCallback(); }));
    if (uploader.GetResult() != 0) return uploader.GetResult();
    DocManQueryResultsParser parser(uploader.GetResponseFile(), &client);
    return parser.Parse();
  }

  // Stores the records in an order of their own, so that the store sorts.
  void Store() {
    std::mt19937 rng(7);
    std::shuffle(m_records.begin(), m_records.end(), rng);
    for (const vaultrix::FieldMap& r : m_records) Server().AddRecord(kDemoDbid, vaultrix::Table::kDocuments, r);
  }

 private:
  std::vector<vaultrix::FieldMap> m_records;
};

TEST_F(ReconcileOrderTest, EveryRecordPairsWithItsObjectInOneWalk) {
  ASSERT_FALSE(SignIn().empty());
  const std::vector<sim::ListEntry> items = sim::ListItems(), accounts = sim::ListAccounts(), names = sim::ListNames();
  const std::vector<sim::TransactionEntry> txns = sim::ListTransactions();
  ASSERT_GT(txns.size(), 300u);
  int expectPaired = 0;
  for (int i = 0; i < 2; ++i, ++expectPaired) Add({{23, "1"}, {26, "1"}, {8, "Lease"}});
  // Elements and transactions across the record numbers where their ids
  // take another hexadecimal digit (9/10, 15/16, 255/256).
  for (std::size_t i : {0, 8, 9, 14, 15}) {
    if (i < items.size()) Add({{23, "2"}, {26, items[i].listIdent}, {27, items[i].qualifiedName}}), ++expectPaired;
    if (i < accounts.size()) Add({{21, accounts[i].listIdent}, {22, accounts[i].qualifiedName}}), ++expectPaired;
    if (i < names.size()) Add({{19, names[i].listIdent}, {20, names[i].qualifiedName}}), ++expectPaired;
  }
  for (std::size_t i : {0, 8, 9, 14, 15, 254, 255, 256, 300}) {
    const sim::TransactionEntry& t = txns[i];
    vaultrix::FieldMap doc = {{15, t.txnID}, {16, t.docNumber}, {14, std::to_string(t.viewType)}};
    if (t.nameRecnum != 0) doc[19] = names[t.nameRecnum - 1].listIdent;  // a transaction carries its name too
    Add(doc);
    Add(doc);  // two documents of one transaction
    expectPaired += 2;
  }
  // Records of objects the company file no longer has, and the Inbox.
  const std::string gone = txns[20].txnID;
  ASSERT_TRUE(sim::DeleteTransaction(txns[20].recnum));
  Add({{15, gone}});
  Add({{19, "8000FFFF-1"}});
  Add({{8, "Inbox scan"}});
  Store();

  MergeJoin join;
  ASSERT_EQ(Query(join), 0);
  EXPECT_TRUE(join.outOfOrder.empty()) << join.outOfOrder.front();
  EXPECT_EQ(join.paired, expectPaired);
  std::vector<std::string> unpaired = join.unpaired;
  std::sort(unpaired.begin(), unpaired.end());
  EXPECT_EQ(unpaired, (std::vector<std::string>{gone, "8000FFFF-1"}));
}

}  // namespace
