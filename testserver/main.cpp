// vaultrix-testserver: the online document service on loopback, as a program.
// It serves until it receives SIGINT or SIGTERM.

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testserver/vaultrixserver.h"

namespace {

// Printed to standard output for --help, and to standard error after an unknown option or a
// missing value. The options mirror main and the seed entries mirror ApplySeed, so a change there
// belongs here too.
constexpr char kUsage[] =
    "Usage: vaultrix-testserver [options]\n"
    "  --host ADDR            address to listen on (default 127.0.0.1)\n"
    "  --port N               port to listen on; 0 picks a free one (default 0)\n"
    "  --tls CERT KEY         serve HTTPS with this certificate and private key (PEM files)\n"
    "  --state FILE           keep the service's data in FILE between runs (its documents\n"
    "                         in the folder FILE.documents)\n"
    "  --journal FILE         append a summary of every request received to FILE, secrets masked\n"
    "  --seed FILE            make the users, stores and grants FILE lists (below)\n"
    "  --app-token-file FILE  require the application token held in FILE\n"
    "  --ticket-lifetime SEC  seconds a new ticket stays valid\n"
    "On start it prints \"port N\" and \"url URL\", each on a line of its own.\n"
    "\n"
    "Seed file, one entry a line (# starts a comment):\n"
    "  user NAME PASSWORD           a user (an existing one gets the password)\n"
    "  role NAME ROLE...            gives the user a role (the rest of the line is its name)\n"
    "  lock NAME                    locks the user\n"
    "  store DBID NAME...           a store (kept as it is when it exists already)\n"
    "  grant NAME DBID [admin|user] grants the store to the user (admin by default)\n"
    "  variable DBID NAME VALUE...  sets a store variable\n"
    "  limit DBID BYTES             the store's storage limit (-1: none)\n"
    "  account-limit BYTES          the account's storage limit (-1: none)\n";

// Takes what >> has left of the line, without leading blanks: once "store" and "D1" are read from
// "store D1 My papers", it gives "My papers". Trailing blanks stay. After a failed >>, getline
// reads nothing and the result is empty.
std::string RestOfLine(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  const std::size_t start = rest.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : rest.substr(start);
}

// Applies a seed file; false with the line that failed.
bool ApplySeed(vaultrix::TestServer& server, const std::string& path, std::string* error) {
  std::ifstream file(path);
  if (!file) {
    *error = "Cannot read the seed file " + path + ".";
    return false;
  }
  // Starts with the stores the server already has, such as those of a state file, and grows with
  // each one added below, so a repeated id is left alone.
  std::vector<std::string> known_stores = server.StoreIds();
  // Collects what this file gives each user: after "role u1 Editors" and "role u1 Board staff",
  // the second call passes both roles.
  std::map<std::string, std::vector<std::string>> roles_of;  // roles are set as a whole
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    // In a file with CR LF line ends getline leaves the CR, which would become part of a password
    // or name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream in(line);
    std::string word;
    if (!(in >> word) || word[0] == '#') continue;
    bool ok = true;
    if (word == "user") {
      std::string name;
      ok = static_cast<bool>(in >> name);
      const std::string password = RestOfLine(in);
      ok = ok && !password.empty();
      // For a user listed again, roles_of holds the roles gathered so far, so they are passed
      // along with the new password.
      if (ok) server.AddUser(name, password, roles_of[name]);
    } else if (word == "role") {
      std::string name;
      ok = static_cast<bool>(in >> name);
      const std::string role = RestOfLine(in);
      // The user must exist by now, from an earlier line or from saved data, so the order of the
      // lines matters.
      ok = ok && !role.empty() && !server.UserId(name).empty();
      if (ok) {
        roles_of[name].push_back(role);
        ok = server.SetUserRoles(name, roles_of[name]);
      }
    } else if (word == "lock") {
      std::string name;
      ok = static_cast<bool>(in >> name) && server.SetUserLocked(name, true);
    } else if (word == "store") {
      std::string dbid;
      ok = static_cast<bool>(in >> dbid);
      const std::string name = RestOfLine(in);
      ok = ok && !name.empty();
      if (ok && std::find(known_stores.begin(), known_stores.end(), dbid) == known_stores.end()) {
        ok = !server.AddStore(name, dbid).empty();
        known_stores.push_back(dbid);
      }
    } else if (word == "grant") {
      // A read that finds nothing more on the line leaves `kind` as it is, which makes admin the
      // default. Words other than admin and user are refused.
      std::string name, dbid, kind = "admin";
      ok = static_cast<bool>(in >> name >> dbid);
      in >> kind;
      ok = ok && (kind == "admin" || kind == "user") && server.GrantStore(name, dbid, kind == "admin");
    } else if (word == "variable") {
      std::string dbid, name;
      // Unlike a password or a store name, the value may be empty: "variable D1 x" passes an empty
      // string.
      ok = static_cast<bool>(in >> dbid >> name) && server.SetStoreVariable(dbid, name, RestOfLine(in));
    } else if (word == "limit") {
      std::string dbid;
      long long bytes = 0;
      ok = static_cast<bool>(in >> dbid >> bytes) && server.SetApplicationLimit(dbid, bytes);
    } else if (word == "account-limit") {
      long long bytes = 0;
      ok = static_cast<bool>(in >> bytes);
      if (ok) server.SetAccountLimit(bytes);
    } else {
      ok = false;
    }
    // The first bad line ends the seeding; the entries before it have already been applied.
    if (!ok) {
      // The line may hold a password: name only its number and first word.
      *error = path + ":" + std::to_string(number) + ": bad \"" + word + "\" entry.";
      return false;
    }
  }
  return true;
}

