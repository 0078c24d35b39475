// The demo company: a small trade business with customers and their jobs,
// vendors, employees and other names, a chart of accounts, items, and some
// hundreds of transactions over eighteen months.  Everything follows from
// the seed: the same seed always gives the same company.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/hostlistslib.h"
#include "host/hosttypes.h"
#include "host/standin/companyfile.h"

namespace korvex::standin {
namespace {

using namespace KxEnumerations;

// 2023-01-01 00:00:00 UTC: the demo's first day.
constexpr std::int64_t kFirstDaySeconds = 1672531200;
// Days are offsets from kFirstDaySeconds in the range 0 to 546. The 365 days of 2023 and the 182
// of January to June 2024 make 547, so offset 546 is the last day, 2024-06-30.
constexpr int kDemoDays = 547;  // to 2024-06-30
// Counts transactions, not rows: each is stored as one source row and 1 to 3 line rows, so the
// table gets between 640 and 1280 rows.
constexpr int kTransactionCount = 320;

// The name pools are larger than what AddNames takes from them (24 of these 28), so the seed
// decides which names appear as well as their order.
const char* const kCustomers[] = {
    "Abercrombie Builders", "Baker Street Cafe",  "Cascade Dental",     "Delgado Family",    "Evergreen Schools",
    "Fairview Apartments",  "Greenleaf Florists", "Harbor View Hotel",  "Ironwood Fitness",  "Jasper & Lane LLP",
    "Kingsley Bakery",      "Lakeside Clinic",    "Meadowbrook HOA",    "Northgate Library", "O'Brien Residence",
    "Pinecrest Motors",     "Quarry Hill Church", "Riverside Diner",    "Summit Yoga",       "Tidewater Marina",
    "Underhill Farms",      "Valley Vet Clinic",  "Willow Creek Inn",   "Yates Consulting",  "Zephyr Studios",
    "Alder Street Gallery", "Brookside Pharmacy", "Cedar Point Realty",
};
const char* const kJobs[] = {"Kitchen remodel", "Office fit-out", "Roof repair", "Deck", "Bathroom", "Garage"};
const char* const kVendors[] = {
    "Acme Lumber",          "Bolt & Nut Supply",   "City Water & Power",     "Drywall Direct",    "Electro Wholesale",
    "Fastline Freight",     "Granite Works",       "Hardware Hub",           "Insure-All Mutual", "Jet Fuel Stations",
    "Keystone Paints",      "Lakeshore Telephone", "Metro Office Supply",    "Northwind Tools",   "Oakridge Rentals",
    "Prime Plumbing Parts", "Quick Print Shop",    "Redline Roofing Supply", "Sparks Electrical", "Tri-County Bank",
};
const char* const kEmployees[] = {
    "Alvarez, Maria",  "Brooks, Daniel", "Chen, Wei",    "Dubois, Claire", "Eriksen, Lars",
    "Fofana, Awa",     "Garcia, Luis",   "Haddad, Omar", "Ivanova, Nina",  "Johnson, Tyler",
    "Kowalski, Piotr", "Lee, Grace",     "Mensah, Kofi", "Novak, Eva",
};
const char* const kOthers[] = {"State Revenue Office", "Owner's Draw",  "Petty Cash",   "County Assessor",
                               "Chamber of Commerce",  "Refund Payee",  "Loan Officer", "Misc Payee",
                               "Scholarship Fund",     "Trade Show Org"};

struct AccountSeed {
  const char* number;
  const char* name;
  AccntTypeType type;
  int parent;  // index + 1 of the parent in this table, 0 for none
};
// Positions matter here: AddAccounts gives each entry its index + 1 as record number, and both
// `parent` and the constants below hold such numbers. Insert a row in the middle and they all
// shift; append at the end, or renumber them. "Fuel" has parent 22, the 22nd entry, "Automobile".
const AccountSeed kAccounts[] = {
    {"1000", "Checking", kAccntBank, 0},
    {"1010", "Savings", kAccntBank, 0},
    {"1120", "Inventory Asset", kAccntOtherCurrentAsset, 0},
    {"1200", "Accounts Receivable", kAccntReceivable, 0},
    {"1499", "Undeposited Funds", kAccntOtherCurrentAsset, 0},
    {"1500", "Furniture and Equipment", kAccntFixedAsset, 0},
    {"1510", "Vehicles", kAccntFixedAsset, 0},
    {"1800", "Security Deposits", kAccntOtherAsset, 0},
    {"2000", "Accounts Payable", kAccntPayable, 0},
    {"2050", "Company Card", kAccntCreditCard, 0},
    {"2100", "Payroll Liabilities", kAccntOtherCurrentLiability, 0},
    {"2200", "Sales Tax Payable", kAccntOtherCurrentLiability, 0},
    {"2300", "Truck Loan", kAccntLongTermLiability, 0},
    {"3000", "Opening Balance Equity", kAccntEquity, 0},
    {"3100", "Owner's Equity", kAccntEquity, 0},
    {"4000", "Construction Income", kAccntIncome, 0},
    {"4010", "Labor", kAccntIncome, 16},
    {"4020", "Materials", kAccntIncome, 16},
    {"4100", "Service Income", kAccntIncome, 0},
    {"5000", "Cost of Goods Sold", kAccntCostOfGoodsSold, 0},
    {"6000", "Advertising", kAccntExpense, 0},
    {"6100", "Automobile", kAccntExpense, 0},
    {"6110", "Fuel", kAccntExpense, 22},
    {"6200", "Insurance", kAccntExpense, 0},
    {"6300", "Payroll Expenses", kAccntExpense, 0},
    {"6400", "Rent", kAccntExpense, 0},
    {"6500", "Repairs and Maintenance", kAccntExpense, 0},
    {"6600", "Utilities", kAccntExpense, 0},
    {"6610", "Telephone", kAccntExpense, 28},
    {"7000", "Interest Income", kAccntOtherIncome, 0},
    {"8000", "Interest Expense", kAccntOtherExpense, 0},
};
// Record numbers in kAccounts, counted from 1: kLaborAccount = 17 is the entry "Labor" with
// account number 4010.
constexpr int kCheckingAccount = 1, kReceivableAccount = 4, kUndepositedAccount = 5, kPayableAccount = 9,
              kPayrollLiabilities = 11, kLaborAccount = 17, kMaterialsAccount = 18, kServiceAccount = 19,
              kPayrollExpenses = 25;
// Accounts that bills, checks and journal entries are spread over. Payroll Expenses (25) is left
// out because paychecks use it, and 30 because it is an income account.
constexpr int kExpenseAccounts[] = {21, 22, 23, 24, 26, 27, 28, 29, 31};

// `parent` follows the rule of AccountSeed: index + 1 in the item table, 0 for a top-level item.
struct ItemSeed {
  const char* name;
  ItemTypeType type;
  int parent;
};
const ItemSeed kItems[] = {
    {"Consulting", kItemService, 0},        {"Design", kItemService, 0},
    {"Installation", kItemService, 0},      {"Labor", kItemService, 0},
    {"Repairs", kItemService, 0},           {"Cabinets", kItemInventoryPart, 0},
    {"Light Pine", kItemInventoryPart, 6},  {"Dark Oak", kItemInventoryPart, 6},
    {"Door Frame", kItemInventoryPart, 0},  {"Hardware", kItemInventoryPart, 0},
    {"Hinges", kItemInventoryPart, 10},     {"Doorknobs", kItemInventoryPart, 10},
    {"Lumber", kItemNonInventoryPart, 0},   {"Paint", kItemNonInventoryPart, 0},
    {"Tile", kItemNonInventoryPart, 0},     {"Permit Fee", kItemOtherCharge, 0},
    {"Delivery", kItemOtherCharge, 0},      {"Subtotal", kItemSubtotal, 0},
    {"Loyalty Discount", kItemDiscount, 0}, {"Door Set", kItemGroup, 0},
    {"Deposit Received", kItemPayment, 0},
};
// Items a transaction line may carry, as record numbers in kItems: "Consulting" (1) to "Delivery"
// (17). The subtotal, discount, group and payment items stand after them and so are never drawn; a
// new item for sale must go inside this range, with the parents adjusted.
constexpr int kFirstSalesItem = 1, kLastSalesItem = 17;

// Writes the demo company's rows through one database handle, which it doesn't own. Every choice
// comes from the single generator m_rng, so the sequence of draws is part of the result: adding,
// removing or reordering a draw changes everything generated after it for the same seed.
class Demo {
 public:
  Demo(sqlite3* db, std::uint32_t seed) : m_db(db), m_rng(seed) {}

