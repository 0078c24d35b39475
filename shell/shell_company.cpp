// The shell's company-file commands: making, opening and closing a company
// file and listing what it holds.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <iostream>

#include "host/attacheddoclib.h"
#include "host/sim.h"
#include "paperdeck/doccenterdataprovider.h"
#include "shell/shell.h"

namespace kxshell {
namespace {

// Division truncates toward zero, so a negative amount gives a negative remainder: -1234 splits
// into -12 and -34. The remainder is made positive so that the sign appears once, giving "-12.34".
std::string Cents(std::int64_t cents) {
  char text[32];
  std::int64_t whole = cents / 100, part = cents % 100;
  if (part < 0) part = -part;
  // Amounts from -99 to -1 have a whole part of 0, which prints without a sign, so the minus is
  // put in front by hand: -5 gives "-0.05".
  std::snprintf(text, sizeof text, "%s%" PRId64 ".%02" PRId64, (cents < 0 && whole == 0) ? "-" : "", whole, part);
  return text;
}

// printf into a text, for the listings' columns.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 1023 characters is cut, because vsnprintf stops at the buffer's size and keeps the
// last byte for the terminator. Strings must be passed as c_str(), since the arguments are
// variadic.
std::string Line(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A code outside 0 to 3 gives "?", so an unexpected entry still gets its row in the listing.
const char* NameTypeText(std::int32_t type) {
  switch (type) {
    case 0:
      return "customer";
    case 1:
      return "vendor";
    case 2:
      return "employee";
    case 3:
      return "other";
    default:
      return "?";
  }
}

}  // namespace

// The guard of the commands that need an open file. It has already reported the failure when it
// gives false, so a caller just returns false without a message of its own.
bool Shell::RequireCompany() {
  if (korvex::sim::IsCompanyFileOpen()) return true;
  return Fail("no company file is open (use \"company open PATH\" or \"company new PATH\")");
}

bool Shell::CmdCompany(const std::vector<std::string>& args) {
  std::string error;
  // Options start at word 3, after "company new PATH", so this form takes three or more words,
  // while "open" and "close" need an exact count.
  if (args.size() >= 3 && args[1] == "new") {
    korvex::sim::CompanyFileOptions options;
    for (std::size_t i = 3; i < args.size(); ++i) {
      if (args[i] == "--demo") {
        options.demo = true;
      } else {
        return Fail("company new: unknown option " + args[i]);
      }
    }
    // The file is made before the documents are let go, so a failed creation leaves the document
    // lists of the company now open as they were. A failure after that is reported as "company
    // open", because the new file already exists by then.
    if (!korvex::sim::CreateCompanyFile(args[2], options, &error)) return Fail("company new: " + error);
    LetDocumentsGo();
    if (!korvex::sim::OpenCompanyFile(args[2], &error)) return Fail("company open: " + error);
    m_out << "Made and opened " << korvex::sim::CompanyFilePath().string()
          << (options.demo ? " (demo company).\n" : ".\n");
    return true;
  }
  if (args.size() == 3 && args[1] == "open") {
    // The host closes the document windows and lets the document lists go
    // before another file opens.
    LetDocumentsGo();
    if (!korvex::sim::OpenCompanyFile(args[2], &error)) return Fail("company open: " + error);
    m_out << "Opened " << korvex::sim::CompanyFilePath().string() << " (" << korvex::sim::CompanyName() << ").\n";
    return true;
  }
  if (args.size() == 2 && args[1] == "close") {
    if (!RequireCompany()) return false;
    // The document lists are let go while their company file is still open, and the file is closed
    // after that.
    LetDocumentsGo();
    korvex::sim::CloseCompanyFile();
    m_out << "Closed the company file.\n";
    return true;
  }
  return Fail("usage: company new PATH [--demo] | company open PATH | company close");
}

// The words include the command itself, so a size of 1 means no arguments. Deleted names are
// listed with a mark and count in the total.
bool Shell::CmdNames(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: names");
  if (!RequireCompany()) return false;
  auto names = korvex::sim::ListNames();
  for (const auto& n : names) {
    // The record number comes first because it is the N that "context name N" and the other object
    // commands take.
    m_out << Line("%6d  %-18s %-9s %s%s%s\n", n.recnum, n.listIdent.c_str(), NameTypeText(n.type),
                  n.qualifiedName.c_str(), n.deleted ? "  (deleted)" : "", n.hasAttachments ? "  [attachments]" : "");
  }
  m_out << names.size() << " names.\n";
  return true;
}

bool Shell::CmdItems(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: items");
  if (!RequireCompany()) return false;
  auto items = korvex::sim::ListItems();
  for (const auto& n : items) {
    // Items show their type as a bare number; NameTypeText knows the codes of names alone.
    m_out << Line("%6d  %-18s type %-3d %s%s%s\n", n.recnum, n.listIdent.c_str(), n.type, n.qualifiedName.c_str(),
                  n.deleted ? "  (deleted)" : "", n.hasAttachments ? "  [attachments]" : "");
  }
  m_out << items.size() << " items.\n";
  return true;
}

bool Shell::CmdAccounts(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: accounts");
  if (!RequireCompany()) return false;
  auto accounts = korvex::sim::ListAccounts();
  for (const auto& n : accounts) {
    m_out << Line("%6d  %-18s type %-3d %-6s %s%s%s\n", n.recnum, n.listIdent.c_str(), n.type, n.accountNumber.c_str(),
                  n.qualifiedName.c_str(), n.deleted ? "  (deleted)" : "", n.hasAttachments ? "  [attachments]" : "");
  }
  m_out << accounts.size() << " accounts.\n";
  return true;
}

bool Shell::CmdTxns(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: txns");
  if (!RequireCompany()) return false;
  auto txns = korvex::sim::ListTransactions();
  for (const auto& t : txns) {
    // The text Cents returns is a temporary that lives until the end of this whole statement, so
    // its c_str() stays valid while Line formats the row.
    m_out << Line("%6d  %-18s %-16s %s  %-8s %12s  %s%s\n", t.recnum, t.txnID.c_str(), t.viewName.c_str(),
                  t.dateText.c_str(), t.docNumber.c_str(), Cents(t.amount).c_str(), t.nameText.c_str(),
                  t.hasAttachments ? "  [attachments]" : "");
  }
  m_out << txns.size() << " transactions.\n";
  return true;
}

bool Shell::CmdDocs(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: docs");
  if (!RequireCompany()) return false;
  auto docs = korvex::sim::ListAttachedDocs();
  if (docs.empty()) {
    m_out << "No attached documents.\n";
    return true;
  }
  for (const auto& d : docs) {
    // The first column is the row's ID, which "open", "save", "detach" and "remove" take. Kind,
    // type and ident together tell which object the row belongs to.
    m_out << Line("%6d  kind %d type %d ident %d  %s  %s  %s  %d bytes%s\n", d.attachedDocID, d.kind, d.type, d.ident,
                  d.fileName.c_str(), d.name.c_str(), d.attachedTo.c_str(), d.size,
                  d.locallyAttached ? "  local" : "  online");
  }
  m_out << docs.size() << " attached documents.\n";
  return true;
}

}  // namespace kxshell
