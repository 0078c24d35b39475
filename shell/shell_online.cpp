// The shell's commands on the online store: signing in and out, the
// sign-in state, the association of the company file with a store, the
// storage usage and the signed-in user's rights.
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "host/sim.h"
#include "online/docmanidentity.h"
#include "online/docmanpermissionbuckets.h"
#include "online/docmanutil.h"
#include "paperdeck/docmanstatusmgr.h"
#include "shell/shell.h"

namespace kxshell {
namespace {

// Answers the sign-in form (form 1100) once with a user ID and a password
// read from a file, and passes every other form and message to the shell's
// own driver.  Shown again (a refused sign-in), the form is cancelled.  A
// password longer than the form's password edit takes is not typed (the
// edit would cut it): the form is cancelled and PasswordLimit() tells.
class ScriptedSignIn : public korvex::sim::UiDriver {
 public:
  // The next driver and the password are borrowed and must outlive this object; the user ID is
  // copied. Leaving the password in the caller's buffer means that this object adds no copy which
  // would have to be wiped too. The next driver may be null.
  ScriptedSignIn(korvex::sim::UiDriver* next, const std::string& user, const char* password)
      : m_next(next), m_user(user), m_password(password) {}

  int AnswerMessage(const korvex::sim::ShownMessage& message) override {
    return m_next ? m_next->AnswerMessage(message) : 0;
  }
  void FormOpened(korvex::sim::FormView& form) override {
    // The shell's own driver is not told of the sign-in form, neither here nor in FormClosed,
    // since it is answered here.
    if (form.FormId() != kSignInForm && m_next) m_next->FormOpened(form);
  }
  void RunModalForm(korvex::sim::FormView& form) override {
    if (form.FormId() != kSignInForm) {
      if (m_next) m_next->RunModalForm(form);
      return;
    }
    if (m_used) {
      form.Click(52);
      return;
    }
    // Set before anything is typed, so each later showing of the form is cancelled, whichever way
    // this one ends. Without it a refused password would be sent again and again.
    m_used = true;
    korvex::sim::FormSnapshot shown = form.Snapshot();
    const korvex::sim::FormObjectState* edit = shown.Find(kPasswordEdit);
    // A form without the edit, or an edit without a limit, gives 0, and the password is then typed
    // without a length check.
    int limit = edit != nullptr ? edit->maxLength : 0;
    if (limit > 0 && std::strlen(m_password) > static_cast<std::size_t>(limit)) {
      // Kept so that CmdSignIn can tell this cancellation from other failed sign-ins once the form
      // is gone. A 20-character password with a limit of 16 leaves 16 here.
      m_passwordLimit = limit;
      form.Click(52);
      return;
    }
    form.Type(102, m_user);
    form.Type(kPasswordEdit, m_password);
    // The click comes last because it submits what the two edits hold at that moment.
    form.Click(51);
  }
  void DriveForm(korvex::sim::FormView& form) override {
    if (m_next) m_next->DriveForm(form);
  }
  void FormClosed(int formId, int closingId) override {
    if (formId != kSignInForm && m_next) m_next->FormClosed(formId, closingId);
  }
  // The form's limit when the password was too long for it; 0 otherwise.
  int PasswordLimit() const { return m_passwordLimit; }

 private:
  static constexpr int kSignInForm = 1100;
  static constexpr int kPasswordEdit = 104;
  korvex::sim::UiDriver* m_next;
  std::string m_user;
  const char* m_password;
  bool m_used = false;
  int m_passwordLimit = 0;
};

// Reads the first line of a file into `buffer` (at most size - 1 characters);
// false with `why` set when the file cannot be read, is open to other users
// (as ssh refuses such a key file), or its first line is empty.
bool ReadSecretFile(const std::string& path, char* buffer, std::size_t size, std::string& why) {
  // The buffer is made an empty string first, so it is terminated on every failing path as well.
  // The size must be at least 1.
  buffer[0] = 0;
  // O_CLOEXEC keeps the descriptor out of programs started meanwhile, and O_NOCTTY keeps a
  // terminal device named as the file from becoming the controlling terminal.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // The checks use the open descriptor, not the path, so they apply to the very file that is read
  // below even if the path is replaced in between.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = path + " is not a file";
    ::close(fd);
    return false;
  }
  // The mask 077 covers all permission bits of the group and of others: 0640 leaves 040 and is
  // refused, 0600 leaves 0 and passes. The file must also belong to the real user of the process.
  if ((st.st_mode & 077) != 0 || st.st_uid != ::getuid()) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    why = st.st_uid != ::getuid() ? "the password file " + path + " belongs to another user; it is not used"
                                  : "the password file " + path + " is open to other users (mode " + mode +
                                        "); it is not used: make it private with \"chmod 600 " + path + "\"";
    ::close(fd);
    return false;
  }
  std::size_t length = 0;
  // A single read may return less than was asked for, so reading goes on until the end of the
  // file, an error, or only the place for the terminator is left.
  while (length + 1 < size) {
    ssize_t n = ::read(fd, buffer + length, size - 1 - length);
    if (n <= 0) break;
    length += static_cast<std::size_t>(n);
  }
  ::close(fd);
  buffer[length] = 0;
  // Cutting at either character handles both kinds of line ending: "abc\r\nnote" becomes "abc".
  // The bytes after the cut stay in the buffer, so a caller has to wipe its full size and not just
  // the string.
  char* end = std::strpbrk(buffer, "\r\n");
  if (end != nullptr) *end = 0;
  if (buffer[0] == 0) why = "the first line of " + path + " is empty";
  return buffer[0] != 0;
}

