// The online sync of 1,000 documents (the sync limit) into an empty
// attached-document table: DocManOnlineSync as the Doc Center runs it (the
// query through DocManUploader in the busy animation, the reply read by the
// query-results parser, the merge's read of the table and its one insert
// batch), against the same work done directly: bare libcurl posting the
// same request body to the same server over HTTPS (the host's options,
// buffer sizes and reply files), pugixml reading the reply with the DOM
// stand-in's parse options, and one SQLite transaction inserting the same
// rows with one prepared statement into a company file of the same schema.
//
// Rounds alternate; each side starts from an empty table (emptied outside
// the measured time).  Prints both sides and the minimum and median of the
// per-round ratio of their times; the goal is at most 1.5.
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "attachments/docmanonlinesync.h"
#include "bench/support/benchsupport.h"
#include "host/attacheddoclib.h"
#include "host/sim.h"
#include "online/docmanuploader.h"
#include "online/docmanutil.h"
#include "paperdeck/doccenterdataprovider.h"

namespace {

// Both the number of records put on the server and the count a baseline run must parse to succeed.
constexpr int kDocuments = 1000;
constexpr int kWarmup = 1;
constexpr int kRounds = 15;
constexpr double kGoal = 1.5;
// A whole header line, name included, because PostXml is given it as it stands.
constexpr char kUserAgent[] = "User-Agent: Korvex Attached Documents (Version=28; Flavor=pro)";
// With parse_embed_pcdata the first text of an element is stored on the element itself instead of
// in a child node, which affects how the fields can be read below.
constexpr unsigned kDomParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_pi |
                                      pugi::parse_comments | pugi::parse_doctype | pugi::parse_fragment |
                                      pugi::parse_embed_pcdata;

// The uploader is declared first because the sync holds a pointer to it and must be destroyed
// before it. Both are made anew for each call, so their setup counts in the module's time.
bool ModuleSync() {
  DocManUploader uploader(DocManUploader::kSendData);
  DocManOnlineSync sync(&uploader, DocManUtil::kSyncDocCenter);
  return sync.Sync(false, DocManUtil::kSyncDocCenter);
}

// One row as the baseline keeps it.
struct Row {
  // The defaults stand for a record without the linking fields: kind turns to 5 only when field 15
  // is present, and type changes only with field 14. No field sets ident, so it is inserted as 0.
  int kind = 6, type = 2, ident = 0, size = 0, rid = 0;
  std::string added, modified, fileName, title, d1, d2, d3, attachedTo, kxUser, user, updateId;
};

// Turns a decimal count of milliseconds since 1970 into UTC text, dropping the fraction: 86461999
// gives 86461 seconds and so "1970-01-02 00:01:01". Empty text counts as 0, the epoch itself. The
// value is parsed as 64 bits because present-day milliseconds do not fit in 32.
std::string DbTime(const char* milliseconds) {
  std::time_t seconds = static_cast<std::time_t>(std::strtoll(milliseconds, nullptr, 10) / 1000);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

// Does the sync in three stages: post the request, parse the reply, insert the rows. Empty has to
// be called before each Run, since Run only adds rows and checks the number it parsed, not what
// the table holds.
class Baseline {
 public:
  Baseline(const kxbench::Curl& curl, std::filesystem::path replies, std::string url, std::string body,
           const std::string& company)
      : m_curl(curl), m_replies(std::move(replies)), m_url(std::move(url)), m_body(std::move(body)) {
    if (sqlite3_open_v2(company.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) m_db = nullptr;
    // The host's own connection to the company file syncs the log as this.
    if (m_db != nullptr) sqlite3_exec(m_db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  }
  ~Baseline() { sqlite3_close(m_db); }

  // Runs outside any transaction, so the delete is committed before it returns and none of its
  // cost falls into the Run that follows. It also reports a connection that did not open, which
  // Run does not test for itself.
  bool Empty() {
    return m_db != nullptr && sqlite3_exec(m_db, "DELETE FROM AttachedDoc", nullptr, nullptr, nullptr) == SQLITE_OK;
  }

  bool Run() {
    // Must live as long as the reply is being read, as the parser below loads it from this
    // object's path.
    kxbench::ReplyFiles files(m_replies);
    if (!m_curl.PostXml(m_url, m_body, kUserAgent, "VAULTRIX-ACTION: API_DoQuery", files)) return false;

    pugi::xml_document doc;
    if (!doc.load_file(files.reply_path().c_str(), kDomParseOptions)) return false;
    std::vector<Row> rows;
    // A missing element anywhere on this path yields an empty node rather than an error, so the
    // loop runs zero times and the final count check fails the run.
    for (pugi::xml_node record : doc.document_element().child("table").child("records").children("record")) {
      Row row;
      for (pugi::xml_node f : record.children()) {
        // The update id is an element of its own without a field number, so it is matched by name
        // before the switch.
        if (std::strcmp(f.name(), "update_id") == 0) {
          row.updateId = f.text().get();
          continue;
        }
        // text() also finds text embedded on the element itself, and gives an empty string, never
        // null, when there is none.
        const char* text = f.text().get();
        // A missing id reads as 0 and ends in the default case, as do fields the table has no use
        // for here, such as 18 and 19.
        switch (f.attribute("id").as_int()) {
          case 1:
            row.added = DbTime(text);
            break;
          case 2:
            row.modified = DbTime(text);
            break;
          case 3:
            row.rid = std::atoi(text);
            break;
          case 6:
            row.fileName = f.first_child().value();
            // The size is the text of a child element, and 0 if that is absent.
            row.size = f.child("size").text().as_int();
            break;
          case 8:
            row.title = text;
            break;
          case 9:
            row.d1 = text;
            break;
          case 10:
            row.d2 = text;
            break;
          case 11:
            row.d3 = text;
            break;
          case 12:
            row.kxUser = text;
            break;
          case 38:
            row.attachedTo = text;
            break;
          case 39:
            row.user = text;
            break;
          case 14:
            row.type = std::atoi(text);
            break;
          case 15:
            // The presence of the field is enough; its text is not read.
            row.kind = 5;
            break;
          default:
            break;
        }
      }
      rows.push_back(std::move(row));
    }

    // One transaction for all rows means one commit for the batch instead of one for each insert.
    if (sqlite3_exec(m_db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    sqlite3_stmt* insert = nullptr;
    // Sixteen parameters fill 19 columns: is_local is the constant 0, ?6 serves both the entry and
    // the creation date, and ?8 both file names.
    sqlite3_prepare_v2(m_db,
                       "INSERT INTO AttachedDoc (entity_kind, entity_type, entity_ident, attachment_size, is_local, "
                       "npp_record_ident, doc_entry_date, doc_creation_date, doc_last_access_date, filename, "
                       "display_filename, title, description, keywords, comments, X_attached_to, kxuser_name, "
                       "npp_user_ident, npp_update_id) VALUES (?1, ?2, ?3, ?4, 0, ?5, ?6, ?6, ?7, ?8, ?8, ?9, ?10, "
                       "?11, ?12, ?13, ?14, ?15, ?16)",
                       -1, &insert, nullptr);
    // A statement that failed to prepare is null; the loop then stops at its first row and the
    // transaction is rolled back.
    bool ok = insert != nullptr;
    for (const Row& row : rows) {
      if (!ok) break;
      sqlite3_bind_int(insert, 1, row.kind);
      sqlite3_bind_int(insert, 2, row.type);
      sqlite3_bind_int(insert, 3, row.ident);
      sqlite3_bind_int(insert, 4, row.size);
      sqlite3_bind_int(insert, 5, row.rid);
      // Runs in step with index below: texts[0], the added date, goes to ?6 and texts[10], the
      // update id, to ?16. A change to one list needs the same change in the other.
      const std::string* texts[] = {&row.added, &row.modified,   &row.fileName, &row.title, &row.d1,      &row.d2,
                                    &row.d3,    &row.attachedTo, &row.kxUser,   &row.user,  &row.updateId};
      const int index[] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
      // SQLITE_STATIC makes SQLite keep the pointers without copying. That holds because rows is
      // not changed and outlives the statement.
      for (int i = 0; i < 11; ++i)
        sqlite3_bind_text(insert, index[i], texts[i]->data(), static_cast<int>(texts[i]->size()), SQLITE_STATIC);
      ok = sqlite3_step(insert) == SQLITE_DONE;
      // Needed before the statement can be bound and run again. Reset keeps the old bindings, so
      // every parameter is bound anew for each row.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // A rollback that succeeds also returns SQLITE_OK, so the earlier ok is joined in to keep a
    // failed insert reported as a failure.
    ok = sqlite3_exec(m_db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
    return ok && rows.size() == kDocuments;
  }

 private:
  // Only a reference: the Curl object must outlive this one, which main ensures by declaring it
  // first.
  const kxbench::Curl& m_curl;
  std::filesystem::path m_replies;
  std::string m_url;
  std::string m_body;
  sqlite3* m_db = nullptr;
};

}  // namespace

int main() {
  kxbench::ModuleHost host("sync");
  kxbench::HttpsServer https;
  std::string error;
  if (!host.ok() || !https.Start(host.folder(), &error)) {
    std::fprintf(stderr, "%s\n", host.ok() ? error.c_str() : host.error().c_str());
    return 1;
  }
  for (int i = 0; i < kDocuments; ++i) {
    const std::string n = std::to_string(i + 1);
    char txn[32];
    // Gives each record its own id: "80000001-1700000000" for the first, "800003E8-1700000999" for
    // the last. The sum is unsigned because 0x80000000 does not fit in an int.
    std::snprintf(txn, sizeof txn, "%X-%d", 0x80000000u | static_cast<unsigned>(i + 1), 1700000000 + i);
    https.server().AddRecord(https.dbid(), vaultrix::Table::kDocuments,
                             {{8, "Invoice scan " + n},
                              {9, "Received by mail"},
                              {10, "scan, invoice"},
                              {12, "Admin"},
                              {14, "1"},
                              {15, txn},
                              {16, n},
                              {18, "0"},
                              {19, "80000003-1700000000"},
                              {20, "Cedar Point Realty"},
                              {34, "SAR"}},
                             vaultrix::StoredFile{"invoice-" + n + ".pdf", std::string(2048, 'p')});
  }
  // Each side writes to a company file of its own, so neither sees the other's rows nor waits for
  // its locks.
  const std::filesystem::path module = host.folder() / "Module.kxc";
  const std::filesystem::path direct = host.folder() / "Direct.kxc";
  if (!korvex::sim::CreateCompanyFile(direct, {}, &error) || !korvex::sim::CreateCompanyFile(module, {}, &error) ||
      !korvex::sim::OpenCompanyFile(module, &error)) {
    std::fprintf(stderr, "no company file: %s\n", error.c_str());
    return 1;
  }
  const std::string url = https.server().TableUrl(https.dbid(), vaultrix::Table::kDocuments);
  // Points the module at the same table address the baseline posts to; it has to be set before the
  // first sync.
  korvex::sim::SetSessionIniValue(korvex::sim::DebugIniPath(), "debugging", "DocManTableURL", url);
  DocManUtil::s_ticket = https.ticket().c_str();

  // The module's first sync shows the request it sends; the baseline sends
  // the same body.
  https.server().ClearRequests();
  if (!ModuleSync()) {
    std::fprintf(stderr, "the module's sync did not complete\n");
    return 1;
  }
  // The baseline sends one request a run, so the comparison is only even if the module sent
  // exactly one as well. The check also guards the use of sent[0] below.
  std::vector<vaultrix::ReceivedRequest> sent = https.server().RequestsWithAction("API_DoQuery");
  if (sent.size() != 1) {
    std::fprintf(stderr, "the module sent %zu queries\n", sent.size());
    return 1;
  }
  const kxbench::Curl curl(https.ca_file());
  Baseline baseline(curl, host.ReplyFolder(), url, sent[0].body, direct.string());
  if (!baseline.Empty() || !baseline.Run()) {
    std::fprintf(stderr, "the baseline's sync did not complete\n");
    return 1;
  }

  kxbench::Rounds rounds;
  // Clears the file links along with the rows, so that no link from an earlier sync is left for
  // the next one to find.
  auto emptyModule = [] {
    DBAttachedDoc::DeleteOnlineorLocalAttachedDocs(false);
    DocCenterDataProvider::ClearFileLinksMap();
  };
  if (!kxbench::Alternate(
          kWarmup, kRounds,
          [&] {
            // Called before the clock starts, so emptying the table is not measured.
            emptyModule();
            return kxbench::Seconds(ModuleSync);
          },
          [&] {
            // A negative time marks the round as failed. It is written as a double because both
            // returns of the lambda must have the same type.
            if (!baseline.Empty()) return -1.0;
            return kxbench::Seconds([&] { return baseline.Run(); });
          },
          &rounds, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("Sync of %d online documents (19 columns each) into an empty table, over HTTPS\n", kDocuments);
  kxbench::PrintMachine();
  kxbench::PrintSummary("onlinesync: sync of 1,000 documents",
                        kxbench::Report(rounds, kxbench::Ratio::kTime, kGoal, "DocManOnlineSync",
                                        "bare libcurl + pugixml + one SQLite transaction"));
  // Closes the module's file only; the baseline closes its own when main returns, before the Curl
  // object it refers to is destroyed.
  korvex::sim::CloseCompanyFile();
  return 0;
}
