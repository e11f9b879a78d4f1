// The Windows clipboard of a DOS box, on a Linux desktop. Windows took CF_TEXT and made it
// available to every application; here the text (already the desktop's UTF-8) goes to
// wl-copy under Wayland, to xclip or xsel under X, and otherwise to the terminal as an OSC 52
// sequence (tmux, xterm and most modern terminals take it, and it travels over SSH; inside
// GNU screen it goes through screen to the terminal outside). Helpers run without a shell,
// so no character of the text can change what runs; they get their own session so the
// clipboard they serve outlives the terminal.
#include "machine/terminal/desktop_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "machine/host.h"
#include "machine/terminal/monotonic_clock.h"
#include "machine/terminal/signals.h"
#include "machine/terminal/terminal_modes.h"

namespace machine::terminal::clipboard {
namespace {

constexpr int kHelperWaitMillis = 3000;  // a helper that takes longer is stuck
constexpr int kReapPollMillis = 5;
constexpr int kExecFailedStatus = 127;

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void SleepMillis(int millis) {
  timespec wait{0, long(millis) * 1000000};
  nanosleep(&wait, nullptr);
}

bool IsProgramFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool Present(const char* variable) {
  return variable && *variable;
}

[[noreturn]] void ChildSide(const Helper& helper, int input_fd) {
  signals::ResetForChild();
  RestoreStartingFileLimit();
  setsid();
  dup2(input_fd, STDIN_FILENO);
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  std::vector<char*> argv = {const_cast<char*>(helper.program.c_str())};
  for (const std::string& a : helper.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(helper.program.c_str(), argv.data());
  _exit(kExecFailedStatus);
}

// Writes all of the text before the deadline; false when the helper stopped taking it.
bool Feed(int fd, std::string_view text, int64_t deadline) {
  while (!text.empty()) {
    int left = int(deadline - MonotonicMillis());
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    int ready = poll(&p, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(p.revents & POLLOUT)) return false;
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    text.remove_prefix(size_t(n));
  }
  return true;
}

// The helper's exit status, or -1 when it had to be killed.
int Reap(pid_t child, int64_t deadline) {
  int status = 0;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0 && errno != EINTR) return -1;
    if (MonotonicMillis() >= deadline) break;
    SleepMillis(kReapPollMillis);
  }
  kill(child, SIGKILL);
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

}  // namespace

std::string Base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                 uint8_t(bytes[i + 2]);
    out += kBase64Digits[v >> 18];
    out += kBase64Digits[(v >> 12) & 63];
    out += kBase64Digits[(v >> 6) & 63];
    out += kBase64Digits[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kBase64Digits[v >> 18];
    out += kBase64Digits[(v >> 12) & 63];
    out += rest == 2 ? kBase64Digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Osc52(std::string_view utf8) {
  return "\x1b]52;c;" + Base64(utf8) + "\x07";
}

std::string ThroughScreen(std::string_view sequence) {
  constexpr size_t kPiece = 128;  // well within the few hundred bytes of screen's buffer
  constexpr std::string_view kStart = "\x1bP", kEnd = "\x1b\\";
  std::string out;
  out.reserve(sequence.size() + (sequence.size() / kPiece + 1) * (kStart.size() + kEnd.size()));
  for (size_t at = 0; at < sequence.size(); at += kPiece) {
    out += kStart;
    out += sequence.substr(at, kPiece);
    out += kEnd;
  }
  return out;
}

std::string FindInPath(std::string_view name, std::string_view path_list) {
  while (true) {
    size_t colon = path_list.find(':');
    std::string_view dir = path_list.substr(0, colon);
    if (!dir.empty() && dir.front() == '/') {  // a relative entry would depend on our cwd
      std::string path = std::string(dir) + (dir.back() == '/' ? "" : "/") + std::string(name);
      if (IsProgramFile(path)) return path;
    }
    if (colon == std::string_view::npos) return "";
    path_list.remove_prefix(colon + 1);
  }
}

std::vector<Helper> Helpers(const char* wayland_display, const char* display,
                            const char* path_list) {
  struct Candidate {
    bool wayland;
    const char* name;
    std::vector<std::string> arguments;
  };
  const Candidate candidates[] = {
      {true, "wl-copy", {}},
      {false, "xclip", {"-selection", "clipboard", "-in"}},
      {false, "xsel", {"--clipboard", "--input"}},
  };
  std::vector<Helper> helpers;
  if (!path_list) return helpers;
  for (const Candidate& c : candidates) {
    if (!Present(c.wayland ? wayland_display : display)) continue;
    std::string program = FindInPath(c.name, path_list);
    if (!program.empty()) helpers.push_back(Helper{program, c.arguments});
  }
  return helpers;
}

bool RunHelper(const Helper& helper, std::string_view text) {
  int input[2];
  if (pipe2(input, O_CLOEXEC) != 0) return false;
  // A helper that ends before reading everything must not end us with SIGPIPE.
  struct sigaction ignore {
  }, saved{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &saved);

  pid_t child = fork();
  if (child == 0) ChildSide(helper, input[0]);
  close(input[0]);
  bool fed = false;
  int status = -1;
  if (child > 0) {
    int64_t deadline = MonotonicMillis() + kHelperWaitMillis;
    fcntl(input[1], F_SETFL, fcntl(input[1], F_GETFL) | O_NONBLOCK);
    fed = Feed(input[1], text, deadline);
    close(input[1]);
    status = Reap(child, deadline);
  } else {
    close(input[1]);
  }
  sigaction(SIGPIPE, &saved, nullptr);
  return fed && status == 0;
}

void Set(std::string_view text, bool inside_screen) {
  for (const Helper& h :
       Helpers(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"), std::getenv("PATH")))
    if (RunHelper(h, text)) return;
  std::string sequence = Osc52(text);
  modes::WriteTerminal(inside_screen ? sequence + ThroughScreen(sequence) : sequence);
}

}  // namespace machine::terminal::clipboard
