// ScanApp: the stand-in of the scan manager that the host hands scanning to.
// It is a program of its own, apart from the host and the module, and it
// speaks to them only as the real one does: through its command line, the
// settings file the module writes and the hand-back list file it writes.
//
//   ScanApp.exe -i SETTINGS   scans: reads the request id (section
//                             "ScanSession", key "requestid") from the INI
//                             file SETTINGS, writes the scanned pages into
//                             the folder that holds SETTINGS and appends one
//                             block per page to "Korvex Scanned Files to be
//                             Uploaded.txt" there
//   ScanApp.exe -a close      asks the scan that runs for this user to end
//                             without handing anything back
//
// There is no scanner here, so what a scan produces comes from environment
// variables, which the program inherits from the host (tests and the shell
// set them):
//   KX_SCANAPP_PAGES=N          pages to write (1 when not set)
//   KX_SCANAPP_DELAY_MS=N       the scan takes this long before it writes
//   KX_SCANAPP_FAIL=CODE        ends with that exit code and writes nothing
//   KX_SCANAPP_TITLE=TEXT       the pages' title ("Scanned page K" otherwise)
//   KX_SCANAPP_DESCRIPTION=TEXT, KX_SCANAPP_CUSTOM=TEXT
//                               the two descriptions (empty otherwise)
//   KX_SCANAPP_SAVE_LOCAL_COPY=TEXT
//                               the "[savelocalcopy]" value ("0" otherwise)
//   KX_SCANAPP_PAGE_NAME=NAME   the pages' file name before " K.pdf"
//                               ("Scan" otherwise)
//   KX_SCANAPP_OUTSIDE=PATH     also lists PATH as a scanned file (the file is
//                               not written)
//   KX_SCANAPP_ARGS_FILE=PATH   appends the program's arguments to PATH, one
//                               a line, and an empty line after them
// Exit codes: 0 done, 2 closed by "-a close", 64 a bad command line, 66 the
// settings cannot be read, 73 a page or the list cannot be written; a close
// request that finds no scan ends with 1.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kListFileName = "Korvex Scanned Files to be Uploaded.txt";

volatile sig_atomic_t g_closeRequested = 0;

void OnTerminate(int) {
  g_closeRequested = 1;
}

std::string Env(const char* name, const char* fallback = "") {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::string();
  std::size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// The value of `key` in `section` of the INI file at `path`; false when the
// file cannot be read or holds no such key.
bool ReadIniValue(const std::string& path, const std::string& section, const std::string& key, std::string& value) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      inSection = Lower(Trim(line.substr(1, line.size() - 2))) == Lower(section);
      continue;
    }
    std::size_t equals = line.find('=');
    if (!inSection || equals == std::string::npos) continue;
    if (Lower(Trim(line.substr(0, equals))) == Lower(key)) {
      value = Trim(line.substr(equals + 1));
      return true;
    }
  }
  return false;
}

// Where the scan that runs for this user keeps its process id.
std::string PidFile() {
  std::string folder = Env("XDG_RUNTIME_DIR");
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return "/tmp/korvex-scanapp-" + std::to_string(::getuid()) + ".pid";
  }
  return folder + "/korvex-scanapp.pid";
}

