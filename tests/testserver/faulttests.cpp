// The fault controls of the test service, seen from a client over HTTPS.

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "tests/testserver/serviceclient.h"

namespace vtstest {
namespace {

using vaultrix::Fault;
using vaultrix::ReplyShape;
using vaultrix::Table;

// Starts every test with a valid ticket and one document record, so a count of 1 means that no add
// took effect and 2 that exactly one did.
class FaultTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    m_ticket = DemoTicket();
    Server().AddRecord(kDemoDbid, Table::kDocuments, {{8, "One"}});
  }

  // Returns the reply unchecked, because many of these tests expect the add to fail.
  Reply Add(const std::string& name) {
    return client().Post(TablePath(), "API_AddRecord",
                         Envelope({{"ticket", m_ticket}, {"apptoken", "t"}}, FieldElement("doc_name", name)));
  }
  std::size_t RecordCount() { return Server().Records(kDemoDbid, Table::kDocuments).size(); }

  std::string m_ticket;
};

TEST_F(FaultTest, ServiceErrorReplacesTheActionForTheGivenCount) {
  Fault fault = Fault::ServiceError("API_AddRecord", 82, "Refused for the test", "More about it");
  // Two matching requests use the fault up, and the third reaches the real action.
  fault.times = 2;
  Server().AddFault(fault);
  for (int i = 0; i < 2; ++i) {
    Reply reply = Add("Refused");
    // A service error travels inside a normal HTTP reply, so the status stays 200 while errcode
    // carries 82.
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.errcode, 82);
    EXPECT_EQ(reply.Text("errtext"), "Refused for the test");
    EXPECT_EQ(reply.Text("errdetail"), "More about it");
  }
  // Still the record from SetUp: the fault answered in place of the action, so neither add stored
  // anything.
  EXPECT_EQ(RecordCount(), 1u);
  // Another action is not matched; the third request goes through.
  EXPECT_EQ(Query(m_ticket, {}).errcode, 0);
  EXPECT_EQ(Add("Accepted").errcode, 0);
  EXPECT_EQ(RecordCount(), 2u);

  // An empty action name matches any action, here a query, and no text is given, so the standard
  // text for code 100 is expected.
  Fault forever = Fault::ServiceError("", 100);
  // A negative count never runs out; the fault lasts until ClearFaults.
  forever.times = -1;
  Server().AddFault(forever);
  for (int i = 0; i < 3; ++i) {
    Reply reply = Query(m_ticket, {});
    EXPECT_EQ(reply.errcode, 100);
    EXPECT_EQ(reply.Text("errtext"), vaultrix::ErrorText(100));
  }
  Server().ClearFaults();
  EXPECT_EQ(Query(m_ticket, {}).errcode, 0);
}

TEST_F(FaultTest, PathPrefixSelectsRequestsWithoutAnAction) {
  const std::string rid =
      Server().AddRecord(kDemoDbid, Table::kDocuments, {}, vaultrix::StoredFile{"a.txt", std::string("content")});
  // The client takes a path, so the server's base address is cut off the front of the download
  // URL.
  const std::string path = Server().DownloadUrl(kDemoDbid, rid).substr(Server().BaseUrl().size());
  Fault fault = Fault::ServiceError("", vaultrix::errc::kAccessDenied, "Blocked");
  // A download carries no action name, so the path is what singles it out.
  fault.path_prefix = "/file/";
  fault.http_status = 200;
  Server().AddFault(fault);

  // This query lies outside the prefix, so it passes and leaves the fault for the download.
  EXPECT_EQ(Query(m_ticket, {}).errcode, 0);
  Reply download = client().Get(path);
  EXPECT_EQ(download.status, 200);
  // A file download has no XML envelope to hold the error, so it is read from the headers.
  EXPECT_EQ(download.headers.find("VAULTRIX-ERRCODE")->second, "3");
  EXPECT_EQ(download.headers.find("VAULTRIX-ERRTEXT")->second, "Blocked");
  // The fault was used up by the first download, so the same path now gives the file.
  EXPECT_EQ(client().Get(path).body, "content");
}

TEST_F(FaultTest, HttpStatusKeepsTheActionAndItsReply) {
  Server().AddFault(Fault::HttpStatus("API_AddRecord", 503));
  Reply reply = Add("Two");
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(reply.errcode, 0);
  EXPECT_FALSE(reply.Text("rid").empty());
  // The action ran although the status reports failure: SetUp's record plus the new one.
  EXPECT_EQ(RecordCount(), 2u);
}