const char* YesNo(bool b) {
  return b ? "yes" : "no";
}

}  // namespace

// Writes a result code as its unsigned 32-bit pattern without leading zeros: -1 gives 0xFFFFFFFF
// and 5 gives 0x5.
std::string Hex(std::int32_t code) {
  std::ostringstream s;
  s << "0x" << std::hex << std::uppercase << static_cast<std::uint32_t>(code);
  return s.str();
}

// Signs in through the form answered by the user, or with a user ID and a password file through
// ScriptedSignIn. Both ways end at the same test of the shared ticket, which decides success; the
// error flag is not consulted.
bool Shell::CmdSignIn(const std::vector<std::string>& args) {
  if (!RequireCompany()) return false;
  bool error = false;
  if (args.size() == 1) {
    Util::TString ticket;
    DocManUtil::DocManLogin(ticket);
    // The local copy of the ticket is not needed, as the test below reads the shared one.
    ticket.Empty();
  } else if (args.size() == 4 && args[2] == "--password-file") {
    char password[256];
    std::string why;
    if (!ReadSecretFile(args[3], password, sizeof password, why)) {
      // A file whose first line is empty may still have put its later lines into the buffer, so it
      // is wiped on failure too.
      explicit_bzero(password, sizeof password);
      return Fail("signin: " + why);
    }
    // The present driver is kept both to be restored afterwards and to serve the forms and
    // messages other than the sign-in form.
    korvex::sim::UiDriver* terminal = korvex::sim::GetUiDriver();
    int limit = 0;
    {
      ScriptedSignIn driver(terminal, args[1], password);
      korvex::sim::SetUiDriver(&driver);
      DocManUtil::GetAuthenticationTicket(true, error, false);
      // The driver is a local object, so the host must be given back its former one before the
      // block ends; otherwise it would keep a pointer to a destroyed object.
      korvex::sim::SetUiDriver(terminal);
      limit = driver.PasswordLimit();
    }
    // Writing through a volatile pointer keeps the compiler from dropping the loop, although the
    // array is not read again. It stands before the limit check so that this failure also leaves
    // with a wiped buffer.
    volatile char* wipe = password;
    for (std::size_t i = 0; i < sizeof password; ++i) wipe[i] = 0;
    if (limit > 0) {
      return Fail("signin: the password in " + args[3] + " is longer than the " + std::to_string(limit) +
                  " characters the sign-in form takes; nothing was sent");
    }
  } else {
    return Fail("usage: signin [USER --password-file FILE]");
  }
  if (DocManUtil::s_ticket.IsEmpty()) {
    // A sign-in that the user declined is told apart from one that failed, but both make the
    // command fail.
    return Fail(DocManUtil::IsSignInDeclined() ? "signin: working offline" : "signin: not signed in");
  }
  m_out << "Signed in as user " << DocManUtil::s_userId.c_str() << ".\n";
  return true;
}

bool Shell::CmdSignOut(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: signout");
  if (DocManUtil::s_ticket.IsEmpty()) {
    m_out << "Not signed in.\n";
    return true;
  }
  DocManUtil::LogOut();
  m_out << "Signed out.\n";
  return true;
}

