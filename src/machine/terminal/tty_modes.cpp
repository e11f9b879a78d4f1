// The line discipline's modes. The shell's modes are read once, before the program changes
// anything, and every later change is made from that copy: reading them again after a child
// program would keep whatever the child left behind (a raw line, no echo) and hand it to
// the shell at the end. The program's modes are the shell's with the line made raw for
// keys: no canonical input, no echo, no signal characters (Ctrl+C and Ctrl+\ are keys),
// no flow control and no input translation, and no output post-processing: every line end
// the program sends is already "\r\n", and the tty would make each "\n" of a cursor move
// one byte longer. The shell and child programs get their own modes back, OPOST included.
#include "machine/terminal/tty_modes.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace machine::terminal::tty {
namespace {

termios shell_modes;
bool saved = false;

void Apply(const termios& modes) {
  while (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
}

// A job started in the background is stopped (SIGTTIN) until it is brought to the
// foreground, so that the modes saved are those the shell gives its foreground jobs. A job
// that no shell looks after any more is never stopped: it goes on after a few tries.
void WaitForForeground() {
  constexpr int kTries = 50;
  constexpr timespec kPause = {0, 20 * 1000 * 1000};
  for (int i = 0; i < kTries; ++i) {
    pid_t foreground = tcgetpgrp(STDIN_FILENO);
    if (foreground <= 0 || foreground == getpgrp()) return;
    kill(-getpgrp(), SIGTTIN);
    nanosleep(&kPause, nullptr);
  }
}

}  // namespace

void SaveShellModes() {
  if (saved) return;
  WaitForForeground();
  saved = tcgetattr(STDIN_FILENO, &shell_modes) == 0;
}

void ShellModes() {
  if (saved) Apply(shell_modes);
}

void ProgramModes() {
  if (!saved) return;
  termios raw = shell_modes;
  raw.c_iflag &= ~tcflag_t(IXON | INLCR | ICRNL);
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN | ISIG);
  raw.c_oflag &= ~tcflag_t(OPOST);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  Apply(raw);
}

}  // namespace machine::terminal::tty
