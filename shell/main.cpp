// kxhost: the host shell.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

#include "shell/console.h"
#include "shell/shell.h"

// Exits with 2 for a bad command line or script, 1 when the shell can't start, and otherwise with
// what Run() returns.
int main(int argc, char** argv) {
  kxshell::Options options;
  std::string error;
  if (!kxshell::ParseOptions(argc, argv, options, error)) {
    std::cerr << "kxhost: " << error << "\n"
              << "usage: kxhost [--data-dir DIR] [--script FILE] [--demo] [--offline] (--help explains them)\n";
    return 2;
  }
  if (options.help) {
    std::cout << kxshell::UsageText();
    return 0;
  }
  // Declared before the console, which keeps a pointer to it, so that it is destroyed after it.
  std::ifstream script;
  std::unique_ptr<kxshell::Console> console;
  if (!options.scriptFile.empty()) {
    std::error_code ec;
    // Tested separately because opening a folder as a stream can succeed on Linux and fail only
    // when read.
    if (std::filesystem::is_directory(options.scriptFile, ec)) {
      std::cerr << "kxhost: the script " << options.scriptFile << " is a folder\n";
      return 2;
    }
    script.open(options.scriptFile);
    if (!script) {
      std::cerr << "kxhost: cannot read the script " << options.scriptFile
                << (std::filesystem::exists(options.scriptFile, ec) ? "" : ": it does not exist") << "\n";
      return 2;
    }
    console = std::make_unique<kxshell::Console>(script, std::cout, std::cerr, options.scriptFile);
  } else if (isatty(STDIN_FILENO)) {
    console = std::make_unique<kxshell::Console>(STDIN_FILENO, std::cout, std::cerr, isatty(STDOUT_FILENO) != 0);
  } else {
    // Piped input is treated as a script, so an error reads like "<stdin>:3: error: ...".
    console = std::make_unique<kxshell::Console>(std::cin, std::cout, std::cerr, "<stdin>");
  }
  kxshell::Shell shell(*console);
  if (!shell.Start(options)) return 1;
  return shell.Run();
}
