#include "shell/console.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kxshell {
namespace {

constexpr int kIdleMs = 200;
constexpr std::size_t kProgressWidth = 79;  // one column short of the terminal, so the line never wraps

void StripLineEnd(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

Console::Console(std::istream& in, std::ostream& out, std::ostream& err, std::string name)
    : m_in(&in), m_out(out), m_err(err), m_name(std::move(name)) {}

Console::Console(int fd, std::ostream& out, std::ostream& err, bool showProgress)
    : m_out(out), m_err(err), m_terminal(true), m_fd(fd), m_showProgress(showProgress) {
  // Ctrl-C is taken by the console's own thread: every thread of the process
  // blocks it, the console's thread waits for it.
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
  if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) m_wake[0] = m_wake[1] = -1;
  m_haveSavedTerminal = ::tcgetattr(m_fd, &m_savedTerminal) == 0;
  m_watcher = std::thread(&Console::WatchInterrupts, this);
}

Console::~Console() {
  if (m_watcher.joinable()) {
    m_stopWatching = true;
    pthread_kill(m_watcher.native_handle(), SIGINT);
    m_watcher.join();
  }
  for (int fd : m_wake) {
    if (fd >= 0) ::close(fd);
  }
}

void Console::SetInterruptHandler(std::function<bool()> handler) {
  std::lock_guard<std::mutex> lock(m_handlerMutex);
  m_interruptHandler = std::move(handler);
}

void Console::Wake() {
  if (m_wake[1] < 0) return;
  char c = 1;
  ssize_t n = ::write(m_wake[1], &c, 1);
  (void)n;  // a full pipe already holds a wake-up
}

void Console::WatchInterrupts() {
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  for (;;) {
    int signal = 0;
    if (sigwait(&interrupt, &signal) != 0) continue;
    if (m_stopWatching) return;
    auto now = std::chrono::steady_clock::now();
    if (m_quitRequested) {
      // The session was asked to end and has not managed to: a Ctrl-C after
      // two more seconds ends the process as it stands.
      if (now - m_quitTime > std::chrono::seconds(2)) {
        if (m_haveSavedTerminal) ::tcsetattr(m_fd, TCSANOW, &m_savedTerminal);
        static const char kText[] = "\nkxhost: ended by Ctrl-C\n";
        ssize_t n = ::write(STDERR_FILENO, kText, sizeof kText - 1);
        (void)n;
        ::_exit(130);
      }
      continue;
    }
    bool twice =
        m_lastInterrupt != std::chrono::steady_clock::time_point{} && now - m_lastInterrupt < std::chrono::seconds(1);
    m_lastInterrupt = now;
    if (twice) {
      m_quitTime = now;
      m_quitRequested = true;
      Wake();
      continue;
    }
    if (m_atPrompt) {
      Wake();
      continue;
    }
    std::function<bool()> handler;
    {
      std::lock_guard<std::mutex> lock(m_handlerMutex);
      handler = m_interruptHandler;
    }
    if (handler) handler();
  }
}

Console::Read Console::ReadLine(const std::string& prompt, std::string& line, const std::function<bool()>& idle) {
  line.clear();
  if (!m_terminal) return TakeScriptLine(line) ? Read::kLine : Read::kEnd;
  return ReadTerminal(prompt, &line, nullptr, 0, nullptr, idle);
}

Console::Read Console::ReadSecret(const std::string& prompt, char* buffer, std::size_t size, std::size_t& length,
                                  const std::function<bool()>& idle) {
  length = 0;
  if (size == 0) return Read::kEnd;
  buffer[0] = 0;
  if (m_terminal) return ReadTerminal(prompt, nullptr, buffer, size, &length, idle);
  std::string text;
  if (!ReadIndentedLine(text)) return Read::kEnd;
  length = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = 0;
  explicit_bzero(text.data(), text.size());
  return Read::kLine;
}

Console::Read Console::ReadTerminal(const std::string& prompt, std::string* line, char* secret, std::size_t size,
                                    std::size_t* length, const std::function<bool()>& idle) {
  if (m_quitRequested) return Read::kInterrupted;
  EndProgress();
  // A prompt can come while another waits (a message that a timer shows
  // from the idle function): the outer one is shown again afterwards.
  const bool outerAtPrompt = m_atPrompt;
  std::string outerPrompt;
  {
    std::lock_guard<std::mutex> lock(m_outputMutex);
    outerPrompt.swap(m_prompt);
    m_prompt = prompt;
    m_out << prompt << std::flush;
  }
  termios quiet{};
  bool echoOff = false;
  if (secret != nullptr && m_haveSavedTerminal) {
    termios now{};
    if (::tcgetattr(m_fd, &now) == 0) {
      quiet = now;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      echoOff = ::tcsetattr(m_fd, TCSAFLUSH, &quiet) == 0;
      quiet = now;  // what to go back to
    }
  }
  // Takes input bytes into the line (or the secret); true once the line is
  // whole.  Bytes after its line break are kept for the next read.
  bool any = false;
  auto take = [&](const char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (data[i] == '\n') {
        m_pending.insert(0, data + i + 1, n - i - 1);
        return true;
      }
      any = true;
      if (line != nullptr) {
        *line += data[i];
      } else if (*length + 1 < size) {
        secret[(*length)++] = data[i];
      }
    }
    return false;
  };
  // Empties the wake-up pipe: a Ctrl-C that came before this prompt cancels nothing.
  char drain[64];
  while (m_wake[0] >= 0 && ::read(m_wake[0], drain, sizeof drain) > 0) {
  }
  m_atPrompt = true;

