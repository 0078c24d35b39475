// The online pass of a reconciliation: 10,000 online document records of
// transactions against a company file of 200,000 transactions, of which 100
// records carry a document number the company file has changed since and
// 100 belong to transactions the company file no longer has.  The module's
// DocManReconcileHelper::DoOnlineReconcile (the record query through
// DocManUploader in the busy animation, the query-results parser handing
// each record to the merge join, the company file's rows from the record
// set, the has-attachments flags checked, one CSV import of the 200
// corrections) against the same work done directly: bare libcurl posting
// the same query body to the same server over HTTPS (the host's options,
// buffer sizes and reply files), pugixml reading the reply with the DOM
// stand-in's parse options, one SQLite pass over the same sorted
// transaction rows merge-joined with the records (a look for the local
// folder of every transaction without a record, as the pass makes), and the
// same corrections posted as one CSV import.
//
// Rounds alternate; before each side the store's records are put back as
// they were (outside the measured time), so that both correct the same 200.
// Prints both sides, the minimum and median of the per-round ratio of their
// times (goal: at most 2), and the peak resident memory of one run of each.
#include <malloc.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "bench/support/benchsupport.h"
#include "host/hosttypes.h"
#include "host/sim.h"
#include "maintenance/docmanreconcilehelper.h"
#include "maintenance/docmanreconcilekxrecordset.h"
#include "online/docmancsvxmlbuilder.h"
#include "online/docmanutil.h"
#include "paperdeck/docmancontroller.h"
#include "paperdeck/docmanstatusmgr.h"
#include "paperdeck/txnattachmentcontext.h"

