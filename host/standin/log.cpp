// The host log, kxwin.log in the host's data folder.  Every entry is one
// block: a header line with the time, level, event type, source position and
// function, then the text (which may hold line breaks), then an empty line.
// The log is made owner-only, and each entry is one appending write, so that
// two processes on one data folder never mix their entries.
#include "host/standin/log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

#include "host/standin/hoststate.h"
#include "host/utilitieslib.h"

namespace korvex::standin {
namespace {
// Formats messages, failed assertions and failed checks, and appends them to one log file. The
// functors, Verify and ReportStatus build the text, and it all ends in WriteLogEntry, which opens,
// writes and closes the file for each entry. The variadic methods unpack their arguments and hand
// them to a va_list version. This mutex is held from the opening of the file to its closing, so
// that entries from threads of one process follow one another.
std::mutex g_logMutex;
}

std::filesystem::path LogPath() {
  return DataFolder() / "kxwin.log";
}

// A null file or function is written as "?", a null signature or text as nothing. When the file
// can't be opened or written the entry is dropped without telling the caller.
void WriteLogEntry(int level, int eventType, const char* file, int line, const char* function, const char* signature,
                   const char* text) {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  tm local{};
  localtime_r(&tv.tv_sec, &local);
  char stamp[64];
  // tm_year counts from 1900 and tm_mon from 0, so 99 and 0 print as 1999-01; 45678 microseconds
  // print as .045.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  char head[1024];
  std::snprintf(head, sizeof head, "%s level=%d event=%d %s:%d %s [%s]\n", stamp, level, eventType, file ? file : "?",
                line, function ? function : "?", signature ? signature : "");
  std::string entry = std::string(head) + (text ? text : "") + "\n\n";
  std::lock_guard<std::mutex> lock(g_logMutex);
  std::string path = LogPath().string();
  // O_EXCL tells a file made by this call from one already there, so that the mode is set just on
  // a new file and an existing one keeps its own.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::fchmod(fd, 0600);  // whatever the umask
  } else if (errno == EEXIST) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  }
  if (fd < 0) return;
  // A write may take part of the entry: if 60 of 100 bytes go out, the next turn starts at byte 60
  // with 40 left. An interrupted write is tried again.
  for (std::size_t done = 0; done < entry.size();) {
    ssize_t n = ::write(fd, entry.data() + done, entry.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace korvex::standin

namespace Util {
namespace Ops {

void MessageFunctor::operator()(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  LogV(format, args);
  va_end(args);
}

void MessageFunctor::LogV(const char* format, va_list args) const {
  char* text = FormatStringV(format, args);
  // Without a formatted text the raw format string is logged, so the entry isn't lost.
  Text(text ? text : format);
  if (text) GetMemoryManager()->Release(text);
}

void MessageFunctor::Text(const char* text) const {
  korvex::standin::WriteLogEntry(m_level, m_eventType, m_file, m_line, m_function, m_signature, text);
}

bool AssertFunctor::ProcessAssertMessage(bool failed, const char* format, ...) const {
  va_list args;
  va_start(args, format);
  bool r = ProcessAssertMessageV(failed, format, args);
  va_end(args);
  return r;
}

// Returns whether the assertion failed; when it held, the arguments are not read.
bool AssertFunctor::ProcessAssertMessageV(bool failed, const char* format, va_list args) const {
  if (!failed) return false;
  char* text = FormatStringV(format, args);
  std::string entry = std::string("Assertion failed: ") + (text ? text : format);
  if (text) GetMemoryManager()->Release(text);
  korvex::standin::WriteLogEntry(kLevelError, kEventGeneral, m_file, m_line, m_function, m_signature, entry.c_str());
  return true;
}

// Logs a failed condition and hands it back unchanged; stopping is up to the caller. conditionText
// must not be null.
bool Verify(bool condition, const char* conditionText, const char* file, int line, const char* function,
            const char* signature) {
  if (!condition) {
    std::string entry = std::string("Cannot Continue--check for ") + conditionText + " failed.";
    korvex::standin::WriteLogEntry(kLevelError, kEventGeneral, file, line, function, signature, entry.c_str());
  }
  return condition;
}

}  // namespace Ops

bool AssertHelper(const Ops::AssertFunctor& functor, bool condition, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The functor asks whether the check failed, this helper whether it held, hence the negation.
  functor.ProcessAssertMessageV(!condition, format, args);
  va_end(args);
  return condition;
}

namespace LocalOps {
void ReportStatus(const Status& status, int context) {
  if (status.Failed()) {
    KX_MESSAGE(Ops::kLevelWarning, Ops::kEventGeneral)
    ("Call failed with status %d (context %d).", static_cast<int>(status.GetCode()), context);
  }
}
}  // namespace LocalOps

}  // namespace Util
