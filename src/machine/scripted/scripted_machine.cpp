// The scripted back end: a virtual clock that moves only when the program waits (or, by a
// millisecond, at every keyboard check, so polling loops see time pass), input taken from
// the script whenever the program looks at an empty keyboard, and everything the program
// shows kept for the test to read.
#include "machine/scripted/scripted_machine.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "machine/services.h"

namespace scripted {

namespace {

using machine::Host;

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kKeyCheckMicros = 1000;
constexpr int kColumns = 80;

// Counts days from 1970-01-01. The year is taken to begin in March, so a leap day falls at its
// end. For 1997-03-05: era 4, yoe 397, doy 4, doe 145005, giving 584388 + 145005 - 719468 = 9925.
constexpr int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  // Division truncates toward zero, so the 399 is subtracted to round negative years down to their
  // era.
  int era = (y >= 0 ? y : y - 399) / 400;
  int yoe = y - era * 400;
  int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return int64_t(era) * 146097 + doe - 719468;
}

constexpr int64_t kDefaultStart =
    (DaysFromCivil(1997, 3, 5) * 86400 + 10 * 3600) * kMicrosPerSecond;

// What a run leaves for the readers.
struct Record {
  std::vector<ConsoleRun> console;
  std::string title;
  std::vector<std::string> children;
  std::vector<std::string> clipboard;
  std::vector<std::string> not_saved;
  std::vector<std::string> desktop_clipboard;
  int64_t now = kDefaultStart;
  int looks = 0;
  bool cursor_visible = true;
  bool running = false;
};
// Kept outside the host so that the readers still work once Run has destroyed it. The next
// ScriptedHost resets it, so results must be read before another run starts.
Record record;

class ScriptedHost : public Host {
 public:
  ScriptedHost(const Config& config, Script& script)
      : script_(script),
        clipboard_(config.clipboard),
        look_interval_(config.look_interval_micros),
        file_stat_interval_(config.file_stat_interval_micros),
        real_monotonic_clock_(config.real_monotonic_clock),
        idle_limit_micros_(int64_t(config.idle_limit_seconds) * kMicrosPerSecond) {
    record = Record{};
    record.now = config.start_local_micros;
    record.title = config.window_title;
    record.running = true;
  }

  int64_t LocalMicros() override { return record.now; }
  // Follows the virtual clock unless the configuration asks for real time; LocalMicros stays
  // virtual either way.
  int64_t MonotonicMicros() override {
    if (!real_monotonic_clock_) return record.now;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * kMicrosPerSecond + now.tv_nsec / 1000;
  }
  // Returns at once and only moves the virtual clock. A zero or negative wait leaves it alone, so
  // time cannot run backwards here.
  void Sleep(int64_t micros) override {
    if (micros > 0) record.now += micros;
  }
  int64_t LookIntervalMicros() override { return look_interval_; }
  int64_t FileStatIntervalMicros() override { return file_stat_interval_; }

  void PumpInput(int64_t timeout_micros, PumpReason why) override {
    // Pumps for any other reason return without being counted, moving the clock or using up a
    // step.
    bool keyboard =
        why == PumpReason::ShiftState || why == PumpReason::KeyCheck || why == PumpReason::KeyRead;
    if (!keyboard) return;
    ++record.looks;
    // Without this millisecond a loop that polls with a zero timeout would see time stand still.
    // Shift-state looks are free.
    if (timeout_micros == 0 && why != PumpReason::ShiftState) record.now += kKeyCheckMicros;
    // Queued keys are read before the script moves on, so a later step cannot overtake them.
    if (machine::KeyWaiting()) return;
    if (next_ < script_.steps.size()) {
      HandOutStep();
      return;
    }
    // The idle period starts at the first look that finds the script used up, before this look's
    // timeout is added. With a limit of 120 seconds and timeouts of one second, the 120th such
    // look throws.
    if (exhausted_at < 0) exhausted_at = record.now;
    if (timeout_micros > 0) record.now += timeout_micros;
    if (record.now - exhausted_at >= idle_limit_micros_) {
      // The cursor state has to be saved before the exception leaves the host, since
      // TextCursorVisible answers from the record afterwards.
      Finish();
      throw ScriptExhausted{};
    }
  }