namespace {

constexpr int kTransactions = 200000;
constexpr int kRecords = 10000;
constexpr int kChanged = 100;  // records whose document number the company file changed
constexpr int kOrphans = 100;  // records of transactions the company file no longer has
constexpr int kWarmup = 1;
constexpr int kRounds = 7;
constexpr double kGoal = 2.0;
constexpr char kUserAgent[] = "User-Agent: Korvex Attached Documents (Version=28; Flavor=pro)";
constexpr unsigned kDomParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_pi |
                                      pugi::parse_comments | pugi::parse_doctype | pugi::parse_fragment |
                                      pugi::parse_embed_pcdata;
const int kColumns[] = {3, 34, 14, 15, 16, 17, 33, 18, 19, 20, 28, 21, 22, 23, 24, 25, 26, 27, 40};

// The company file's transactions: record numbers 1 to kTransactions +
// kOrphans, without every (kTransactions / kOrphans + 1)-th one, whose
// records are the orphans.
constexpr int kGap = (kTransactions + kOrphans) / kOrphans;
bool Exists(int recnum) {
  return recnum % kGap != kGap / 2;
}
std::int32_t TimeStamp(int recnum) {
  return 1700000000 + recnum;
}
std::int32_t Day(int recnum) {
  return DateType32::FromYMD(2020, 1, 1).DayNumber() + recnum % 1500;
}
std::string TxnId(int recnum) {
  char text[32];
  std::snprintf(text, sizeof text, "%X-%d", 0x80000000u | static_cast<unsigned>(recnum), TimeStamp(recnum));
  return text;
}
std::string DateText(std::int32_t day) {
  int y = 0, m = 0, d = 0;
  DateType32(day).GetYMD(y, m, d);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", m, d, y);
  return text;
}

bool MakeTransactions(const std::filesystem::path& company) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(company.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return false;
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO Transactions (transaction_id, is_source_bool, transaction_view_type, "
                     "transaction_date, doc_num, amount, timestamp_tms) VALUES (?1, 1, 1, ?2, ?3, 1000, ?4)",
                     -1, &insert, nullptr);
  bool ok = insert != nullptr;
  for (int recnum = 1; ok && recnum <= kTransactions + kOrphans; ++recnum) {
    if (!Exists(recnum)) continue;
    const std::string number = std::to_string(recnum);
    sqlite3_bind_int(insert, 1, recnum);
    sqlite3_bind_int(insert, 2, Day(recnum));
    sqlite3_bind_text(insert, 3, number.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 4, TimeStamp(recnum));
    ok = sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  ok = sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
  sqlite3_close(db);
  return ok;
}

// One online record as the store holds it before a round, and its id.
struct Seeded {
  std::string rid;
  vaultrix::FieldMap fields;
};

// The records: every (kTransactions / kRecords)-th transaction's document,
// its fields as the module writes them; the first kChanged of them with a
// document number the company file no longer has, and the kOrphans records
// of the transactions the company file lacks.
std::vector<Seeded> SeedRecords(vaultrix::TestServer& server, const std::string& dbid) {
  std::vector<int> recnums;
  const int step = (kTransactions + kOrphans) / (kRecords - kOrphans);
  for (int recnum = step; recnum <= kTransactions + kOrphans && static_cast<int>(recnums.size()) < kRecords - kOrphans;
       recnum += step) {
    if (Exists(recnum)) recnums.push_back(recnum);
  }
  for (int recnum = 1; recnum <= kTransactions + kOrphans; ++recnum)
    if (!Exists(recnum)) recnums.push_back(recnum);
  std::vector<Seeded> seeded;
  int changed = 0;
  for (int recnum : recnums) {
    std::string number = std::to_string(recnum);
    if (Exists(recnum) && changed < kChanged) {
      number += "-old";
      ++changed;
    }
    TxnAttachmentContext context(TxnId(recnum).c_str(), 1, number.c_str(), DateType32(Day(recnum)), "",
                                 KxEnumerations::kNameNoType, "");
    DocManCsvXmlBuilder builder(DocManXmlBuilder::kMemoryBody);
    builder.OpenMemory();
    DocManFieldMap map;
    builder.SetCsvRow(&map);
    context.BuildXMLForBatchUpdate(builder);
    Seeded record;
    record.fields[8] = "Invoice scan " + std::to_string(recnum);
    for (const auto& [id, value] : map)
      if (!value.IsEmpty()) record.fields[id] = value.c_str();
    record.rid = server.AddRecord(dbid, vaultrix::Table::kDocuments, record.fields);
    if (record.rid.empty()) return {};
    seeded.push_back(std::move(record));
  }
  return seeded;
}

// Puts every record the pass corrects back as it was.
bool ResetRecords(vaultrix::TestServer& server, const std::string& dbid, const std::vector<Seeded>& seeded) {
  for (const Seeded& record : seeded) {
    const std::optional<vaultrix::StoredRecord> now = server.Record(dbid, vaultrix::Table::kDocuments, record.rid);
    if (!now) return false;
    vaultrix::FieldMap restore;
    for (int id : kColumns) {
      auto was = record.fields.find(id);
      auto is = now->fields.find(id);
      const std::string before = was == record.fields.end() ? "" : was->second;
      const std::string after = is == now->fields.end() ? "" : is->second;
      if (id != 3 && before != after) restore[id] = before;
    }
    if (!restore.empty() && !server.EditRecord(dbid, vaultrix::Table::kDocuments, record.rid, restore)) return false;
  }
  return true;
}

// The growth of the peak resident memory over what is in use when `work`
// starts, in MB.
double PeakGrowth(const std::function<bool()>& work) {
  // The heap's free pages go back first, so that what is resident is what
  // is in use.
  malloc_trim(0);
  if (!kxbench::ResetResidentPeak()) return -1;
  long peak = 0, start = 0;
  kxbench::ResidentMemory(peak, start);
  if (!work()) return -1;
  long now = 0;
  kxbench::ResidentMemory(peak, now);
  return static_cast<double>(peak - start) / 1024.0;
}

// Appends `value` to `csv` as the module's CSV builder quotes it.
void Quote(std::string& csv, const std::string& value) {
  csv += '"';
  for (char c : value) {
    if (c == '"') csv += '"';
    csv += c;
  }
  csv += '"';
}

std::string Element(const char* name, const std::string& value) {
  return std::string("  <") + name + ">" + value + "</" + name + ">\r\n";
}

class Baseline {
 public:
  Baseline(const kxbench::Curl& curl, std::filesystem::path replies, std::string url, std::string query,
           const std::string& company, std::string ticket, std::string appToken, std::string root)
      : m_curl(curl),
        m_replies(std::move(replies)),
        m_url(std::move(url)),
        m_query(std::move(query)),
        m_ticket(std::move(ticket)),
        m_appToken(std::move(appToken)),
        m_root(std::move(root)) {
    if (sqlite3_open_v2(company.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) m_db = nullptr;
    // The host's own connection to the company file syncs the log as this.
    if (m_db != nullptr) sqlite3_exec(m_db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  }
  ~Baseline() { sqlite3_close(m_db); }

  int corrections() const { return m_corrections; }

  bool Run() {
    kxbench::ReplyFiles reply(m_replies);
    if (!Post(m_query, "VAULTRIX-ACTION: API_DoQuery", reply)) return false;
    pugi::xml_document doc;
    if (!doc.load_file(reply.reply_path().c_str(), kDomParseOptions)) return false;

    std::string csv = "<vrxapi>\r\n" + Element("encoding", "UTF-8") + Element("ticket", m_ticket) +
                      Element("apptoken", m_appToken) + "  <clist>";
    for (std::size_t i = 0; i < std::size(kColumns); ++i) csv += (i ? "." : "") + std::to_string(kColumns[i]);
    csv += "</clist>\r\n  <records_csv><![CDATA[\r\n";
    m_corrections = 0;

    if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt* rows = nullptr;
    sqlite3_prepare_v2(m_db,
                       "SELECT transaction_view_type, transaction_id, doc_num, transaction_date, customer_id, "
                       "vendor_id, other_id, employee_id, has_attachments_bool, timestamp_tms FROM Transactions "
                       "WHERE is_source_bool = 1 ORDER BY transaction_id",
                       -1, &rows, nullptr);
    sqlite3_stmt* flag = nullptr;
    sqlite3_prepare_v2(m_db, "UPDATE Transactions SET has_attachments_bool = ?1 WHERE transaction_id = ?2", -1, &flag,
                       nullptr);
    bool ok = rows != nullptr && flag != nullptr;
    // The current company-file row: its key, and whether a record paired it.
    char key[32] = {};
    bool have = false, matched = false;
    auto advance = [&] {
      have = sqlite3_step(rows) == SQLITE_ROW;
      if (have)
        std::snprintf(key, sizeof key, "%X-%d", 0x80000000u | static_cast<unsigned>(sqlite3_column_int(rows, 1)),
                      sqlite3_column_int(rows, 9));
      matched = false;
    };
    auto setFlag = [&](int value) {
      sqlite3_bind_int(flag, 1, value);
      sqlite3_bind_int(flag, 2, sqlite3_column_int(rows, 1));
      ok = sqlite3_step(flag) == SQLITE_DONE && ok;
      sqlite3_reset(flag);
    };
    // A row without a record: its flag follows its local folder.
    auto unpaired = [&] {
      if (matched) return;
      struct stat folder;
      const bool local = ::stat((m_root + "Txn/" + key + "/").c_str(), &folder) == 0;
      if (sqlite3_column_int(rows, 8) != local) setFlag(local);
    };
    advance();
    std::vector<std::string> values(41);
    for (pugi::xml_node record : doc.document_element().child("table").child("records").children("record")) {
      for (int id : kColumns) values[static_cast<std::size_t>(id)].clear();
      for (pugi::xml_node f : record.children("f")) {
        const int id = f.attribute("id").as_int();
        if (id >= 0 && id <= 40) values[static_cast<std::size_t>(id)] = f.text().get();
      }
      const std::string& recordKey = values[15];
      while (have && std::strcmp(key, recordKey.c_str()) < 0) {
        unpaired();
        advance();
      }
      if (have && recordKey == key) {
        matched = true;
        if (sqlite3_column_int(rows, 8) == 0) setFlag(1);
        const std::string number = reinterpret_cast<const char*>(sqlite3_column_text(rows, 2));
        const std::string date = DateText(sqlite3_column_int(rows, 3));
        const std::string view = std::to_string(sqlite3_column_int(rows, 0));
        if (number == values[16] && view == values[14]) continue;
        values[14] = view;
        values[16] = number;
        values[17] = date;
      } else {
        values[15].clear();
        values[40] = "1";
      }
      for (std::size_t i = 0; i < std::size(kColumns); ++i) {
        if (i) csv += ',';
        Quote(csv, values[static_cast<std::size_t>(kColumns[i])]);
      }
      csv += "\r\n";
      ++m_corrections;
    }
    while (have) {
      unpaired();
      advance();
    }
    sqlite3_finalize(rows);
    sqlite3_finalize(flag);
    ok = sqlite3_exec(m_db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    if (!ok) return false;
    csv += "]]></records_csv>\r\n</vrxapi>\r\n";

    kxbench::ReplyFiles imported(m_replies);
    if (!Post(csv, "VAULTRIX-ACTION: API_ImportFromCSV", imported)) return false;
    pugi::xml_document result;
    return result.load_file(imported.reply_path().c_str(), kDomParseOptions) &&
           result.document_element().child("errcode").text().as_int(-1) == 0;
  }

 private:
  bool Post(const std::string& body, const char* action, kxbench::ReplyFiles& files) {
    return m_curl.PostXml(m_url, body, kUserAgent, action, files);
  }

  const kxbench::Curl& m_curl;
  std::filesystem::path m_replies;
  std::string m_url;
  std::string m_query;
  std::string m_ticket;
  std::string m_appToken;
  std::string m_root;
  sqlite3* m_db = nullptr;
  int m_corrections = 0;
};

// One online pass of the module; false unless it found the 200
// corrections and sent them.
bool ModulePass() {
  DocManReconcileHelper reconciler;
  reconciler.silent = true;
  const HRESULT result = reconciler.DoOnlineReconcile();
  if (result == S_OK && reconciler.GetRecordsUpdated() == kChanged && reconciler.GetRecordsOrphaned() == kOrphans)
    return true;
  std::fprintf(stderr, "the module's pass: 0x%08X, %d records read, %d updated, %d orphaned\n",
               static_cast<unsigned>(result), static_cast<int>(reconciler.GetOnlineRecordsAnalysed()),
               static_cast<int>(reconciler.GetRecordsUpdated()), static_cast<int>(reconciler.GetRecordsOrphaned()));
  return false;
}

}  // namespace

int main() {
  kxbench::ModuleHost host("reconcile");
  kxbench::HttpsServer https;
  std::string error;
  if (!host.ok() || !https.Start(host.folder(), &error)) {
    std::fprintf(stderr, "%s\n", host.ok() ? error.c_str() : host.error().c_str());
    return 1;
  }
  const std::filesystem::path company = host.folder() / "Bench.kxc";
  if (!korvex::sim::CreateCompanyFile(company, {}, &error) || !MakeTransactions(company) ||
      !korvex::sim::OpenCompanyFile(company, &error)) {
    std::fprintf(stderr, "no company file: %s\n", error.c_str());
    return 1;
  }
  const std::vector<Seeded> seeded = SeedRecords(https.server(), https.dbid());
  if (seeded.size() != static_cast<std::size_t>(kRecords)) {
    std::fprintf(stderr, "the records could not be stored\n");
    return 1;
  }
  const std::string url = https.server().TableUrl(https.dbid(), vaultrix::Table::kDocuments);
  korvex::sim::SetSessionIniValue(korvex::sim::DebugIniPath(), "debugging", "DocManTableURL", url);
  korvex::sim::SetSessionIniValue(korvex::sim::DebugIniPath(), "debugging", "DocManAppURL",
                                  https.server().StoreUrl(https.dbid()));
  DocManUtil::s_ticket = https.ticket().c_str();
  DocManUtil::s_userId = https.server().UserId("bench@example.com").c_str();

  // The module's first pass shows the query it sends; the baseline sends
  // the same body.
  https.server().ClearRequests();
  if (!ModulePass() || !ResetRecords(https.server(), https.dbid(), seeded)) {
    std::fprintf(stderr, "the module's pass did not complete (see %s)\n", korvex::sim::LogPath().c_str());
    return 1;
  }
  std::vector<vaultrix::ReceivedRequest> sent = https.server().RequestsWithAction("API_DoQuery");
  if (sent.size() != 1) {
    std::fprintf(stderr, "the module sent %zu queries\n", sent.size());
    return 1;
  }
  const kxbench::Curl curl(https.ca_file());
  Baseline baseline(curl, host.ReplyFolder(), url, sent[0].body, company.string(), https.ticket(),
                    DocManUtil::GetAppToken().c_str(), DocManUtil::GetLocalStorageRoot().c_str());
  if (!baseline.Run() || baseline.corrections() != kChanged + kOrphans ||
      !ResetRecords(https.server(), https.dbid(), seeded)) {
    std::fprintf(stderr, "the baseline's pass did not complete (%d corrections)\n", baseline.corrections());
    return 1;
  }

  kxbench::Rounds rounds;
  auto reset = [&] { return ResetRecords(https.server(), https.dbid(), seeded); };
  if (!kxbench::Alternate(
          kWarmup, kRounds,
          [&] {
            if (!reset()) return -1.0;
            return kxbench::Seconds(ModulePass);
          },
          [&] {
            if (!reset()) return -1.0;
            return kxbench::Seconds([&] { return baseline.Run(); });
          },
          &rounds, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf(
      "Online pass of a reconciliation: %d online records against %d transactions, %d corrections, over "
      "HTTPS\n",
      kRecords, kTransactions, kChanged + kOrphans);
  kxbench::PrintMachine();
  const kxbench::Outcome outcome = kxbench::Report(rounds, kxbench::Ratio::kTime, kGoal, "DocManReconcileHelper",
                                                   "bare libcurl + pugixml + one SQLite pass");
  reset();
  const double modulePeak = PeakGrowth(ModulePass);
  reset();
  const double baselinePeak = PeakGrowth([&] { return baseline.Run(); });
  // The company file's side alone: the record set walked from the first row
  // to the last, its transaction query's result held whole meanwhile.
  const double recordSetPeak = PeakGrowth([] {
    DocManReconcileKXRecordSet recordSet(false);
    int rows = 0;
    while (recordSet.GetNext() != nullptr) ++rows;
    return rows == kTransactions + 1;
  });
  std::printf(
      "Peak resident memory of one run, above what was in use before it: module %.1f MB (of which %.1f MB "
      "the company file's rows), baseline %.1f MB\n",
      modulePeak, recordSetPeak, baselinePeak);
  kxbench::PrintSummary("reconcile: 10,000 records against 200,000 transactions", outcome,
                        "peak memory: module " + kxbench::Fixed(modulePeak, 1) + " MB (company file's rows " +
                            kxbench::Fixed(recordSetPeak, 1) + " MB), baseline " + kxbench::Fixed(baselinePeak, 1) +
                            " MB");
  korvex::sim::CloseCompanyFile();
  return 0;
}
