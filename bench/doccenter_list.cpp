// The Doc Center's list of 10,000 documents: DocCenterDataProvider's
// GetAllDocs read again from the attached-document table (the 18 columns
// through the host's query engine, one record a row with its link, size
// text and date, then the view filter), against the bare SQLite select of
// the same 18 columns of the same rows into plain structures.  Documents
// are kept locally, so no sync runs.  The rows are those of a company file
// in use: most on transactions, some on names and on the company, some in
// the Inbox.
//
// Rounds alternate; prints both sides and the minimum and median of the
// per-round ratio of their times; the goal is at most 2.
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/benchsupport.h"
#include "host/attacheddoclib.h"
#include "host/docprefslib.h"
#include "host/sim.h"
#include "paperdeck/doccenterdataprovider.h"

namespace {

// Both the number of rows that main writes and the exact count that each side must return; a
// listing with any other count makes that side report failure.
constexpr int kRows = 10000;
constexpr int kWarmup = 1;
constexpr int kRounds = 15;
constexpr double kGoal = 2.0;

// Seven integers and eleven strings, one for each of the 18 selected columns.
struct Row {
  int id = 0, kind = 0, type = 0, ident = 0, size = 0, local = 0, rid = 0;
  std::string added, fileName, name, title, d1, d2, d3, attachedTo, kxUser, user, updateId;
};

bool ModuleList() {
  return DocCenterDataProvider::GetAllDocs(1).size() == kRows;
}

// Keeps one read-only connection, separate from the host's, open for the whole run, so opening the
// file is never part of a measured round. The statement, however, is prepared and finalized inside
// each Run and is measured.
class Baseline {
 public:
  explicit Baseline(const std::string& company) {
    if (sqlite3_open_v2(company.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) m_db = nullptr;
  }
  // Also right after a failed open, since sqlite3_close does nothing on a null pointer.
  ~Baseline() { sqlite3_close(m_db); }

  bool Run() {
    sqlite3_stmt* select = nullptr;
    // The order of the columns here fixes the indexes 0 to 17 used below, so a column added in the
    // middle shifts every read after it.
    if (sqlite3_prepare_v2(m_db,
                           "SELECT attached_doc_id, entity_kind, entity_type, entity_ident, attachment_size, is_local, "
                           "npp_record_ident, doc_creation_date, filename, display_filename, title, description, "
                           "keywords, comments, X_attached_to, kxuser_name, npp_user_ident, npp_update_id FROM "
                           "AttachedDoc",
                           -1, &select, nullptr) != SQLITE_OK) {
      return false;
    }
    // Grown without a reserve and freed on return, so both costs count in the baseline's time.
    std::vector<Row> rows;
    // A NULL column gives a null pointer and a length of 0, which becomes an empty string. The
    // length is asked for after the text, so it is that of the UTF-8 form just fetched.
    auto text = [select](int column) {
      const unsigned char* t = sqlite3_column_text(select, column);
      return std::string(t != nullptr ? reinterpret_cast<const char*>(t) : "",
                         static_cast<std::size_t>(sqlite3_column_bytes(select, column)));
    };
    // An error ends the loop just as the last row does; the count after it tells the two apart.
    while (sqlite3_step(select) == SQLITE_ROW) {
      Row row;
      row.id = sqlite3_column_int(select, 0);
      row.kind = sqlite3_column_int(select, 1);
      row.type = sqlite3_column_int(select, 2);
      row.ident = sqlite3_column_int(select, 3);
      row.size = sqlite3_column_int(select, 4);
      row.local = sqlite3_column_int(select, 5);
      row.rid = sqlite3_column_int(select, 6);
      row.added = text(7);
      row.fileName = text(8);
      row.name = text(9);
      row.title = text(10);
      row.d1 = text(11);
      row.d2 = text(12);
      row.d3 = text(13);
      row.attachedTo = text(14);
      row.kxUser = text(15);
      row.user = text(16);
      row.updateId = text(17);
      rows.push_back(std::move(row));
    }
    // Ends the life of the column pointers, which is fine here because each text was already
    // copied into its Row.
    sqlite3_finalize(select);
    return rows.size() == kRows;
  }

 private:
  sqlite3* m_db = nullptr;
};

}  // namespace

int main() {
  kxbench::ModuleHost host("doccenter");
  if (!host.ok()) {
    std::fprintf(stderr, "%s\n", host.error().c_str());
    return 1;
  }
  std::string error;
  const std::filesystem::path company = host.folder() / "Bench Company.kxc";
  korvex::sim::CompanyFileOptions options;
  options.demo = true;
  if (!korvex::sim::CreateCompanyFile(company, options, &error) || !korvex::sim::OpenCompanyFile(company, &error)) {
    std::fprintf(stderr, "no company file: %s\n", error.c_str());
    return 1;
  }
  DBPreferences::SetCompanyDBPreference("KADRecommendationChoice", "SwitchToLocal");
  // Both lists are indexed below by a remainder of their size, so neither may be empty.
  const std::vector<korvex::sim::TransactionEntry> txns = korvex::sim::ListTransactions();
  const std::vector<korvex::sim::ListEntry> names = korvex::sim::ListNames();
  std::vector<DBAttachedDocStruct> rows;
  for (int i = 0; i < kRows; ++i) {
    DBAttachedDocStruct row;
    // Each run of 20 rows has the same mix: picks 0 to 13 are transactions, 14 and 15 names, 16
    // the company and 17 to 19 the rest. Over 10,000 rows that makes 7,000, 1,000, 500 and 1,500.
    const int pick = i % 20;
    if (pick < 14) {  // transactions
      // The remainder reuses entries when there are fewer than rows: with 30 transactions, row 45
      // (pick 5) takes entry 15.
      const korvex::sim::TransactionEntry& t = txns[static_cast<std::size_t>(i) % txns.size()];
      row.kind = 5;
      row.type = static_cast<std::int16_t>(t.viewType);
      row.ident = t.recnum;
      row.attachedTo = (t.viewName + " " + t.docNumber + " for " + t.nameText).c_str();
    } else if (pick < 16) {  // names
      const korvex::sim::ListEntry& n = names[static_cast<std::size_t>(i) % names.size()];
      row.kind = 1;
      row.type = static_cast<std::int16_t>(n.type);
      row.ident = n.recnum;
      row.attachedTo = n.qualifiedName.c_str();
    } else if (pick < 17) {
      row.kind = 4;
      row.type = -1;
      row.attachedTo = "Company: Bench Company";
    } else {
      // These are the Inbox rows: neither ident nor attachedTo is set, so both keep the
      // structure's initial values.
      row.kind = 6;
      row.type = 1;
    }
    const std::string name = "scan-" + std::to_string(i + 1) + ".pdf";
    row.locallyAttached = true;
    // Sizes run from 20000 to 29999, so no two rows share one.
    row.size = 20000 + i;
    row.fileName = name.c_str();
    row.name = name.c_str();
    row.title = ("Scanned document " + std::to_string(i + 1)).c_str();
    row.description1 = "Received by mail";
    row.kxUserName = "Admin";
    rows.push_back(row);
  }
  // Must come before either side reads: both list the table as this batch leaves it.
  if (DBAttachedDoc::SetAttachedDocAsBatch(rows).Failed()) {
    std::fprintf(stderr, "the rows were not written\n");
    return 1;
  }
  Baseline baseline(company.string());
  // One untimed run of each side first, so that a wrong row count stops the program before any
  // figures are taken.
  if (!ModuleList() || !baseline.Run()) {
    std::fprintf(stderr, "a side did not list the %d documents\n", kRows);
    return 1;
  }

  kxbench::Rounds rounds;
  // The module's side goes first and the baseline second; Report relies on the two being kept
  // apart in rounds.
  if (!kxbench::Alternate(
          kWarmup, kRounds, [] { return kxbench::Seconds(ModuleList); },
          [&] { return kxbench::Seconds([&] { return baseline.Run(); }); }, &rounds, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("The Doc Center's list of %d documents (18 columns) read from the company file\n", kRows);
  kxbench::PrintMachine();
  kxbench::PrintSummary("doccenter_list: Doc Center list of 10,000 rows",
                        kxbench::Report(rounds, kxbench::Ratio::kTime, kGoal, "DocCenterDataProvider::GetAllDocs",
                                        "bare SQLite select into structures"));
  // The provider's data is dropped while the company file is still open. The baseline's own
  // connection closes later, when main returns.
  DocCenterDataProvider::CleanupDataOnCompanyFileClose();
  korvex::sim::CloseCompanyFile();
  return 0;
}
