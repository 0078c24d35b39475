// kxhost: the host shell.
#include <unistd.h>

#include <fstream>
#include <iostream>

#include "shell/shell.h"

int main(int argc, char** argv) {
  kxshell::Options options;
  std::string error;
  if (!kxshell::ParseOptions(argc, argv, options, error)) {
    std::cerr << "kxhost: " << error << "\n"
              << "usage: kxhost [--data-dir DIR] [--script FILE] [--demo] [--offline]\n";
    return 2;
  }
  std::ifstream script;
  std::istream* in = &std::cin;
  bool interactive = isatty(STDIN_FILENO) != 0;
  if (!options.scriptFile.empty()) {
    script.open(options.scriptFile);
    if (!script) {
      std::cerr << "kxhost: cannot read the script " << options.scriptFile << "\n";
      return 2;
    }
    in = &script;
    interactive = false;
  }
  kxshell::Shell shell(*in, std::cout, std::cerr, interactive);
  if (!shell.Start(options)) return 1;
  return shell.Run();
}