  Read result = Read::kLine;
  std::string ahead;
  ahead.swap(m_pending);
  bool whole = take(ahead.data(), ahead.size());
  while (!whole) {
    pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    int ready = ::poll(fds, m_wake[0] >= 0 ? 2 : 1, kIdleMs);
    if (ready < 0 && errno != EINTR) {
      result = Read::kEnd;
      break;
    }
    if (ready <= 0) {
      if (ready == 0 && idle && !idle()) {
        result = Read::kAbandoned;
        break;
      }
      continue;
    }
    if (m_wake[0] >= 0 && (fds[1].revents & POLLIN)) {
      while (::read(m_wake[0], drain, sizeof drain) > 0) {
      }
      result = Read::kInterrupted;
      break;
    }
    if (fds[0].revents == 0) continue;
    char chunk[512];
    ssize_t n = ::read(m_fd, chunk, sizeof chunk);
    if (n > 0) {
      whole = take(chunk, static_cast<std::size_t>(n));
      explicit_bzero(chunk, sizeof chunk);
      continue;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Ctrl-D: on an empty line it ends the prompt; after some text the
    // terminal has passed that text on and the line goes on.
    if (n == 0 && any && !(fds[0].revents & POLLHUP)) continue;
    result = Read::kEnd;
    break;
  }
  m_atPrompt = outerAtPrompt;
  if (result != Read::kLine) {
    m_pending.clear();
    if (line != nullptr) line->clear();
    if (secret != nullptr) {
      explicit_bzero(secret, size);
      *length = 0;
    }
  }
  if (secret != nullptr) explicit_bzero(secret + *length, size - *length);  // also ends it with a zero
  if (echoOff) ::tcsetattr(m_fd, TCSAFLUSH, &quiet);
  {
    std::lock_guard<std::mutex> lock(m_outputMutex);
    m_prompt = outerPrompt;
    // The line break the terminal did not echo (a password's, or none at all
    // after Ctrl-C or Ctrl-D).
    if (echoOff || result != Read::kLine) m_out << "\n";
    if (outerAtPrompt) m_out << m_prompt;
    m_out << std::flush;
  }
  if (line != nullptr) StripLineEnd(*line);
  return result;
}

bool Console::TakeScriptLine(std::string& line) {
  if (m_peeked) {
    line = std::move(*m_peeked);
    m_peeked.reset();
  } else if (!std::getline(*m_in, line)) {
    return false;
  }
  ++m_lineNumber;
  StripLineEnd(line);
  return true;
}

bool Console::NextLineIndented() {
  if (m_terminal) return false;
  for (;;) {
    if (!m_peeked) {
      std::string next;
      if (!std::getline(*m_in, next)) return false;
      StripLineEnd(next);
      m_peeked = std::move(next);
    }
    std::size_t first = m_peeked->find_first_not_of(" \t");
    if (first != std::string::npos && (*m_peeked)[first] != '#') return first > 0;
    m_peeked.reset();  // a blank line or a comment
    ++m_lineNumber;
  }
}

bool Console::ReadIndentedLine(std::string& line) {
  line.clear();
  if (!NextLineIndented() || !TakeScriptLine(line)) return false;
  line.erase(0, line.find_first_not_of(" \t"));
  return true;
}

void Console::Error(const std::string& message, int line) {
  EndProgress();
  std::lock_guard<std::mutex> lock(m_outputMutex);
  m_out.flush();
  if (line == 0) line = m_lineNumber;
  if (!m_terminal && line > 0) m_err << m_name << ":" << line << ": ";
  m_err << "error: " << message << "\n" << std::flush;
}

void Console::Progress(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_outputMutex);
  if (!m_showProgress) return;
  m_out << "\r" << text.substr(0, kProgressWidth) << "\x1b[K" << std::flush;
  m_progressShown = true;
}

void Console::EndProgress() {
  std::lock_guard<std::mutex> lock(m_outputMutex);
  if (!m_progressShown) return;
  m_out << "\r\x1b[K";
  // A prompt that the progress line wrote over is shown again.
  if (m_atPrompt) m_out << m_prompt;
  m_out << std::flush;
  m_progressShown = false;
}

void Console::PrintLine(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_outputMutex);
  if (m_progressShown) m_out << "\r\x1b[K";
  m_progressShown = false;
  m_out << text << "\n" << std::flush;
}

}  // namespace kxshell