  // Stops at the first step that fails. Names must come before transactions, because
  // AddTransactions draws its customers, vendors, employees and others from the record numbers
  // AddNames collects in m_byType.
  bool Fill() { return AddUsers() && AddNames() && AddAccounts() && AddItems() && AddTransactions(); }

  std::string Error() const { return m_error.empty() ? sqlite3_errmsg(m_db) : m_error; }

 private:
  // Gives 0 to n - 1, and 0 without a draw when n is 0. The C++ standard fixes the output of
  // std::mt19937 but not that of its distributions or std::shuffle, so a plain remainder keeps a
  // seed's company the same with every standard library.
  std::uint32_t Rand(std::uint32_t n) { return n == 0 ? 0 : static_cast<std::uint32_t>(m_rng() % n); }

  // Runs a bound INSERT and readies the statement for the next row. The message is copied before
  // Reset(), because later calls on the same database can replace it, and the ROLLBACK that
  // follows a failure would be one of them.
  bool Done(SqlStatement& stmt) {
    bool ok = stmt.Step() == SQLITE_DONE;
    if (!ok) m_error = stmt.Error();
    stmt.Reset();
    return ok;
  }

  // Moves the clock on by 1 to 5000 seconds, so list stamps rise strictly and no two entries share
  // one. The lists take 120 stamps, at most 600000 seconds or about 7 days, well within the 30
  // days m_stamp starts ahead of the first day.
  std::int32_t NextStamp() {
    m_stamp += 1 + static_cast<std::int64_t>(Rand(5000));
    return static_cast<std::int32_t>(m_stamp);
  }

