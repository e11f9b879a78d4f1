// The terminal back end: what the PC's hardware and Windows did for the program, done on a
// Linux terminal, and the terminal handed back exactly as it was found at every end of the
// run (Esc, a refused start, Ctrl+Break, a signal, a crash that the machine caught, or an
// exit nobody planned, through the atexit safety net) and at every stop of the job, taken
// again when it goes on. For the ends that come inside a signal handler (a crash, a signal
// the program cannot wait for) the bytes that give the terminal back are ready in advance.
#include "machine/terminal/terminal_host.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "machine/end_guard.h"
#include "machine/terminal/console_text.h"
#include "machine/terminal/desktop_clipboard.h"
#include "machine/terminal/key_input.h"
#include "machine/terminal/screen_output.h"
#include "machine/terminal/signals.h"
#include "machine/terminal/terminal_modes.h"
#include "machine/terminal/terminal_type.h"
#include "machine/terminal/tty_modes.h"
#include "machine/waiting_calls.h"

namespace machine::terminal {
namespace {

constexpr std::string_view kShowCursor = "\x1b[?25h";

bool opened = false;
bool restored = false;
std::vector<std::string> not_saved;  // one line each, for standard error at the end
bool reporting = false;              // key and mouse reporting modes are on

// The rescue's bytes, rebuilt whenever what they must undo changed; of the two copies the
// handler reads the one finished last, never the one being written.
constexpr size_t kRescueBytes = 512;
struct Rescue {
  char bytes[kRescueBytes];
  size_t length = 0;
  bool modes = false;  // the shell's line modes back too
};
Rescue rescues[2];
std::atomic<int> rescue_ready{-1};
bool given_back = false;  // while the job is stopped the shell has everything back

void PrepareRescue() {
  int next = rescue_ready.load() == 0 ? 1 : 0;
  Rescue& r = rescues[next];
  std::string out;
  r.modes = opened && !restored && !given_back;
  if (r.modes) out = modes::RescueBytes() + screen::RescueBytes();
  r.length = std::min(out.size(), kRescueBytes);
  std::copy_n(out.data(), r.length, r.bytes);
  rescue_ready.store(next);
}

// Inside a signal handler: write(2) and tcsetattr only.
void RescueFromHandler() {
  int ready = rescue_ready.load();
  if (ready < 0) return;
  const Rescue& r = rescues[ready];
  for (size_t done = 0; done < r.length;) {
    ssize_t n = write(STDOUT_FILENO, r.bytes + done, r.length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  if (r.modes) tty::ShellModes();
}

void ReportingOn() {
  modes::ReportingOn();
  reporting = true;
  PrepareRescue();
}

void ReportingOff() {
  if (reporting) modes::ReportingOff();
  reporting = false;
  PrepareRescue();
}

void RestoreTerminal() {
  if (!opened || restored) return;
  restored = true;
  WatchInputWhileCallsWait(-1);
  PrepareRescue();
  if (TerminalRescued()) {
    // The handler gave back the modes and the screen; what the run wrote since (the exit
    // lines) still goes out, on the normal screen.
    screen::Abandon();
    input::Close();
    console::Flush();
    tty::ShellModes();
    return;
  }
  ReportingOff();
  input::Close();   // keypad mode off
  screen::Close();  // the normal screen, a plain rendition
  modes::WriteTerminal(kShowCursor);
  modes::PopTitle();
  console::Flush();
  tty::ShellModes();
}

void RestoreAtExit() {
  RestoreTerminal();
}

// What the user must hear of the run after the terminal is theirs again: the settings that
// could not be saved (the only file the program replaces whole is its INI file).
void TellWhatWasNotSaved() {
  for (const std::string& line : not_saved) std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  not_saved.clear();
}

// A stop of the job from outside (kill -TSTP): the terminal as at the end of the run, the
// stop itself, and the terminal taken again with everything drawn anew.
void StopTheJob() {
  bool was_reporting = reporting;
  ReportingOff();
  input::Stop();
  screen::LendTerminal();
  modes::WriteTerminal(kShowCursor);
  modes::PopTitle();
  tty::ShellModes();
  given_back = true;
  PrepareRescue();
  signals::StopNow();
  signals::TakeContinued();  // this continue is handled here
  tty::ProgramModes();       // in the background this stops the job again until `fg`
  modes::PushTitle();
  modes::RepeatTitle();
  input::Start();
  screen::TakeBackTerminal();
  given_back = false;
  PrepareRescue();
  if (was_reporting) ReportingOn();
}

// Continued after a stop that was not ours (SIGSTOP, or SIGTTIN/SIGTTOU in the
// background): whoever had the terminal meanwhile may have changed its modes and screen.
void TakeTerminalAgain() {
  tty::ProgramModes();
  screen::Retake();
  if (reporting) modes::ReportingOn();
}

void FollowJobControl() {
  if (!opened || restored) return;
  if (signals::TakeStop()) StopTheJob();
  if (signals::TakeContinued()) TakeTerminalAgain();
}

}  // namespace

bool OpenTerminal(int rows, std::string& refusal) {
  refusal = screen::Open(rows);
  if (!refusal.empty()) return false;
  signals::Install();
  tty::SaveShellModes();
  if (!input::Open(rows)) {
    refusal = "siftwise: cannot read keys from this terminal";
    return false;
  }
  tty::ProgramModes();
  const char* term = std::getenv("TERM");
  modes::UseTitleStack(HasTitleStack(term ? term : ""));
  modes::PushTitle();
  opened = true;
  PrepareRescue();
  SetTerminalRescue(RescueFromHandler);
  sigset_t ending;
  signals::EndingSignals(&ending);
  WatchInputWhileCallsWait(STDIN_FILENO, &ending);
  std::atexit(RestoreAtExit);
  return true;
}

namespace {
bool waited = false;  // set by a wait: the first look at the clock after it is the precise one
}  // namespace

int64_t TerminalHost::LocalMicros() {
  // Every service entry reads the clock, so it is the coarse one: a read of the time the
  // kernel keeps at its own ticks (a few milliseconds apart, far finer than the BIOS tick),
  // without reading the hardware counter. After a wait the kernel's time can be a tick or two
  // behind, and a program that waited for the next second would find it not come and wait
  // again: the first reading after a wait is the precise one. What that said stands until the
  // coarse time has caught up, so the time never steps back (unless the clock is set back).
  // The offset from UTC changes only on a whole second, so the time zone is consulted once a
  // second.
  constexpr int64_t kCatchUpMicros = 50000;
  static time_t offset_second = -1;
  static long offset = 0;
  static int64_t latest = 0;
  timespec now;
  clock_gettime(waited ? CLOCK_REALTIME : CLOCK_REALTIME_COARSE, &now);
  waited = false;
  if (now.tv_sec != offset_second) {
    tm local;
    localtime_r(&now.tv_sec, &local);
    offset = local.tm_gmtoff;
    offset_second = now.tv_sec;
  }
  int64_t micros = (int64_t(now.tv_sec) + offset) * 1000000 + now.tv_nsec / 1000;
  if (micros < latest && latest - micros < kCatchUpMicros) return latest;
  latest = micros;
  return micros;
}

// The coarse clock: its tick (a few milliseconds at most) is small beside the validity
// periods it measures, and a read of it costs a fraction of the precise clock's.
int64_t TerminalHost::MonotonicMicros() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void TerminalHost::Sleep(int64_t micros) {
  waited = true;
  if (micros <= 0) {
    sched_yield();  // the time-slice release: no wake-up of its own
    return;
  }
  timespec left{time_t(micros / 1000000), long(micros % 1000000) * 1000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void TerminalHost::PumpInput(int64_t timeout_micros, PumpReason) {
  // A title held back goes out at once when the program waits, and once its interval is over
  // at the program's looks at the keyboard while it works.
  modes::FlushTitle(timeout_micros > 0);
  FollowJobControl();
  if (timeout_micros > 0) waited = true;
  input::Pump(timeout_micros);
  FollowJobControl();
}

// Keys reach a working program within this time (or the coarse clock's step, where that is
// longer), and a check between its pieces of work costs a clock read (no system call) the
// rest of the time.
int64_t TerminalHost::LookIntervalMicros() {
  constexpr int64_t kLookIntervalMicros = 2000;
  return kLookIntervalMicros;
}

// A file that changes within a millisecond of the last look reads as if it had changed a
// moment later; a grep of many files then costs one look per file instead of one per load.
int64_t TerminalHost::FileStatIntervalMicros() {
  constexpr int64_t kFileLookIntervalMicros = 1000;
  return kFileLookIntervalMicros;
}

void TerminalHost::Present(const uint16_t* cells, int columns, int rows, int cursor_column,
                           int cursor_row, bool cursor_visible) {
  FollowJobControl();
  screen::Present(cells, columns, rows, cursor_column, cursor_row, cursor_visible);
  modes::FlushTitle(false);
}

void TerminalHost::Console(std::string_view text, uint8_t attribute) {
  console::Write(text, attribute, screen::Utf8(), screen::Entered());
}

// The tty modes are libtermkey's alone, for the console text and the full screen alike.
void TerminalHost::EnterFullScreen() {
  if (screen::Entered()) return;
  console::StopBlinking();
  screen::Enter();
  ReportingOn();  // the rescue is prepared anew there
}

void TerminalHost::LeaveFullScreen() {
  if (!screen::Entered()) return;
  ReportingOff();
  screen::Leave();
  PrepareRescue();
  console::Flush();
}

void TerminalHost::SetTitle(std::string_view title) {
  modes::SetTitle(title, screen::Utf8());
}

// Terminals such as tmux answer no title query, and a query's answer would arrive among the
// keys; the user's title comes back through the title stack instead.
std::string TerminalHost::GetTitle() {
  return "";
}

// A terminal can always be asked to set the clipboard (OSC 52), whatever else is there.
bool TerminalHost::ClipboardReachable() {
  return true;
}

bool TerminalHost::SetClipboardText(std::string_view, std::string_view desktop) {
  const char* term = std::getenv("TERM");
  clipboard::Set(desktop, InsideScreen(term ? term : "", std::getenv("TMUX") != nullptr,
                                       std::getenv("STY") != nullptr));
  return true;
}

bool TerminalHost::RunChild(const std::string& program, const std::string& argument,
                            const std::string& directory) {
  bool was_reporting = reporting;
  modes::FlushTitle(true);
  ReportingOff();
  given_back = true;  // the child's terminal is the child's to leave as it likes
  PrepareRescue();
  bool started = RunChildProgram(program, argument, directory);
  given_back = false;
  PrepareRescue();
  signals::TakeContinued();  // a stop during the child: the terminal is being taken anyway
  modes::ForgetTitle();
  if (was_reporting) ReportingOn();
  return started;
}

void TerminalHost::FileNotSaved(const std::string& path, int error) {
  // A control character of a name stays out of the shell's terminal.
  std::string shown = path;
  for (char& c : shown)
    if (uint8_t(c) < 0x20 || c == 0x7F) c = '?';
  not_saved.push_back("siftwise: settings not saved to " + shown + ": " + std::strerror(error));
}

void TerminalHost::Shutdown(int) {
  RestoreTerminal();
  TellWhatWasNotSaved();
}

}  // namespace machine::terminal
