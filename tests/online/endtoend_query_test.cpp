// One online query from end to end: a body from the builder, sent over HTTPS
// to the test server by the transport, the reply parsed into records and a
// result code.
#include <gtest/gtest.h>

#include "host/featureslib.h"
#include "online/docmanconstants.h"
#include "online/docmanqueryresultsparser.h"
#include "online/docmanuploader.h"
#include "online/docmanutil.h"
#include "online/docmanxmlbuilder.h"
#include "paperdeck/attachmentrecord.h"
#include "tests/support/onlinefixture.h"

namespace {

// Sends a real query through builder, uploader and parser, and checks what reaches the caller.
// Query needs a prior SignIn, because it puts the shared DocManUtil::s_ticket into the body. It
// returns a transport error before any parsing, and otherwise the parser's result, with a negative
// one first turned into a detailed error. Parsed records are added to the caller's vector as
// pointers, which the caller must delete.
class EndToEndQuery : public kxtest::OnlineTest {
 protected:
  // Runs a query of the demo store's documents whose x_kind is `kind`,
  // asking for the columns the Doc Center reads.
  HRESULT Query(const char* kind, std::vector<AttachmentRecord*>& records) {
    const DocManConstants& k = DocManConstants::Get();
    DocManXmlBuilder body(0);
    body.OpenMemory();
    body.SetTicket(DocManUtil::s_ticket);
    body.SetAppToken(DocManUtil::GetAppToken());
    body.OpenQuery();
    body.AddQueryClause(k.IdXKind, k.OperatorEquals, kind);
    body.CloseQuery();
    body.OpenColumnList();
    // Iterates over pointers, so the id strings are not copied into the list.
    for (const Util::TString* id : {&k.IdRecordId, &k.IdDocument, &k.IdDocName, &k.IdDocDescription1,
                                    &k.IdDateCreated, &k.IdDateModified}) {
      body.AddColumn(*id);
    }
    body.CloseColumnList();
    body.SetStructuredFormat();
    body.CloseMemory();

    Util::TString url;
    EXPECT_EQ(DocManUtil::GetTableURL(url), 0);
    DocManUploader uploader(0);
    uploader.SetURL(url);
    uploader.SetUploadData(body.GetRequestText());
    uploader.SetHeaders(k.ActionDoQuery);
    CSessionAnim animation(3);
    // The transport runs inside the animation's callback. The result is read straight afterwards,
    // so the callback must have finished by the time DoAnimation returns.
    animation.DoAnimation(CBFunctor0([&] { uploader.TransportCallback(); }));
    if (uploader.GetResult() != 0) return uploader.GetResult();
    DocManQueryResultsParser parser(uploader.GetResponseFile(), &records);
    HRESULT r = parser.Parse();
    return r < 0 ? parser.HandleParserDetailedError(r, E_FAIL, 2208, false) : r;
  }
};

// Two documents are stored but just one is of kind "1", so a single result shows that the clause
// filters on the server. The expected size, 2048, is the length of the stored content.
TEST_F(EndToEndQuery, RecordsComeBackFromTheStore) {
  ASSERT_FALSE(SignIn().empty());
  Server().AddRecord(kDemoDbid, vaultrix::Table::kDocuments, {{8, "Lease"}, {9, "Signed copy"}, {23, "1"}, {26, "1"}},
                     vaultrix::StoredFile{"lease.pdf", std::string(2048, 'x')});
  Server().AddRecord(kDemoDbid, vaultrix::Table::kDocuments, {{8, "Bolt"}, {23, "2"}, {26, "80000005-100"}});

  std::vector<AttachmentRecord*> records;
  EXPECT_EQ(Query("1", records), 0);
  // Stops the test here on a wrong count, since records[0] would be out of range for an empty
  // vector.
  ASSERT_EQ(records.size(), 1u);
  AttachmentRecord* r = records[0];
  EXPECT_FALSE(r->GetRecordID().IsEmpty());
  EXPECT_EQ(std::string(r->GetTitle()), "Lease");
  EXPECT_EQ(std::string(r->GetDescription1()), "Signed copy");
  EXPECT_EQ(std::string(r->GetLink().fileName), "lease.pdf");
  EXPECT_EQ(std::string(r->GetLink().linkKind), "WEBFILE");
  EXPECT_EQ(r->GetFileSizeNumeric(), 2048);
  EXPECT_FALSE(r->GetDateAdded().IsZero());
  for (AttachmentRecord* record : records) delete record;
}

// Moving the server's clock 13 hours ahead expires the ticket without waiting. The failed query
// must add no records and must also leave the shared ticket empty, so a later request cannot send
// the old one.
TEST_F(EndToEndQuery, AnExpiredTicketBecomesNotSignedIn) {
  ASSERT_FALSE(SignIn().empty());
  Server().AdvanceClock(std::chrono::hours(13));
  std::vector<AttachmentRecord*> records;
  // The cast is needed because the literal is unsigned, while HRESULT is signed and failures are
  // negative.
  EXPECT_EQ(Query("1", records), static_cast<HRESULT>(0x80043808));
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(DocManUtil::s_ticket.IsEmpty());
}

}  // namespace
