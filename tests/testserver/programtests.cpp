// The vaultrix-testserver program, run as a child process and reached with
// the curl command line tool.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>

#include "tests/support/hostfixture.h"
#include "tests/support/testcert.h"

// Runs the built server program as a real child process and talks to it with curl over TLS, so
// that its options, output, exit codes and files are tested as a user meets them. A test starts
// the server on port 0, learns the real port from the first line the server prints, and posts to
// that port with the fixture's certificate. Requests and replies pass through files in the
// fixture's directory. Stopping the server also collects its exit code, which must happen before
// its journal is read or a second run begins.
extern char** environ;

namespace vtstest {
namespace {

// KX_BINARY_DIR has to be a string literal from the build, since it is joined to the rest by
// literal concatenation.
const char* const kProgram = KX_BINARY_DIR "/bin/vaultrix-testserver";

// A file that cannot be opened reads as an empty string, with no error.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits without a time limit. A signal that interrupts waitpid only repeats the wait. A child that
// exits with 2 gives 2; one killed by a signal gives -1, so it cannot pass for a normal exit.
int WaitFor(pid_t pid) {
  int status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program to its end with stdout to a file; its exit code, or -1.
int RunProgram(std::vector<std::string> args, const std::filesystem::path& out) {
  // The pointers lead into the strings of args, so args must stay unchanged until the spawn. The
  // list ends with a null pointer, as exec requires.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  // posix_spawnp searches PATH for a bare name such as curl and takes a name with a slash as it
  // is. It returns an error number instead of setting errno. Only stdout is redirected, so error
  // messages still reach the test's own stderr.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? WaitFor(pid) : -1;
}

// The server program as a child: started with its options, its "port" line
// read from its output, stopped with SIGTERM.
class ServerProcess {
 public:
  // Returns true once the port is known. When it fails after the spawn, the child stays in m_pid
  // and the destructor stops it.
  bool Start(std::vector<std::string> args, std::string* error) {
    // Comes before the pointers are taken, because inserting moves the strings.
    args.insert(args.begin(), kProgram);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    const int spawned = posix_spawn(&m_pid, kProgram, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its copy of the write end, or read would never report the end of
    // output when the child exits early.
    close(pipe_fds[1]);
    if (spawned != 0) {
      close(pipe_fds[0]);
      *error = std::string("cannot run ") + kProgram;
      // A failed spawn leaves the pid unspecified; 0 keeps Stop from signalling some other
      // process.
      m_pid = 0;
      return false;
    }
    std::string output;
    pollfd fd{pipe_fds[0], POLLIN, 0};
    // Reads until a line that starts with url has begun and the output ends in a line end, since
    // one read may stop in the middle of a line. The call to back is reached only when find
    // succeeded, so output is not empty there.
    while (output.find("\nurl ") == std::string::npos || output.back() != '\n') {
      // Each wait lasts at most 20 seconds. A timeout, an error or the end of output leaves the
      // loop, and the text read so far is judged below.
      if (poll(&fd, 1, 20000) <= 0) break;
      char buffer[256];
      const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      output.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    if (output.rfind("port ", 0) != 0) {
      *error = "no port line in: " + output;
      return false;
    }
    // stoi stops at the line end, so "port 40123" followed by the url line gives 40123.
    m_port = std::stoi(output.substr(5));
    return m_port > 0;
  }

  // Sends SIGTERM; the exit code, or -1.
  int Stop() {
    // The check matters beyond an idle object: kill with pid 0 would send SIGTERM to the test's
    // own process group.
    if (m_pid <= 0) return -1;
    kill(m_pid, SIGTERM);
    const int code = WaitFor(m_pid);
    // The pid is free for reuse once waited for, so a second Stop, such as the destructor's, must
    // not signal it.
    m_pid = 0;
    return code;
  }

  // Ends the child also when a failed ASSERT leaves the test early.
  ~ServerProcess() { Stop(); }
  int port() const { return m_port; }

 private:
  pid_t m_pid = 0;
  int m_port = 0;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(kxtest::MakeTestCertificate(m_dir.path(), &m_cert, &error)) << error;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a server reads it.
    std::ofstream(m_dir.path() / "seed.txt") << "# demo data\n"
                                                "user demo@example.com seed-password-1\n"
                                                "role demo@example.com Administrator\n"
                                                "store bdemo0001 Korvex Attached Documents\n"
                                                "grant demo@example.com bdemo0001\n";
  }

  // POSTs a body file with curl, trusting only the test certificate; the
  // reply body parsed, or an empty document.
  bool Curl(int port, const std::string& path, const std::string& action, const std::string& body,
            pugi::xml_document* reply) {
    // Each call overwrites the same two files, so calls must not overlap.
    const std::filesystem::path body_file = m_dir.path() / "body.xml";
    const std::filesystem::path reply_file = m_dir.path() / "reply.xml";
    std::ofstream(body_file, std::ios::binary) << body;
    // The option --data-binary sends the file unchanged, where --data would strip its line ends.
    // Without --fail, curl exits with 0 for HTTP error statuses too, so callers have to check the
    // errcode in the reply.
    const int code =
        RunProgram({"curl", "--silent", "--show-error", "--http1.1", "--cacert", m_cert.cert_file.string(), "-X",
                    "POST", "-H", "VAULTRIX-ACTION: " + action, "-H", "Content-Type: application/xml", "--data-binary",
                    "@" + body_file.string(), "https://127.0.0.1:" + std::to_string(port) + path},
                   reply_file);
    EXPECT_EQ(code, 0) << "curl failed";
    return code == 0 && reply->load_file(reply_file.c_str());
  }

  kxtest::TempDir m_dir;
  kxtest::TestCertificate m_cert;
};

TEST_F(ProgramTest, ServesHttpsThatCurlReachesWithTheCertificate) {
  ServerProcess server;
  std::string error;
  ASSERT_TRUE(server.Start({"--port", "0", "--tls", m_cert.cert_file.string(), m_cert.key_file.string()}, &error))
      << error;

  pugi::xml_document reply;
  // The request carries no ticket, so an error code is the right answer; the point is that a
  // parsed reply came back over TLS.
  ASSERT_TRUE(Curl(server.port(), "/db/main", "API_DoQuery", "<vrxapi>\r\n</vrxapi>\r\n", &reply));
  ASSERT_TRUE(reply.child("vrxapi").child("errcode")) << "a well-formed reply with an errcode";
  EXPECT_NE(reply.child("vrxapi").child("errcode").text().as_int(), 0);
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(ProgramTest, SeedJournalAndStateAcrossRuns) {
  const std::string journal = (m_dir.path() / "journal.log").string();
  const std::string state = (m_dir.path() / "state.xml").string();
  const std::vector<std::string> args = {"--port",
                                         "0",
                                         "--tls",
                                         m_cert.cert_file.string(),
                                         m_cert.key_file.string(),
                                         "--seed",
                                         (m_dir.path() / "seed.txt").string(),
                                         "--journal",
                                         journal,
                                         "--state",
                                         state};
  std::string ticket;
  {
    ServerProcess server;
    std::string error;
    ASSERT_TRUE(server.Start(args, &error)) << error;
    pugi::xml_document signin;
    ASSERT_TRUE(Curl(server.port(), "/db/main", "API_Authenticate",
                     "<vrxapi><username>demo@example.com</username><password>seed-password-1</password></vrxapi>",
                     &signin));
    ticket = signin.child("vrxapi").child("ticket").text().get();
    // An empty ticket would spoil the journal check below, because find locates an empty string in
    // any text.
    ASSERT_FALSE(ticket.empty());
    pugi::xml_document added;
    ASSERT_TRUE(Curl(server.port(), "/db/bdemo0001/(_dbid_documents)", "API_AddRecord",
                     "<vrxapi><ticket>" + ticket + "</ticket><field name=\"doc_name\">Kept</field></vrxapi>", &added));
    // The default of -1 keeps a missing errcode from reading as success.
    EXPECT_EQ(added.child("vrxapi").child("errcode").text().as_int(-1), 0);
    EXPECT_EQ(server.Stop(), 0);
  }
  const std::string text = ReadFile(journal);
  // Also shows that the journal was really read; on an empty text the two checks for secrets would
  // pass by themselves.
  EXPECT_NE(text.find("API_AddRecord"), std::string::npos);
  EXPECT_EQ(text.find("seed-password-1"), std::string::npos);
  EXPECT_EQ(text.find(ticket), std::string::npos);

  ServerProcess again;
  std::string error;
  // The second run gets the same options, so the seed file is given again along with the state the
  // first run left.
  ASSERT_TRUE(again.Start(args, &error)) << error;
  pugi::xml_document signin;
  ASSERT_TRUE(Curl(again.port(), "/db/main", "API_Authenticate",
                   "<vrxapi><username>demo@example.com</username><password>seed-password-1</password></vrxapi>",
                   &signin));
  const std::string fresh = signin.child("vrxapi").child("ticket").text().get();
  pugi::xml_document query;
  ASSERT_TRUE(Curl(again.port(), "/db/bdemo0001/(_dbid_documents)", "API_DoQuery",
                   "<vrxapi><ticket>" + fresh + "</ticket><clist>8</clist><fmt>structured</fmt></vrxapi>", &query));
  // Without a match, pugixml gives a null node whose text is empty, so the comparison fails
  // instead of crashing.
  EXPECT_STREQ(query.select_node("//records/record/f[@id='8']").node().text().get(), "Kept");
  EXPECT_EQ(again.Stop(), 0);
}

TEST_F(ProgramTest, BadArgumentsAndSeedLinesFail) {
  const std::filesystem::path out = m_dir.path() / "out.txt";
  EXPECT_EQ(RunProgram({kProgram, "--no-such-option"}, out), 2);
  EXPECT_EQ(RunProgram({kProgram, "--tls", m_cert.cert_file.string()}, out), 2);
  // The user line is well formed; the grant names a store that no line has created.
  std::ofstream(m_dir.path() / "bad-seed.txt") << "user demo@example.com pw\ngrant demo@example.com bnosuch01\n";
  // Bad arguments exit with 2, a bad seed with 1. RunProgram has no time limit, so a server that
  // accepted this seed would hang the test.
  EXPECT_EQ(RunProgram({kProgram, "--port", "0", "--seed", (m_dir.path() / "bad-seed.txt").string()}, out), 1);
}

}  // namespace
}  // namespace vtstest