  void Present(const uint16_t*, int, int, int, int, bool) override {}
  void Console(std::string_view text, uint8_t attribute) override {
    record.console.push_back(ConsoleRun{std::string(text), attribute});
  }
  void EnterFullScreen() override {}
  void LeaveFullScreen() override {}
  void SetTitle(std::string_view title) override { record.title.assign(title); }
  std::string GetTitle() override { return record.title; }
  bool ClipboardReachable() override { return clipboard_; }
  bool SetClipboardText(std::string_view program, std::string_view desktop) override {
    if (!clipboard_) return false;
    // Both lists grow together, so the same index in each belongs to one clipboard call. A refused
    // call leaves no entry.
    record.clipboard.emplace_back(program);
    record.desktop_clipboard.emplace_back(desktop);
    return true;
  }

  bool RunChild(const std::string& program, const std::string& argument,
                const std::string& directory) override {
    // Recorded before the start is attempted, so a child that fails to start is listed too.
    record.children.push_back(program + "|" + argument + "|" + directory);
    return Spawn(program, argument, directory);
  }

  void FileNotSaved(const std::string& path, int error) override {
    record.not_saved.push_back(path + ": " + std::strerror(error));
  }

  void Shutdown(int) override { Finish(); }

 private:
  // One step per look; a check runs at once and the look goes on with the next step.
  void HandOutStep() {
    while (next_ < script_.steps.size()) {
      // The index moves on before the step is carried out, so a check that throws or looks at the
      // input itself does not meet its own step again.
      Script::Step& s = script_.steps[next_++];
      switch (s.kind) {
        case Script::Step::KeyStep:
          machine::FeedKey(s.key);
          return;
        case Script::Step::MouseStep:
          machine::FeedMouse(s.column, s.row, s.buttons);
          return;
        case Script::Step::WheelStep:
          machine::FeedWheel(s.column, s.row, s.notches);
          return;
        case Script::Step::WaitStep:
          // A wait uses up the whole look: 250 ms adds 250000 microseconds and the program gets no
          // key this time.
          record.now += int64_t(s.milliseconds) * 1000;
          return;
        case Script::Step::BreakStep:
          machine::FeedBreak();
          return;
        case Script::Step::ThenStep:
          if (s.check) s.check();
          // Leaves only the switch, so the loop goes on. When a check is the last step, the look
          // ends without counting as idle.
          break;
      }
    }
  }

  void Finish() {
    record.cursor_visible = machine::TextCursorOn();
    record.running = false;
  }

