// Starting the PC on a terminal. The program is a full-screen text program, so without a
// terminal on both standard input and output there is nothing it could do: it says so and
// ends with code 2 before anything else runs, as it does for a terminal that cannot place
// the cursor and for a setting out of range. The DOS program takes no arguments; its
// command answers --help and --version and refuses anything else, all before the terminal
// is looked at. The machine's shape comes from SIFTWISE_* variables (the program itself
// reads only its INI file), the screen height from the terminal at start (25 to 50 rows,
// fixed for the run, as a text mode would be), and the program's directory from where the
// binary lies (see program_directory.h).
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
#include "machine/terminal/program_directory.h"
#include "machine/terminal/terminal_host.h"

#ifndef SIFTWISE_VERSION
#define SIFTWISE_VERSION "unknown"
#endif

namespace machine::terminal {
namespace {

// No usable terminal, a setting out of range, or no settings folder.
constexpr int kExitRefused = 2;
constexpr int kExitUsage = 2;
constexpr int kMinRows = 25, kMaxRows = 50;

constexpr char kUsage[] =
    "Usage: siftwise [--help | --version]\n"
    "\n"
    "Siftwise is a full-screen, text-mode file finder and file manager: a DOS program\n"
    "running on a small emulated PC of its own, in this terminal (80x25 or larger).\n"
    "\n"
    "Its settings and histories (SIFTWISE.INI) and its help text (SIFTWISE.HLP) live\n"
    "beside the binary when that folder is writable and holds SIFTWISE.HLP, otherwise\n"
    "in $XDG_CONFIG_HOME/siftwise (~/.config/siftwise when XDG_CONFIG_HOME is unset).\n"
    "\n"
    "The emulated machine, from the environment (default in brackets):\n"
    "  SIFTWISE_EMS_KB=0..32768    expanded memory in KB, 0 for none [8192]\n"
    "  SIFTWISE_MOUSE_BUTTONS=N    buttons of the mouse driver, 0 for none [3]\n"
    "  SIFTWISE_LFN=0|1            long-file-name services [1]\n"
    "  SIFTWISE_FLOPPIES=0..2      floppy drives listed as A: and B: [0]\n"
    "  SIFTWISE_READ_AHEAD_KB=N    a cache in KB of the files a text search's walk\n"
    "                              reads ahead on threads of its own, 0 for none [0]\n"
    "  SIFTWISE_CLIPBOARD_DOS=0|1  an export puts the DOS paths on the clipboard, not\n"
    "                              the Linux paths of the entries [0]\n"
    "  SIFTWISE_DRIVE_C=DIR ... SIFTWISE_DRIVE_Z=DIR\n"
    "                              a Linux directory as that drive (\",cdrom\" after it\n"
    "                              for a CD-ROM drive) [C: /, D: home, E: on mounts]\n"
    "\n"
    "Options:\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "The manual: man siftwise\n";

// The command's own arguments: -1 to go on and start the machine, else the exit code.
int HandleArguments(int argc, char** argv) {
  if (argc <= 1) return -1;
  std::string first = argv[1];
  if (argc == 2 && first == "--help") {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : kExitUsage;
  }
  if (argc == 2 && first == "--version") {
    std::fputs("siftwise " SIFTWISE_VERSION "\n", stdout);
    return std::fflush(stdout) == 0 ? 0 : kExitUsage;
  }
  // Each option stands alone: with one more argument, that one is the odd one out.
  const char* odd = (first == "--help" || first == "--version") ? argv[2] : argv[1];
  std::fprintf(stderr, "siftwise: unexpected argument '%s'\n\n", odd);
  std::fputs(kUsage, stderr);
  return kExitUsage;
}

int TerminalRows() {
  struct winsize size;
  int rows = kMinRows;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) rows = size.ws_row;
  return std::clamp(rows, kMinRows, kMaxRows);
}

}  // namespace

int Main(int argc, char** argv, void (*entry)()) {
  if (int code = HandleArguments(argc, argv); code >= 0) return code;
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
  // The settings folder is made only for a run that will really start.
  ProgramDirectoryChoice place =
      ChooseProgramDirectory(BinaryDirectory(argc > 0 ? argv[0] : nullptr));
  if (place.dir.empty()) {
    std::fprintf(stderr, "siftwise: %s\n", place.error.c_str());
    return kExitRefused;
  }
  config.program_dir = place.dir;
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