TEST_F(FaultTest, ReplyShapes) {
  // The undisturbed reply is the yardstick for the damaged ones, so each query below has to ask
  // for the same columns.
  const std::string whole = Query(m_ticket, {{"clist", "3.8"}}).body;
  // Makes sure that half of the reply is a real piece of text and not next to nothing.
  ASSERT_GT(whole.size(), 100u);

  Server().AddFault(Fault::Shape("API_DoQuery", ReplyShape::kTruncated));
  Reply truncated = Query(m_ticket, {{"clist", "3.8"}});
  // The transfer itself succeeds; the damage shows only when the body is parsed, hence the null
  // document.
  EXPECT_TRUE(truncated.transferred);
  EXPECT_EQ(truncated.body, whole.substr(0, whole.size() / 2));
  EXPECT_EQ(truncated.doc, nullptr);

  Server().AddFault(Fault::Shape("API_DoQuery", ReplyShape::kMalformed));
  Reply malformed = Query(m_ticket, {{"clist", "3.8"}});
  EXPECT_TRUE(malformed.transferred);
  EXPECT_FALSE(malformed.body.empty());
  EXPECT_EQ(malformed.doc, nullptr);

  Server().AddFault(Fault::Shape("API_DoQuery", ReplyShape::kEmpty));
  Reply empty = Query(m_ticket, {{"clist", "3.8"}});
  EXPECT_TRUE(empty.transferred);
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "");

  Server().AddFault(Fault::Shape("API_DoQuery", ReplyShape::kCutConnection));
  Reply cut = Query(m_ticket, {{"clist", "3.8"}});
  // Unlike the three shapes before it, this one fails at the transport level.
  EXPECT_FALSE(cut.transferred);

  // Each shape applied to one request only, and none of them changed the stored data.
  EXPECT_EQ(Query(m_ticket, {{"clist", "3.8"}}).body, whole);
}

TEST_F(FaultTest, DroppedConnectionWithAndWithoutTheAction) {
  Server().AddFault(Fault::Drop("API_AddRecord"));
  Reply lost_reply = Add("Done but not told");
  EXPECT_FALSE(lost_reply.transferred);
  // The record was stored before the connection dropped, so a client that simply retried would add
  // it twice.
  EXPECT_EQ(RecordCount(), 2u);

  Fault lost_request = Fault::Drop("API_AddRecord");
  // Now the request is lost before the action, so the count below stays at 2.
  lost_request.run_action = false;
  Server().AddFault(lost_request);
  EXPECT_FALSE(Add("Never done").transferred);
  EXPECT_EQ(RecordCount(), 2u);
  EXPECT_EQ(Add("Three").errcode, 0);
}

TEST_F(FaultTest, DelayHoldsTheReply) {
  Server().AddFault(Fault::Delay("API_DoQuery", std::chrono::milliseconds(200)));
  // A steady clock is unaffected by changes to the system time. Only the lower bound is checked,
  // since a busy machine may take longer.
  const auto start = std::chrono::steady_clock::now();
  Reply reply = Query(m_ticket, {});
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_EQ(reply.errcode, 0);
}

TEST_F(FaultTest, HungRequestWaitsForRelease) {
  Server().AddFault(Fault::Hang("API_AddRecord"));
  // The request blocks until it is released, so it needs its own thread while this one controls
  // the server.
  auto pending = std::async(std::launch::async, [this] { return Add("After release"); });
  // Without this wait the checks below could run before the request had reached the server.
  ASSERT_TRUE(Server().WaitForHungRequests(1, std::chrono::seconds(10)));
  // A wait of zero only polls; timeout means that the reply is still outstanding.
  EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(RecordCount(), 1u);  // held before the action

  Server().ReleaseHungRequests();
  // Waits for the client thread, so the action is complete before the records are counted.
  Reply reply = pending.get();
  EXPECT_EQ(reply.errcode, 0);
  EXPECT_EQ(RecordCount(), 2u);
  EXPECT_EQ(Server().HungRequests(), 0u);
}

TEST_F(FaultTest, StopReleasesHungRequests) {
  Server().AddFault(Fault::Hang("API_DoQuery"));
  auto pending = std::async(std::launch::async, [this] { return Query(m_ticket, {}); });
  ASSERT_TRUE(Server().WaitForHungRequests(1, std::chrono::seconds(10)));
  // Called while a request is known to be held, with no release beforehand, so Stop itself has to
  // let it go.
  Server().Stop();
  pending.get();  // answered or cut off, but not left waiting
  EXPECT_FALSE(Server().IsRunning());
}

}  // namespace
}  // namespace vtstest