std::string OwnProgram() {
  char path[4096] = {};
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// "-a close": ends the running scan of this user, if it is one of ours.
int Close() {
  std::ifstream in(PidFile());
  long pid = 0;
  if (!(in >> pid) || pid <= 1) return 1;
  char link[4096] = {};
  std::string exe = "/proc/" + std::to_string(pid) + "/exe";
  ssize_t n = ::readlink(exe.c_str(), link, sizeof link - 1);
  if (n <= 0 || std::string(link, static_cast<std::size_t>(n)) != OwnProgram()) return 1;
  return ::kill(static_cast<pid_t>(pid), SIGTERM) == 0 ? 0 : 1;
}

// A small PDF of one empty page, as a scanned page stands here.
std::string PageBytes(int page) {
  std::ostringstream pdf;
  pdf << "%PDF-1.4\n"
      << "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
      << "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
      << "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
      << "% scanned page " << page << "\n"
      << "trailer << /Root 1 0 R >>\n%%EOF\n";
  return pdf.str();
}

// Writes `bytes` to a new file at `path`; false when it exists or cannot be
// written.
bool WriteNewFile(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && ok;
}

// One block of the list file, with Windows line ends as the scan manager
// writes them.
std::string Block(const std::string& requestId, const std::string& path, const std::string& title) {
  std::string block;
  for (const std::string& line :
       {std::string("[requestid]"), requestId, std::string("[filename]"), path, std::string("[title]"), title,
        std::string("[description]"), Env("KX_SCANAPP_DESCRIPTION"), std::string("[custom]"), Env("KX_SCANAPP_CUSTOM"),
        std::string("[savelocalcopy]"), Env("KX_SCANAPP_SAVE_LOCAL_COPY", "0"), std::string("[end]")}) {
    block += line + "\r\n";
  }
  return block;
}

int Scan(const std::string& settings) {
  std::string requestId;
  if (!ReadIniValue(settings, "ScanSession", "requestid", requestId)) {
    std::fprintf(stderr, "ScanApp: no request id in %s\n", settings.c_str());
    return 66;
  }
  std::string failCode = Env("KX_SCANAPP_FAIL");
  if (!failCode.empty()) return std::atoi(failCode.c_str());

  // The id file is this user's own: never written through a link, nor into
  // a file of another user.
  const std::string pidFile = PidFile();
  int fd = ::open(pidFile.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd >= 0) {
    std::string pid = std::to_string(::getpid()) + "\n";
    bool written = ::ftruncate(fd, 0) == 0 && ::write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
    ::close(fd);
    if (!written) std::remove(pidFile.c_str());
  }
  struct sigaction action {};
  action.sa_handler = OnTerminate;
  sigaction(SIGTERM, &action, nullptr);

  long delay = std::atol(Env("KX_SCANAPP_DELAY_MS", "0").c_str());
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delay > 0 ? delay : 0);
  while (!g_closeRequested && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  auto done = [&](int code) {
    std::remove(pidFile.c_str());
    return code;
  };
  if (g_closeRequested) return done(2);

  std::string folder = settings.substr(0, settings.find_last_of('/') + 1);
  if (folder.empty()) folder = "./";
  int pages = std::atoi(Env("KX_SCANAPP_PAGES", "1").c_str());
  std::string baseName = Env("KX_SCANAPP_PAGE_NAME", "Scan");
  std::string blocks;
  for (int page = 1; page <= pages; ++page) {
    // A name no file of the folder has yet.
    std::string path;
    for (int n = 0;; ++n) {
      path = folder + baseName + " " + std::to_string(page) + (n > 0 ? "-" + std::to_string(n) : "") + ".pdf";
      if (WriteNewFile(path, PageBytes(page))) break;
      if (errno != EEXIST || n > 1000) return done(73);
    }
    std::string title = Env("KX_SCANAPP_TITLE");
    blocks += Block(requestId, path, title.empty() ? "Scanned page " + std::to_string(page) : title);
  }
  std::string outside = Env("KX_SCANAPP_OUTSIDE");
  if (!outside.empty()) blocks += Block(requestId, outside, "Outside");

  std::ofstream list(folder + kListFileName, std::ios::binary | std::ios::app);
  list << blocks;
  list.close();
  return done(list ? 0 : 73);
}

}  // namespace

int main(int argc, char** argv) {
  std::string argsFile = Env("KX_SCANAPP_ARGS_FILE");
  if (!argsFile.empty()) {
    std::ofstream out(argsFile, std::ios::binary | std::ios::app);
    for (int i = 0; i < argc; ++i) out << argv[i] << "\n";
    out << "\n";
  }
  if (argc == 3 && std::strcmp(argv[1], "-i") == 0) return Scan(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "-a") == 0 && std::strcmp(argv[2], "close") == 0) return Close();
  std::fprintf(stderr, "usage: ScanApp.exe -i SETTINGS | ScanApp.exe -a close\n");
  return 64;
}
