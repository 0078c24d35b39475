// The query-results parser and clients that keep what they are lent: texts
// taken from one row's map keep their value through the rows that follow,
// and a map the client changed still starts the next row empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/docmanqueryresultsparser.h"
#include "tests/online/docmanparser_fixture.h"

namespace {

// Keeps the map's own texts (sharing their buffers) and changes the map.
class KeepingClient : public IDocManQueryResultsParserClient {
 public:
  HRESULT RowCallback(DocManFieldMap& row) override {
    kept.push_back(row[3]);
    kept.push_back(row[15]);
    sizes.push_back(row.size());
    row.erase(15);
    row[99] = "added by the client";
    return 0;
  }
  std::vector<Util::TString> kept;
  std::vector<std::size_t> sizes;
};

class QueryResultsClients : public kxtest::ReplyTest {};

TEST_F(QueryResultsClients, KeptTextsSurviveTheRowsThatFollow) {
  std::string rows;
  for (int i = 1; i <= 4; ++i) {
    std::string n = std::to_string(i);
    rows += "<record><f id=\"3\">" + n + "</f><f id=\"15\">" + (i == 3 ? "" : "ctx-" + n) + "</f></record>";
  }
  KeepingClient client;
  DocManQueryResultsParser parser(Reply(Envelope("<errcode>0</errcode>\n<records>" + rows + "</records>")), &client);
  EXPECT_EQ(parser.Parse(), 0);
  ASSERT_EQ(client.kept.size(), 8u);
  const char* expected[] = {"1", "ctx-1", "2", "ctx-2", "3", "", "4", "ctx-4"};
  for (std::size_t i = 0; i < 8; ++i) EXPECT_STREQ(client.kept[i].c_str(), expected[i]) << i;
  // Each row's map held that row's fields only (row 3 had no 15 until the
  // client asked for it).
  EXPECT_EQ(client.sizes, (std::vector<std::size_t>{2, 2, 2, 2}));
}

}  // namespace
