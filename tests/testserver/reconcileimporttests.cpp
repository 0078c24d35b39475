// What the reconciliation relies on of the test service: the corrections of
// a pass, rows of their own per record with the reconciliation's column
// list, land all together or not at all; and sorting is one order over any
// texts a field holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "host/hosttypes.h"
#include "online/docmancsvxmlbuilder.h"
#include "paperdeck/contextnameinfo.h"
#include "paperdeck/edlistattachmentcontext.h"
#include "paperdeck/txnattachmentcontext.h"
#include "tests/testserver/serviceclient.h"

namespace vtstest {
namespace {

using vaultrix::FieldMap;
using vaultrix::Table;

class ReconcileImportTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    m_ticket = DemoTicket();
  }
  FieldMap Fields(const std::string& rid) {
    auto record = Server().Record(kDemoDbid, Table::kDocuments, rid);
    return record ? record->fields : FieldMap();
  }
  static DocManFieldMap AsFieldMap(const std::string& rid, const FieldMap& fields) {
    DocManFieldMap map = {{3, rid.c_str()}};
    for (const auto& [id, value] : fields) map[id] = value.c_str();
    return map;
  }

  std::string m_ticket;
};

// One pass's corrections, written by the module's CSV builder: a transaction
// document whose number and date changed, a name document re-attached to the
// name it was merged into, and a document of a deleted transaction orphaned.
TEST_F(ReconcileImportTest, APassCorrectionsLandTogetherOrNotAtAll) {
  const FieldMap txnDoc = {{8, "Invoice scan"},
                           {14, "1"},
                           {15, "8000002A-1000"},
                           {16, "1001"},
                           {17, "1714521600000"},
                           {18, "0"},
                           {19, "80000005-200"},
                           {20, "Acme"},
                           {34, "SAR"}};
  const FieldMap nameDoc = {{8, "W-9"}, {18, "1"}, {19, "80000007-300"}, {20, "Old Vendor"}, {34, "PAP"}};
  const FieldMap orphanDoc = {{8, "Receipt"}, {15, "80000030-400"}, {16, "77"}, {19, "80000005-200"}, {20, "Acme"}};
  const std::string txnRid = Server().AddRecord(kDemoDbid, Table::kDocuments, txnDoc);
  const std::string nameRid = Server().AddRecord(kDemoDbid, Table::kDocuments, nameDoc);
  const std::string orphanRid = Server().AddRecord(kDemoDbid, Table::kDocuments, orphanDoc);
  const std::string goneRid = Server().AddRecord(kDemoDbid, Table::kDocuments, {{19, "80000007-300"}});

  // The body of the pass, with one more row for `extraRid` when given.
  auto body = [&](const std::string& extraRid) {
    DocManCsvXmlBuilder b(0);
    b.OpenMemory();
    b.SetTicket(m_ticket.c_str());
    b.SetAppToken("token");
    b.OpenColumnList();
    for (const char* id : {"3", "34", "14", "15", "16", "17", "33", "18", "19", "20", "28", "21", "22", "23", "24",
                           "25", "26", "27", "40"})
      b.AddColumn(id);
    b.CloseColumnList();
    b.OpenRecordsCsv();
    DocManFieldMap row1 = AsFieldMap(txnRid, txnDoc);
    b.SetCsvRow(&row1);
    TxnAttachmentContext corrected("8000002A-1000", 1, "1001-A", DateType32::FromYMD(2024, 5, 2), "80000005-200",
                                   KxEnumerations::kNameCustomer, "Acme");
    EXPECT_EQ(corrected.BuildXMLForBatchUpdate(b), 0);
    b.WriteCsvRow();
    DocManFieldMap row2 = AsFieldMap(nameRid, nameDoc);
    b.SetCsvRow(&row2);
    ContextNameInfo* survivor = new ContextNameInfo();
    survivor->PopulateFromValues("80000009-310", KxEnumerations::kNameVendor, "Survivor Supply");
    EdListAttachmentContext merged(survivor, "PAP");
    EXPECT_EQ(merged.BuildXMLForBatchUpdate(b), 0);
    b.WriteCsvRow();
    DocManFieldMap row3 = AsFieldMap(orphanRid, orphanDoc);
    b.SetCsvRow(&row3);
    TxnAttachmentContext gone(row3);
    EXPECT_EQ(gone.BuildXMLForBatchUnattach(b), 0);
    b.AddBatchValue("40", "1");
    b.WriteCsvRow();
    if (!extraRid.empty()) {
      DocManFieldMap row4 = {{3, extraRid.c_str()}, {19, "80000007-300"}};
      b.SetCsvRow(&row4);
      b.WriteCsvRow();
    }
    b.CloseRecordsCsv();
    b.CloseMemory();
    return std::string(b.GetRequestText().c_str());
  };

  // A record deleted meanwhile refuses the whole import.
  const FieldMap txnBefore = Fields(txnRid), nameBefore = Fields(nameRid), orphanBefore = Fields(orphanRid);
  const std::string refused = body(goneRid);
  ASSERT_EQ(client()
                .Post(TablePath(), "API_DeleteRecord",
                      Envelope({{"ticket", m_ticket}, {"apptoken", "token"}, {"rid", goneRid}}))
                .errcode,
            0);
  Reply reply = client().Post(TablePath(), "API_ImportFromCSV", refused);
  EXPECT_EQ(reply.errcode, vaultrix::errc::kNoSuchRecord) << reply.body;
  EXPECT_EQ(Fields(txnRid), txnBefore);
  EXPECT_EQ(Fields(nameRid), nameBefore);
  EXPECT_EQ(Fields(orphanRid), orphanBefore);

  reply = client().Post(TablePath(), "API_ImportFromCSV", body(""));
  ASSERT_EQ(reply.errcode, 0) << reply.body;
  EXPECT_EQ(reply.Text("num_recs_input"), "3");
  EXPECT_EQ(reply.Text("num_recs_updated"), "3");
  FieldMap f = Fields(txnRid);
  EXPECT_EQ(f[16], "1001-A");
  EXPECT_EQ(f[17], "1714608000000");  // 05/02/2024, kept in milliseconds
  EXPECT_EQ(f[15], "8000002A-1000");
  EXPECT_EQ(f[8], "Invoice scan");  // fields outside the column list stay
  f = Fields(nameRid);
  EXPECT_EQ(f[19], "80000009-310");
  EXPECT_EQ(f[20], "Survivor Supply");
  EXPECT_EQ(f[34], "PAP");
  f = Fields(orphanRid);
  EXPECT_EQ(f.count(15), 0u);
  EXPECT_EQ(f.count(19), 0u);
  EXPECT_EQ(f[40], "1");
  EXPECT_EQ(f[16], "77");
}

TEST_F(ReconcileImportTest, SortingIsOneOrderWhateverAFieldHolds) {
  // A number compared with a text as texts would make the order go round
  // ("9" < "10" < "1a" < "9"); instead empty texts come first, then numbers,
  // then other texts byte by byte.
  const std::vector<std::string> sorted = {"", "9", "10", "1a", "8000000A-1", "80000010-1", "8000002a-1", "a"};
  std::vector<std::string> order = sorted;
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  std::map<std::string, std::string> ridOf;
  for (const std::string& value : order)
    ridOf[value] = Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "doc"}, {26, value}});
  std::vector<std::string> expected;
  for (const std::string& value : sorted) expected.push_back(ridOf[value]);
  EXPECT_EQ(Query(m_ticket, {{"clist", "3"}, {"slist", "26"}}).Rids(), expected);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(Query(m_ticket, {{"clist", "3"}, {"slist", "26"}, {"options", "sortorder-D"}}).Rids(), expected);
}

}  // namespace
}  // namespace vtstest
