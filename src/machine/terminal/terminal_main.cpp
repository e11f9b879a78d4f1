// Starting the PC on a terminal. The program is a full-screen text program, so without a
// terminal on both standard input and output there is nothing it could do: it says so and
// ends with code 2 before anything else runs, as it does for a terminal that cannot place
// the cursor and for a setting out of range. The machine's shape comes from SIFTWISE_*
// variables (the program itself reads only its INI file), the screen height from the
// terminal at start (25 to 50 rows, fixed for the run, as a text mode would be), and the
// program's directory is where the binary lies.
#include "machine/terminal/terminal_main.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "machine/host.h"
#include "machine/terminal/machine_settings.h"
#include "machine/terminal/terminal_host.h"

namespace machine::terminal {
namespace {

constexpr int kExitRefused = 2;  // no usable terminal, or a setting out of range
constexpr int kMinRows = 25, kMaxRows = 50;

std::string ProgramDirectory(const char* argv0) {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string file;
  if (n > 0) {
    file.assign(path, size_t(n));
  } else if (argv0) {
    char* real = realpath(argv0, nullptr);
    if (real) file = real;
    std::free(real);
  }
  size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

int TerminalRows() {
  struct winsize size;
  int rows = kMinRows;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) rows = size.ws_row;
  return std::clamp(rows, kMinRows, kMaxRows);
}

}  // namespace

int Main(int argc, char** argv, void (*entry)()) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs("siftwise: standard input and output must be a terminal\n", stderr);
    return kExitRefused;
  }
  // Only the character type follows the user's locale (glyphs, UTF-8 keys); numbers and
  // everything else stay as the program formats them.
  std::setlocale(LC_CTYPE, "");

  MachineConfig config;
  std::string refusal = ReadMachineSettings(
      config, [](const char* name) -> const char* { return std::getenv(name); });
  if (!refusal.empty()) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return kExitRefused;
  }
  config.program_dir = ProgramDirectory(argc > 0 ? argv[0] : nullptr);
  config.drives = DrivesFromEnvironment(config.program_dir);
  config.screen_rows = TerminalRows();

  if (!OpenTerminal(config.screen_rows, refusal)) {
    std::fprintf(stderr, "%s\n", refusal.c_str());
    return kExitRefused;
  }
  TerminalHost host;
  return RunMachine(host, config, entry);
}

}  // namespace machine::terminal
