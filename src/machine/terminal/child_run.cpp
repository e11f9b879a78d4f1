// Running another program, as DOS's load-and-execute does: the child owns the screen and
// the keyboard until it ends, then the parent carries on. Here the terminal goes back to the
// modes the shell had at the start (the normal screen, the line's modes saved then), the
// child starts in its directory with our environment, none of our signal handlers, and
// exactly one argument (no shell, no search path, so no character of a file name can change
// what runs). While it runs, the interrupt key is the child's, and a stop of the job stops
// the program with it. A program that cannot be started (exec failed) is reported
// through a close-on-exec pipe, which stays silent when the exec worked.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "machine/terminal/key_input.h"
#include "machine/terminal/screen_output.h"
#include "machine/terminal/signals.h"
#include "machine/terminal/terminal_host.h"
#include "machine/terminal/tty_modes.h"

namespace machine::terminal {
namespace {

constexpr int kExecFailedStatus = 127;

[[noreturn]] void ChildSide(const char* program, char* const* argv,
                            const std::vector<std::string>& directory, int report_fd) {
  signals::ResetForChild();
  RestoreStartingFileLimit();
  int error = 0;
  if (!EnterDirectorySteps(directory)) {
    error = errno;
  } else {
    execv(program, argv);
    error = errno;
  }
  ssize_t ignored = write(report_fd, &error, sizeof error);
  (void)ignored;
  _exit(kExecFailedStatus);
}

// True when the child's exec worked: the pipe closed without a word.
bool ExecWorked(int report_fd) {
  int error = 0;
  ssize_t n;
  do {
    n = read(report_fd, &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  return n == 0;
}

void WaitFor(pid_t child) {
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool RunChildProgram(const std::string& program, const std::string& argument,
                     const std::string& directory) {
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  if (!argument.empty()) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> steps = DirectorySteps(directory);  // no allocation after the fork

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;

  input::Stop();
  screen::LendTerminal();
  tty::ShellModes();
  std::fflush(nullptr);
  // From before the fork: a signal that comes meanwhile waits for the child as well.
  signals::ChildHasTerminal(true);
  pid_t child = fork();
  if (child == 0) ChildSide(program.c_str(), argv.data(), steps, report[1]);
  close(report[1]);

  bool started = false;
  if (child > 0) {
    started = ExecWorked(report[0]);
    WaitFor(child);
  }
  signals::ChildHasTerminal(false);
  close(report[0]);

  // Whatever the child left behind (a raw line, the alternate screen, mouse reporting) is
  // replaced by the program's own modes; the shell's stay as they were saved at the start.
  tty::ProgramModes();
  screen::TakeBackTerminal();
  input::Start();
  return started;
}

}  // namespace machine::terminal