// Works without a company file and without a sign-in, leaving out the parts that need them. Values
// that cannot be read are shown as such and do not make the command fail.
bool Shell::CmdStatus(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: status");
  bool signedIn = !DocManUtil::s_ticket.IsEmpty();
  m_out << "Signed in:         " << YesNo(signedIn) << "\n";
  if (signedIn) {
    m_out << "User id:           " << DocManUtil::s_userId.c_str() << "\n";
    bool error = false;
    const std::vector<Util::TString>& roles = DocManUtil::GetUserRoles(false, error);
    m_out << "Roles:             ";
    if (error) m_out << "(could not be read)";
    for (std::size_t i = 0; i < roles.size(); ++i) m_out << (i ? ", " : "") << roles[i].c_str();
    m_out << "\n";
  }
  ShowConstrictors();
  if (!korvex::sim::IsCompanyFileOpen()) {
    m_out << "Company file:      none open\n";
    return true;
  }
  Util::TString dbid, previous;
  HRESULT r = DocManIdentity::GetDocManAssociatedDBID(dbid, false, false);
  // A negative HRESULT means failure, and its code is shown in place of the id.
  m_out << "Store id:          " << (r < 0 ? "(could not be read: " + Hex(r) + ")" : std::string(dbid.c_str())) << "\n";
  DocManIdentity::GetPrevDocManAssociatedDBID(previous);
  m_out << "Previous store id: " << previous.c_str() << "\n";
  m_out << "Activated:         " << YesNo(DocManStatusMgr::GetDocManActivatedState()) << "\n";
  return true;
}

bool Shell::CmdAssociate(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: associate");
  if (!RequireCompany()) return false;
  bool error = false;
  DocManUtil::GetAuthenticationTicket(true, error, false);
  // The ticket is tested besides the error flag, because a sign-in can end without an error and
  // still leave no ticket.
  if (error || DocManUtil::s_ticket.IsEmpty()) return Fail("associate: not signed in");
  Util::TString dbid;
  HRESULT r = DocManIdentity::GetDocManAssociatedDBID(dbid, true, true);
  // A successful code with an empty id still counts as not associated, so the code in the message
  // may be 0x0.
  if (r < 0 || dbid.IsEmpty()) return Fail("associate: the company file is not associated (" + Hex(r) + ")");
  m_out << "Associated with store " << dbid.c_str() << ".\n";
  return true;
}

bool Shell::CmdUsage(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: usage");
  if (!RequireCompany()) return false;
  std::int64_t used = 0, limit = 0;
  if (!DocManUtil::GetFileAttachmentUsage(used, limit)) return Fail("usage: the storage usage could not be read");
  Util::TString text;
  int meter = 0;
  if (!DocManUtil::FormatStorageUsage(used, limit, text, meter)) return Fail("usage: the sizes could not be formatted");
  m_out << "Storage used: " << text.c_str() << "\n";
  // A negative meter means that there is no percentage to draw, and only the text is shown.
  if (meter >= 0) {
    // The bar has 20 cells of 5 percent each, rounded down: 47 gives 9 marks and 11 blanks.
    int filled = meter / 5;
    m_out << "[" << std::string(static_cast<std::size_t>(filled), '#')
          << std::string(static_cast<std::size_t>(20 - filled), ' ') << "] " << meter << "%\n";
  }
  return true;
}

bool Shell::CmdRoles(const std::vector<std::string>& args) {
  if (args.size() != 1) return Fail("usage: roles");
  if (DocManUtil::s_ticket.IsEmpty()) return Fail("roles: not signed in");
  bool error = false;
  const std::vector<Util::TString>& roles = DocManUtil::GetUserRoles(false, error);
  // Stops before the table, since rights worked out from an incomplete list of roles would
  // mislead.
  if (error) return Fail("roles: the roles could not be read");
  DocManPermissionBuckets rights(roles);
  // Indexed by the numeric value of Area, so the names must stay in the order of that enumeration
  // and number kAreaCount.
  static const char* const kAreas[] = {"Sales and Accounts Receivable",   "Purchases and Accounts Payable",
                                       "Checking and Credit Cards",       "Time Tracking",
                                       "Payroll and Employees",           "Inventory",
                                       "Sensitive Accounting Activities", "Company Documents"};
  m_out << std::left << std::setw(34) << "Area"
        << "View  Modify\n";
  for (int a = 0; a < DocManPermissionBuckets::kAreaCount; ++a) {
    auto area = static_cast<DocManPermissionBuckets::Area>(a);
    // A width holds only for the next item written, so it is set again for each column; 34 leaves
    // room for the longest name, which has 31 characters, and 6 matches "View  " in the heading.
    m_out << std::left << std::setw(34) << kAreas[a] << std::setw(6) << YesNo(rights.CanView(area))
          << YesNo(rights.CanModify(area)) << "\n";
  }
  m_out << "Add documents: " << YesNo(rights.CanAdd()) << "\n";
  return true;
}

}  // namespace kxshell