  bool AddUsers() {
    SqlStatement stmt(m_db, "INSERT INTO HostUsers (user_id, name, full_name, is_admin) VALUES (?1, ?2, ?3, ?4)");
    // Ids start at 2 because 1 is kOwnerUserId, the owner each company file is made with.
    stmt.BindInt(1, 2);
    stmt.BindText(2, "Bookkeeper");
    stmt.BindText(3, "Dana Reyes");
    stmt.BindInt(4, 1);
    if (!Done(stmt)) return false;
    stmt.BindInt(1, 3);
    stmt.BindText(2, "Clerk");
    stmt.BindText(3, "Sam Ortiz");
    stmt.BindInt(4, 0);
    return Done(stmt);
  }

  // Picks `count` entries of a pool in an order of the seed.
  template <std::size_t N>
  std::vector<const char*> Pick(const char* const (&pool)[N], std::size_t count) {
    std::vector<const char*> names(pool, pool + N);
    // A Fisher-Yates shuffle over the whole pool, cut to `count` afterwards. Each pick therefore
    // uses N - 1 draws whatever `count` is, and no entry can come up twice.
    for (std::size_t i = N - 1; i > 0; --i) std::swap(names[i], names[Rand(static_cast<std::uint32_t>(i + 1))]);
    names.resize(std::min(count, N));
    return names;
  }

