// The shell's commands of company-file maintenance as the host runs it:
// condensing the company file and importing an accountant's changes.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "host/hostlistslib.h"
#include "host/hosttypes.h"
#include "host/sim.h"
#include "shell/shell.h"

namespace kxshell {
namespace {

namespace sim = korvex::sim;

// Reads "YYYY-MM-DD" into a host date; false for anything else, a day that
// the month does not have included.
bool ParseDate(const std::string& text, DateType32& date) {
  int year = 0, month = 0, day = 0;
  char rest = 0;
  // The trailing %c matches only if something is left after the day, which would make the result 4
  // instead of 3. The length and the two dash positions then rule out shorter forms such as
  // "2024-1-5".
  if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &rest) != 3 ||
      text[4] != '-' || text[7] != '-')
    return false;
  // The date is turned into a host date and back, and counts only if the same three numbers
  // return. So 2023-02-30 is refused whether the host type makes it zero or another day. The
  // output is already overwritten by then, so callers may use it only on true.
  date = DateType32::FromYMD(year, month, day);
  int y = 0, m = 0, d = 0;
  date.GetYMD(y, m, d);
  return !date.IsZero() && y == year && m == month && d == day;
}

// Gives a day number in the same YYYY-MM-DD form that ParseDate reads, with zeros filled in: 5
// March 2024 becomes "2024-03-05".
std::string DateText(std::int32_t dayNumber) {
  int y = 0, m = 0, d = 0;
  DateType32(dayNumber).GetYMD(y, m, d);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  return text;
}

const char* ListWord(std::int32_t list) {
  switch (list) {
    case KxEnumerations::kEdListAccount:
      return "account";
    case KxEnumerations::kEdListName:
      return "name";
    case KxEnumerations::kEdListItem:
      return "item";
    default:
      return "element";
  }
}

// "name 5 "Acme Lumber"", as the company file holds it now.
std::string ElementText(std::int32_t list, std::int32_t recnum) {
  // Whatever is neither the account nor the name list is looked up among the items. The list is
  // read afresh on each call, so the text follows the company file as it stands at that moment. A
  // record number that is not found gives the text without a name, such as "name 5".
  std::vector<sim::ListEntry> entries = list == KxEnumerations::kEdListAccount ? sim::ListAccounts()
                                        : list == KxEnumerations::kEdListName  ? sim::ListNames()
                                                                               : sim::ListItems();
  std::string text = std::string(ListWord(list)) + " " + std::to_string(recnum);
  for (const sim::ListEntry& e : entries)
    if (e.recnum == recnum) return text + " \"" + e.qualifiedName + "\"";
  return text;
}

// "transaction 12 (Invoice 1001)", as the company file holds it now.
std::string TransactionText(std::int32_t recnum) {
  // Without a document number the brackets hold the view name alone, as in "transaction 12
  // (Invoice)". A record number that is not in the list gives just "transaction 12".
  std::string text = "transaction " + std::to_string(recnum);
  for (const sim::TransactionEntry& t : sim::ListTransactions()) {
    if (t.recnum != recnum) continue;
    text += " (" + t.viewName;
    if (!t.docNumber.empty()) text += " " + t.docNumber;
    return text + ")";
  }
  return text;
}

// One change in words, read before the change is made.
std::string ChangeText(const sim::AccountantChange& c) {
  using Kind = sim::AccountantChange::Kind;
  // Added elements and transactions are described from the change itself, since they have no
  // record yet. The other kinds look up the existing record through ElementText or
  // TransactionText, which is why the call has to come before the import.
  switch (c.kind) {
    case Kind::kAddElement:
      return std::string(ListWord(c.list)) + " \"" + c.name + "\" added";
    case Kind::kRenameElement:
      return ElementText(c.list, c.recnum) + " renamed \"" + c.name + "\"";
    case Kind::kDeleteElement:
      return ElementText(c.list, c.recnum) + " deleted";
    case Kind::kMergeElements:
      // The record at recnum is the one that goes away; intoRecnum is the one that stays.
      return ElementText(c.list, c.recnum) + " merged into " + ElementText(c.list, c.intoRecnum);
    case Kind::kAddTransaction: {
      std::string text = sim::TransactionViewName(c.viewType) + " " + c.docNumber;
      // A transaction that carries no name, such as a journal entry may be, leaves out the "for"
      // part.
      if (c.nameType != KxEnumerations::kNameNoType)
        text += " for " + ElementText(KxEnumerations::kEdListName, c.nameRecnum);
      return text + " on " + DateText(c.date) + " added";
    }
    case Kind::kChangeTransaction:
      return TransactionText(c.recnum) + " now number " + c.docNumber + " on " + DateText(c.date);
    case Kind::kDeleteTransaction:
      return TransactionText(c.recnum) + " deleted";
  }
  // Reached only for a kind that the switch does not list.
  return "a change";
}

}  // namespace

