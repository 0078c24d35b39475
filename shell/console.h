// The host shell's console: where the session's lines come from (a person at
// a terminal, or a script) and where its output, its errors and its progress
// go.  The shell and its UI driver read every line through it, so that both
// treat the keys and the script's lines alike.
#pragma once

#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <istream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

namespace kxshell {

class Console {
 public:
  enum class Read {
    kLine,         // a line was read
    kEnd,          // Ctrl-D on an empty line, or the script has no more lines
    kInterrupted,  // Ctrl-C
    kAbandoned,    // the idle function asked to stop waiting
  };

  // A script: lines from `in`, named `name` in error messages.
  Console(std::istream& in, std::ostream& out, std::ostream& err, std::string name);
  // A person at the terminal behind `fd`.  Ctrl-C no longer ends the process:
  // it cancels the prompt being read, or else calls the interrupt handler;
  // a second one within a second asks the session to end.  `showProgress`:
  // `out` is a terminal too, on which the progress line is shown in place.
  // Made before any other thread of the process, so that every thread made
  // later leaves Ctrl-C to the console.
  Console(int fd, std::ostream& out, std::ostream& err, bool showProgress);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  bool IsTerminal() const { return m_terminal; }
  std::ostream& Out() { return m_out; }
  std::ostream& Err() { return m_err; }

  // Shows `prompt` (on a terminal) and reads one line, without its line
  // break.  While a person thinks, `idle` runs about every 200 ms; when it
  // answers false the read is abandoned.  In a script every line counts,
  // indented or not.
  Read ReadLine(const std::string& prompt, std::string& line, const std::function<bool()>& idle = {});
  // Reads a line with echo off into `buffer` (at most `size` - 1 characters,
  // the rest of a longer line is dropped) and ends it with a zero; its length
  // goes to `length`.  Nothing of it is kept elsewhere.  In a script the
  // line must be indented (see ReadIndentedLine); its indent is not part of it.
  Read ReadSecret(const std::string& prompt, char* buffer, std::size_t size, std::size_t& length,
                  const std::function<bool()>& idle = {});

  // Scripts: a command's form or question takes the indented lines right
  // under the command.  True when the next line is one (blank lines and
  // comments before it are passed over).
  bool NextLineIndented();
  // Takes the next line, when it is indented, without its indent.
  bool ReadIndentedLine(std::string& line);

  // The number of the script line read last (0 on a terminal).
  int LineNumber() const { return m_lineNumber; }
  // The script line of the command that runs now, which errors about its
  // questions and forms name.
  void SetCommandLine(int line) { m_commandLine = line; }
  int CommandLine() const { return m_commandLine; }
  const std::string& Name() const { return m_name; }

  // Writes an error to the error stream: "error: MESSAGE" on a terminal,
  // "NAME:LINE: error: MESSAGE" in a script (LINE: `line`, or the line read
  // last when it is 0).
  void Error(const std::string& message, int line = 0);

  // The progress line, updated in place; only on a terminal that shows
  // progress, otherwise nothing.  Safe from any thread.
  void Progress(const std::string& text);
  void EndProgress();
  // A whole line of output from any thread (the progress line gives way).
  void PrintLine(const std::string& text);

  // What a Ctrl-C does while no prompt is being read (a transfer runs, say):
  // true when it stopped something.  Runs on the console's own thread.
  void SetInterruptHandler(std::function<bool()> handler);
  // A second Ctrl-C within a second asked the session to end.
  bool QuitRequested() const { return m_quitRequested; }

 private:
  Read ReadTerminal(const std::string& prompt, std::string* line, char* secret, std::size_t size, std::size_t* length,
                    const std::function<bool()>& idle);
  bool TakeScriptLine(std::string& line);
  void WatchInterrupts();
  void Wake();

  std::istream* m_in = nullptr;
  std::ostream& m_out;
  std::ostream& m_err;
  std::string m_name;
  bool m_terminal = false;
  int m_fd = -1;
  int m_lineNumber = 0;
  int m_commandLine = 0;
  std::optional<std::string> m_peeked;  // scripts: the next line, read ahead
  std::string m_pending;                // terminals: input read past the line taken

  std::mutex m_outputMutex;
  std::string m_prompt;  // the prompt being read
  bool m_showProgress = false;
  bool m_progressShown = false;

  termios m_savedTerminal{};
  bool m_haveSavedTerminal = false;
  int m_wake[2] = {-1, -1};  // written when a Ctrl-C cancels the prompt being read
  std::thread m_watcher;
  std::mutex m_handlerMutex;
  std::function<bool()> m_interruptHandler;
  std::atomic<bool> m_atPrompt{false};
  std::atomic<bool> m_quitRequested{false};
  std::atomic<bool> m_stopWatching{false};
  std::chrono::steady_clock::time_point m_lastInterrupt{};
  std::chrono::steady_clock::time_point m_quitTime{};
};

}  // namespace kxshell