  bool AddNames() {
    struct Pending {
      const char* name;
      NameTypeType type;
    };
    std::vector<Pending> names;
    for (const char* n : Pick(kCustomers, 24)) names.push_back({n, kNameCustomer});
    for (const char* n : Pick(kVendors, 18)) names.push_back({n, kNameVendor});
    for (const char* n : Pick(kEmployees, 12)) names.push_back({n, kNameEmployee});
    for (const char* n : Pick(kOthers, 8)) names.push_back({n, kNameOther});
    // Mixes the four kinds of name before numbering, so record numbers don't run in blocks by
    // type.
    for (std::size_t i = names.size() - 1; i > 0; --i)
      std::swap(names[i], names[Rand(static_cast<std::uint32_t>(i + 1))]);
    SqlStatement stmt(
        m_db, "INSERT INTO Names (recnum, time_stamp, name_type, name, parent_recnum) VALUES (?1, ?2, ?3, ?4, ?5)");
    std::int32_t recnum = 0;
    for (const Pending& p : names) {
      ++recnum;
      stmt.BindInt(1, recnum);
      stmt.BindInt(2, NextStamp());
      stmt.BindInt(3, p.type);
      stmt.BindText(4, p.name);
      stmt.BindInt(5, 0);
      if (!Done(stmt)) return false;
      // The type serves directly as the index, so the name types used here must have values below
      // the array's size of 4.
      m_byType[p.type].push_back(recnum);
    }
    // Jobs: names of their own under six of the customers.
    std::vector<std::int32_t> customers = m_byType[kNameCustomer];
    // Parents are drawn from the copy `customers`, not from m_byType, which grows in this loop;
    // otherwise a job could end up under an earlier job. Each parent is drawn on its own, so two
    // jobs may share a customer.
    for (const char* job : kJobs) {
      ++recnum;
      stmt.BindInt(1, recnum);
      stmt.BindInt(2, NextStamp());
      stmt.BindInt(3, kNameCustomer);
      stmt.BindText(4, job);
      stmt.BindInt(5, customers[Rand(static_cast<std::uint32_t>(customers.size()))]);
      if (!Done(stmt)) return false;
      // Jobs join the customers here, so AnyName(kNameCustomer) may hand a transaction either a
      // customer or a job.
      m_byType[kNameCustomer].push_back(recnum);
    }
    return true;
  }