// Each handler captures this shell, so the shell must live as long as its registered commands can
// run. The handlers check their arguments first, then that a company file is open, and only then
// touch the host. They return false through Fail with a message for the user.
void Shell::RegisterMaintenanceCommands() {
  Register("reconcile", "reconcile",
           "checks the attached documents against the company file and mends what no longer fits: online "
           "documents of merged or removed objects, has-attachments flags, local files of removed objects (to the "
           "Inbox); asks first (question 286) and then tells what it changed",
           [this](const std::vector<std::string>& args) {
             if (args.size() != 1) return Fail("usage: reconcile");
             if (!RequireCompany()) return false;
             std::int32_t result = 0;
             // Success is judged by the returned text, which is empty when the command went
             // through; the number in result is not shown.
             const std::string failure = RunHostCommand("kxw:docman_reconcile", result);
             if (!failure.empty()) return Fail("reconcile: " + failure);
             return true;
           });
  Register("condense", "condense BEFORE-DATE",
           "the host condenses the company file: every transaction dated before BEFORE-DATE (YYYY-MM-DD) is "
           "removed; then the module offers to reconcile, so that their documents are detached (question 290)",
           [this](const std::vector<std::string>& args) {
             DateType32 before;
             if (args.size() != 2) return Fail("usage: condense BEFORE-DATE");
             // A bad date is reported even when no company file is open, because this check comes
             // before RequireCompany.
             if (!ParseDate(args[1], before)) return Fail("\"" + args[1] + "\" is no date (YYYY-MM-DD)");
             if (!RequireCompany()) return false;
             std::vector<std::int32_t> removed;
             std::string error;
             // A failed condensing ends the command here, so the reconcile offer below follows
             // only a condensing that succeeded.
             if (!sim::CondenseCompanyFile(before, &removed, &error)) return Fail(error);
             m_out << "Condensed the company file: " << removed.size()
                   << (removed.size() == 1 ? " transaction" : " transactions") << " dated before " << args[1]
                   << " removed.\n";
             // The host then has the module bring the attached documents back in
             // line (it asks the user first).
             RunIfRegistered("kxw:docman_reconcile_after_condense");
             return true;
           });
  Register("import-accountant-copy", "import-accountant-copy",
           "the host imports the changes of an accountant's copy of the company file, all at once: an account "
           "renamed, two vendors merged, an invoice corrected, a check deleted and a journal entry added; then the "
           "module offers to reconcile (question 291)",
           [this](const std::vector<std::string>& args) {
             if (args.size() != 1) return Fail("usage: import-accountant-copy");
             if (!RequireCompany()) return false;
             std::vector<sim::AccountantChange> changes = sim::AccountantCopyScenario();
             // An empty list of changes is treated as a company file without the records the
             // scenario needs, and nothing is imported.
             if (changes.empty())
               return Fail(
                   "the company file lacks what the accountant changed (an account, two vendors, a "
                   "customer, an invoice and a check)");
             std::vector<std::string> texts;
             // All texts are made before the import. Afterwards the deleted check and the merged
             // vendor could no longer be looked up, and the renamed account would appear under its
             // new name on both sides. texts[i] belongs to changes[i], which the loop below relies
             // on.
             for (const sim::AccountantChange& c : changes) texts.push_back(ChangeText(c));
             sim::AccountantImportResult result;
             std::string error;
             if (!sim::ImportAccountantChanges(changes, &result, &error)) return Fail(error);
             // Walks through the numbers of the added transactions separately from i, because only
             // changes of the adding kind have one. With a single added transaction as the fifth
             // change, i is 4 while its number is at index 0.
             std::size_t added = 0;
             for (std::size_t i = 0; i < changes.size(); ++i) {
               m_out << "  " << texts[i];
               // The numbers are taken in the order of the adding changes. The bound check covers
               // a result that holds fewer numbers than expected; the line then ends without one.
               if (changes[i].kind == sim::AccountantChange::Kind::kAddTransaction &&
                   added < result.addedTransactions.size())
                 m_out << " as transaction " << result.addedTransactions[added++];
               m_out << "\n";
             }
             m_out << "Imported the accountant's changes: " << changes.size() << " changes.\n";
             // Runs after the list has been written, so the user has read what was imported before
             // the module asks about reconciling.
             RunIfRegistered("kxw:docman_reconcile_after_accountant_import");
             return true;
           });
}

}  // namespace kxshell
