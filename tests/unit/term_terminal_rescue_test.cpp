// The terminal given back from inside a signal handler, on a pseudo-terminal: with the
// full-screen view up, reporting on and the line raw, the rescue alone (write(2) of bytes
// prepared before, and the line's modes) leaves the normal screen, no mouse reporting, the
// keypad and cursor as usual, the user's title and the shell's line modes. The host's own
// end after it (the exit chain of a crash runs on) leaves the screen and pops the title no
// second time, but the exit lines the run wrote meanwhile still go out.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "machine/end_guard.h"
#include "machine/terminal/terminal_host.h"

namespace {

constexpr char kMark[] = "<rescue>";

bool LineIsRaw() {
  termios modes;
  return tcgetattr(STDIN_FILENO, &modes) == 0 && !(modes.c_lflag & (ICANON | ECHO));
}

// In the child on the pseudo-terminal: 0 when the line was raw before the rescue and the
// shell's after it.
[[noreturn]] void RescueOnTheTerminal() {
  setenv("TERM", "xterm-256color", 1);
  std::string refusal;
  if (!machine::terminal::OpenTerminal(25, refusal)) _exit(2);
  machine::terminal::TerminalHost host;
  host.EnterFullScreen();
  host.Console("Siftwise - Exit due to Error: 216\n", 0x07);  // held: the view is up
  if (!LineIsRaw()) _exit(3);
  ssize_t ignored = write(STDOUT_FILENO, kMark, sizeof kMark - 1);
  (void)ignored;
  machine::RescueTerminal();
  if (LineIsRaw()) _exit(4);
  host.Shutdown(216);
  _exit(LineIsRaw() ? 5 : 0);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(TerminalRescue, GivesTheTerminalBackFromPreparedBytes) {
  winsize size = {25, 80, 0, 0};
  int terminal = -1;
  pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
  ASSERT_GE(child, 0);
  if (child == 0) RescueOnTheTerminal();
  std::string sent;
  char buffer[4096];
  ssize_t n;
  while ((n = read(terminal, buffer, sizeof buffer)) > 0) sent.append(buffer, size_t(n));
  close(terminal);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no terminal, 3: not raw, 4: not rescued, 5: raw again";
  size_t mark = sent.find(kMark);
  ASSERT_NE(mark, std::string::npos);
  std::string before = sent.substr(0, mark), after = sent.substr(mark);
  ASSERT_NE(before.find("\x1b[?1049h"), std::string::npos) << "the view was never up";
  // Leaving the alternate screen and taking the title from the stack must not come twice
  // (a second would move the cursor, or take a title that is not ours); the rest may.
  for (const char* once : {"\x1b[?1049l", "\x1b[23;2t"})
    EXPECT_EQ(Count(after, once), 1u) << testing::PrintToString(std::string(once));
  for (const char* undo :
       {"\x1b[?1003l", "\x1b[?1006l", "\x1b[?25h", "\x1b[?1l\x1b>", "\x1b[>4;0m"})
    EXPECT_GE(Count(after, undo), 1u) << testing::PrintToString(std::string(undo));
  EXPECT_GT(after.find("Exit due to Error: 216"), after.find("\x1b[?1049l"));
}

}  // namespace