  bool AddAccounts() {
    SqlStatement stmt(m_db,
                      "INSERT INTO Accounts (recnum, time_stamp, account_type, account_number, name, parent_recnum) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    std::int32_t recnum = 0;
    for (const AccountSeed& a : kAccounts) {
      stmt.BindInt(1, ++recnum);
      stmt.BindInt(2, NextStamp());
      stmt.BindInt(3, a.type);
      stmt.BindText(4, a.number);
      stmt.BindText(5, a.name);
      // The parent can be bound as it stands because record numbers equal table positions. Parents
      // also come before their children in the table, so the parent's row is already written.
      stmt.BindInt(6, a.parent);
      if (!Done(stmt)) return false;
    }
    return true;
  }

  bool AddItems() {
    SqlStatement stmt(
        m_db, "INSERT INTO Items (recnum, time_stamp, item_type, name, parent_recnum) VALUES (?1, ?2, ?3, ?4, ?5)");
    std::int32_t recnum = 0;
    for (const ItemSeed& i : kItems) {
      stmt.BindInt(1, ++recnum);
      stmt.BindInt(2, NextStamp());
      stmt.BindInt(3, i.type);
      stmt.BindText(4, i.name);
      stmt.BindInt(5, i.parent);
      if (!Done(stmt)) return false;
    }
    return true;
  }

  // Needs at least one name of the type: with none, Rand(0) gives 0 and the access would read past
  // an empty vector. AddNames meets this for the four types it fills.
  std::int32_t AnyName(NameTypeType type) {
    const std::vector<std::int32_t>& v = m_byType[type];
    return v[Rand(static_cast<std::uint32_t>(v.size()))];
  }

  // One transaction before it is turned into rows. A name field of 0 means no such name, which
  // can't clash with a real one since record numbers start at 1.
  struct Txn {
    TViewType view = kTViewNone;
    std::string number;
    std::int32_t customer = 0, vendor = 0, other = 0, employee = 0;
    std::int64_t amount = 0;
    struct Line {
      std::int32_t account;
      std::int32_t item;
      std::int64_t amount;
    };
    std::vector<Line> lines;
  };

  // Splits the amount over 1 to 3 lines of accounts (and items).
  void Split(Txn& t, std::int64_t amount, const std::vector<std::int32_t>& accounts, bool withItems) {
    int count = 1 + static_cast<int>(Rand(3));
    std::int64_t left = amount;
    for (int i = 0; i < count; ++i) {
      // Takes an even share of what is left plus up to 99, and the last line takes the rest, so
      // the lines add up to `amount` exactly. For 10000 over three lines with extras 50 and 20:
      // 3333 + 50 = 3383, then 3308 + 20 = 3328, then 3289.
      std::int64_t part = i == count - 1 ? left : left / (count - i) + static_cast<std::int64_t>(Rand(100));
      // Small amounts need this cap. With 250 over three lines, a first part of 83 + 99 = 182
      // leaves 68; the second could reach 34 + 99 = 133 and is cut to 68, and the last line is
      // then 0 rather than negative.
      part = std::min(part, left);
      left -= part;
      // Yields 1 to 17. The count passed to Rand equals kLastSalesItem only because
      // kFirstSalesItem is 1.
      std::int32_t item = withItems ? kFirstSalesItem + static_cast<std::int32_t>(Rand(kLastSalesItem)) : 0;
      t.lines.push_back({accounts[Rand(static_cast<std::uint32_t>(accounts.size()))], item, part});
    }
  }

  Txn MakeTransaction() {
    // Repeated entries act as weights: 3 of the 17 are invoices, so about 56 of the 320
    // transactions are, while payments, bills and checks have 2 each.
    static const TViewType kViews[] = {
        kTViewInvoice,    kTViewInvoice,       kTViewInvoice,  kTViewPayment, kTViewPayment,     kTViewSalesReceipt,
        kTViewCreditMemo, kTViewEstimate,      kTViewBill,     kTViewBill,    kTViewBillPayment, kTViewCheck,
        kTViewCheck,      kTViewPurchaseOrder, kTViewPaycheck, kTViewDeposit, kTViewJournal};
    Txn t;
    t.view = kViews[Rand(sizeof kViews / sizeof kViews[0])];
    t.amount = 2500 + static_cast<std::int64_t>(Rand(750000));
    const std::vector<std::int32_t> expenses(std::begin(kExpenseAccounts), std::end(kExpenseAccounts));
    // Numbers count up without gaps within a counter; the first invoice gets 1001 and leaves 1002
    // behind.
    auto number = [&](int& counter) { t.number = std::to_string(counter++); };
    switch (t.view) {
      case kTViewInvoice:
        number(m_invoiceNo);
        t.customer = AnyName(kNameCustomer);
        Split(t, t.amount, {kLaborAccount, kMaterialsAccount, kServiceAccount}, true);
        break;
      case kTViewCreditMemo:
        number(m_creditNo);
        t.customer = AnyName(kNameCustomer);
        t.amount /= 10;
        Split(t, t.amount, {kServiceAccount}, true);
        break;
      case kTViewSalesReceipt:
        number(m_receiptNo);
        t.customer = AnyName(kNameCustomer);
        Split(t, t.amount, {kServiceAccount, kMaterialsAccount}, true);
        break;
      case kTViewEstimate:
        number(m_estimateNo);
        t.customer = AnyName(kNameCustomer);
        Split(t, t.amount, {kLaborAccount, kMaterialsAccount}, true);
        break;
      case kTViewPayment:
        // Two payments in three get a number from 1000 to 9999; for the others it stays empty and
        // the second draw isn't made.
        if (Rand(3) != 0) t.number = std::to_string(1000 + Rand(9000));  // the customer's check number, if any
        t.customer = AnyName(kNameCustomer);
        Split(t, t.amount, {kReceivableAccount}, false);
        break;
      case kTViewBill:
        // Drawn at random rather than counted, so two bills may carry the same number.
        t.number = "INV-" + std::to_string(20000 + Rand(80000));
        t.vendor = AnyName(kNameVendor);
        Split(t, t.amount, expenses, false);
        break;
      case kTViewBillPayment:
        // Bill payments, checks and paychecks share m_checkNo, so no check number is used twice
        // among them.
        number(m_checkNo);
        t.vendor = AnyName(kNameVendor);
        Split(t, t.amount, {kPayableAccount}, false);
        break;
      case kTViewCheck: {
        number(m_checkNo);
        // Half the checks go to vendors (0 and 1), a quarter to other names (2) and a quarter to
        // employees (3).
        std::uint32_t who = Rand(4);
        if (who < 2)
          t.vendor = AnyName(kNameVendor);
        else if (who == 2)
          t.other = AnyName(kNameOther);
        else
          t.employee = AnyName(kNameEmployee);
        Split(t, t.amount, expenses, false);
        break;
      }
      case kTViewPurchaseOrder:
        number(m_orderNo);
        t.vendor = AnyName(kNameVendor);
        Split(t, t.amount, {kMaterialsAccount}, true);
        break;
      case kTViewPaycheck:
        number(m_checkNo);
        t.employee = AnyName(kNameEmployee);
        Split(t, t.amount, {kPayrollExpenses, kPayrollLiabilities}, false);
        break;
      case kTViewDeposit:
        if (Rand(2)) t.other = AnyName(kNameOther);
        Split(t, t.amount, {kUndepositedAccount, kCheckingAccount}, false);
        break;
      default:  // kTViewJournal
        t.number = "GJ-" + std::to_string(m_journalNo++);
        Split(t, t.amount, expenses, false);
        break;
    }
    return t;
  }

  bool AddTransactions() {
    std::vector<int> days;
    // All days are drawn and sorted before the first transaction is made, so transaction ids rise
    // with the date. Several transactions may fall on one day.
    for (int i = 0; i < kTransactionCount; ++i) days.push_back(static_cast<int>(Rand(kDemoDays)));
    std::sort(days.begin(), days.end());  // entered roughly in date order
    const std::int32_t firstDay = DateType32::FromYMD(2023, 1, 1).DayNumber();
    SqlStatement stmt(m_db,
                      "INSERT INTO Transactions (transaction_id, is_source_bool, transaction_view_type, "
                      "transaction_date, doc_num, amount, timestamp_tms, customer_id, vendor_id, other_id, "
                      "employee_id, account_id, item_id) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    for (int i = 0; i < kTransactionCount; ++i) {
      Txn t = MakeTransaction();
      std::int32_t recnum = i + 1;
      // Built from the same day offset as the transaction date, so the two agree: offset 31 is
      // 2023-02-01, and the entry time lies from 1675209600 to 86399 seconds later. The time of
      // day is random, so entry times within one day needn't follow the ids.
      std::int64_t entered = kFirstDaySeconds + static_cast<std::int64_t>(days[i]) * 86400 + Rand(86400);
      // Runs one past the number of lines: pass 0 writes the source row with the full amount and
      // no account or item, and pass n writes lines[n - 1]. All rows of a transaction repeat its
      // id, date, number and names.
      for (std::size_t line = 0; line <= t.lines.size(); ++line) {
        bool source = line == 0;
        stmt.BindInt(1, recnum);
        stmt.BindInt(2, source ? 1 : 0);
        stmt.BindInt(3, t.view);
        stmt.BindInt(4, firstDay + days[i]);
        stmt.BindText(5, t.number);
        stmt.BindInt(6, source ? t.amount : t.lines[line - 1].amount);
        stmt.BindInt(7, static_cast<std::int32_t>(entered));
        stmt.BindInt(8, t.customer);
        stmt.BindInt(9, t.vendor);
        stmt.BindInt(10, t.other);
        stmt.BindInt(11, t.employee);
        stmt.BindInt(12, source ? 0 : t.lines[line - 1].account);
        stmt.BindInt(13, source ? 0 : t.lines[line - 1].item);
        if (!Done(stmt)) return false;
      }
    }
    return true;
  }

  sqlite3* m_db;
  std::mt19937 m_rng;
  std::string m_error;
  std::int64_t m_stamp = kFirstDaySeconds - 86400 * 30;  // the lists were set up before the first day
  std::vector<std::int32_t> m_byType[4];
  int m_invoiceNo = 1001, m_creditNo = 501, m_receiptNo = 3001, m_estimateNo = 701, m_checkNo = 5001, m_orderNo = 8001,
      m_journalNo = 1;
};

}  // namespace

bool FillDemoCompany(sqlite3* db, std::uint32_t seed, std::string* error) {
  // SQLite doesn't nest BEGIN, so this fails when the caller already has a transaction open on
  // `db`.
  if (!ExecSql(db, "BEGIN", "Making the demo company")) {
    if (error) *error = sqlite3_errmsg(db);
    return false;
  }
  Demo demo(db, seed);
  if (!demo.Fill()) {
    // The message is taken before the ROLLBACK, which would otherwise replace the database's last
    // error.
    if (error) *error = "the demo company could not be written: " + demo.Error();
    ExecSql(db, "ROLLBACK", "Making the demo company");
    return false;
  }
  if (!ExecSql(db, "COMMIT", "Making the demo company")) {
    if (error) *error = sqlite3_errmsg(db);
    // A COMMIT that fails, for example because the database is busy, can leave the transaction
    // open; rolling back drops the rows and leaves the handle usable for the caller.
    ExecSql(db, "ROLLBACK", "Making the demo company");
    return false;
  }
  return true;
}

}  // namespace korvex::standin