  // The child runs for real, without a terminal; false when it could not be started.
  static bool Spawn(const std::string& program, const std::string& argument,
                    const std::string& directory) {
    int report[2];
    // Close-on-exec is what signals success: a working exec closes the child's write end, and the
    // parent reads end of file.
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    std::vector<std::string> steps = machine::DirectorySteps(directory);
    pid_t pid = fork();
    if (pid < 0) {
      close(report[0]);
      close(report[1]);
      return false;
    }
    if (pid == 0) {
      machine::RestoreStartingFileLimit();
      int null = open("/dev/null", O_RDONLY);
      // A child that reads its standard input gets end of file at once instead of waiting for the
      // tester's keyboard.
      if (null >= 0) dup2(null, STDIN_FILENO);
      if (machine::EnterDirectorySteps(steps)) {
        if (argument.empty()) {
          execlp(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        } else {
          execlp(program.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
        }
      }
      // Reached only when the directory could not be entered or the exec failed, because a
      // successful exec does not return.
      char failed = 1;
      ssize_t ignored = write(report[1], &failed, 1);
      (void)ignored;
      // Plain exit would run the handlers inherited from the parent, and TempDir's would delete
      // directories the test is still using.
      _exit(127);
    }
    // The parent's own write end must go first, or the read below would wait forever after a
    // successful exec.
    close(report[1]);
    char failed = 0;
    ssize_t n;
    do {
      n = read(report[0], &failed, 1);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Zero means the pipe closed silently, one means the failure byte arrived. The child's exit
    // status plays no part.
    return n <= 0;
  }

  Script& script_;
  bool clipboard_;
  int64_t look_interval_;
  int64_t file_stat_interval_;
  bool real_monotonic_clock_;
  int64_t idle_limit_micros_;
  size_t next_ = 0;
  int64_t exhausted_at = -1;
};

// Run takes a plain function pointer, which cannot carry captures, so RunFunction leaves the
// callable here for RunBody.
std::function<void()> current_body;

void RunBody() {
  current_body();
}

}  // namespace

Config::Config() : start_local_micros(kDefaultStart) {
  program_dir = TempDir("prog");
}

int Run(const Config& config, Script& script, void (*entry)()) {
  ScriptedHost host(config, script);
  return machine::RunMachine(host, config, entry);
}

int RunFunction(const Config& config, Script& script, std::function<void()> body) {
  // The previous body is put back by a destructor, so nested calls work and an exception from Run
  // restores it too.
  std::function<void()> outer = std::move(current_body);
  current_body = std::move(body);
  struct Restore {
    std::function<void()>& slot;
    std::function<void()> saved;
    ~Restore() { slot = std::move(saved); }
  } restore{current_body, std::move(outer)};
  return Run(config, script, RunBody);
}

std::string ScreenRow(int row) {
  std::string text(kColumns, ' ');
  if (!machine::Memory || row < 1 || row > 50) return text;
  for (int c = 1; c <= kColumns; ++c) text[c - 1] = char(CharAt(c, row));
  return text;
}

uint8_t CharAt(int column, int row) {
  if (!machine::Memory) return ' ';
  // Each cell is two bytes, character then attribute. Column 3 of row 2 is at (80 + 2) * 2 = 164,
  // its attribute at 165.
  return *machine::Far(machine::kVideoSegment, uint16_t(((row - 1) * kColumns + column - 1) * 2));
}

uint8_t AttrAt(int column, int row) {
  if (!machine::Memory) return 0;
  return *machine::Far(machine::kVideoSegment,
                       uint16_t(((row - 1) * kColumns + column - 1) * 2 + 1));
}

bool TextCursorVisible() {
  // During a run the live cursor is asked; afterwards the value saved by Finish.
  return record.running ? machine::TextCursorOn() : record.cursor_visible;
}

const std::vector<ConsoleRun>& ConsoleOutput() {
  // A reference into the record, so its contents change with further output and are cleared by the
  // next run. Copy it to keep it.
  return record.console;
}

std::string ConsoleText() {
  std::string text;
  for (const ConsoleRun& run : record.console) text += run.text;
  return text;
}

std::string WindowTitle() {
  return record.title;
}
int64_t VirtualMicros() {
  return record.now;
}
int InputLooks() {
  return record.looks;
}
int EmsMapCalls() {
  return machine::EmsMapCallCount();
}
std::vector<uint16_t> EmsReleased() {
  return machine::EmsReleasedHandles();
}
std::vector<std::string> ChildRuns() {
  return record.children;
}
std::vector<std::string> ClipboardTexts() {
  return record.clipboard;
}
std::vector<std::string> FilesNotSaved() {
  return record.not_saved;
}
std::vector<std::string> DesktopClipboardTexts() {
  return record.desktop_clipboard;
}

std::string TempDir(const std::string& tag) {
  // Never destroyed: the exit handler that removes the directories reads it last.
  static std::vector<std::string>& made = *new std::vector<std::string>;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit([] {
      std::error_code ignored;
      // The error_code form keeps a failed removal from throwing out of the exit handler, and the
      // remaining directories are still tried.
      for (const std::string& dir : made) std::filesystem::remove_all(dir, ignored);
    });
  }
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/siftwise-" + tag + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) {
    std::perror("siftwise: temporary directory");
    std::abort();
  }
  made.emplace_back(buffer.data());
  return made.back();
}

}  // namespace scripted