// Only the first line is read, without trailing spaces and CR. An empty result counts as a
// failure, so a blank file stops the program instead of passing on an empty token.
bool ReadToken(const std::string& path, std::string* token) {
  std::ifstream file(path);
  if (!file || !std::getline(file, *token)) return false;
  while (!token->empty() && (token->back() == '\r' || token->back() == ' ')) token->pop_back();
  return !token->empty();
}

}  // namespace

// Exits with 0 after --help or a stop by signal, 1 when the server cannot start or the seed fails,
// and 2 for a bad command line or an unreadable token file.
int main(int argc, char** argv) {
  vaultrix::TestServerOptions options;
  std::string seed_file;
  long long ticket_lifetime = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Steps i onto the value, so the loop does not take it for an option. Each call uses up one
    // argument: --tls calls it twice, for the certificate and then the key.
    auto value = [&] {
      if (i + 1 >= argc) {
        std::cerr << "vaultrix-testserver: " << arg << " needs a value.\n" << kUsage;
        std::exit(2);
      }
      return std::string(argv[++i]);
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--host") {
      options.host = value();
    } else if (arg == "--port") {
      // atoi gives 0 for text that is not a number, the same as asking for a free port.
      options.port = std::atoi(value().c_str());
    } else if (arg == "--tls") {
      options.cert_file = value();
      options.key_file = value();
    } else if (arg == "--state") {
      options.state_file = value();
    } else if (arg == "--journal") {
      options.journal_file = value();
    } else if (arg == "--seed") {
      seed_file = value();
    } else if (arg == "--app-token-file") {
      const std::string path = value();
      if (!ReadToken(path, &options.app_token)) {
        std::cerr << "vaultrix-testserver: cannot read an application token from " << path << ".\n";
        return 2;
      }
    } else if (arg == "--ticket-lifetime") {
      ticket_lifetime = std::atoll(value().c_str());
    } else {
      std::cerr << "vaultrix-testserver: unknown option " << arg << "\n" << kUsage;
      return 2;
    }
  }

  // The server's threads inherit a mask that leaves the two signals to
  // sigwait below.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  // Created and started only after the signals are blocked: a thread with them unblocked could
  // take SIGTERM, whose default action ends the process without Stop().
  vaultrix::TestServer server(options);
  std::string error;
  if (!server.Start(&error)) {
    std::cerr << "vaultrix-testserver: " << error << "\n";
    return 1;
  }
  // Zero or less, which includes text that atoll cannot read, leaves the server's own lifetime in
  // place.
  if (ticket_lifetime > 0) server.SetTicketLifetime(std::chrono::seconds(ticket_lifetime));
  // Seeding needs the started server but comes before the port is printed, so a caller that waits
  // for that line finds the users and stores in place.
  if (!seed_file.empty() && !ApplySeed(server, seed_file, &error)) {
    std::cerr << "vaultrix-testserver: " << error << "\n";
    server.Stop();
    return 1;
  }
  // endl flushes, so a program reading through a pipe gets both lines now and not when the process
  // ends.
  std::cout << "port " << server.Port() << "\nurl " << server.BaseUrl() << std::endl;

  int received = 0;
  // The main thread sleeps here while the server's threads do the work; either signal wakes it for
  // an orderly stop.
  sigwait(&signals, &received);
  server.Stop();
  return 0;
}
