// How a forked child ended: waited for until a limit (then killed), with what it wrote to a
// pipe on its way out.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace test_support {

struct Ending {
  bool exited = false;  // by exit, within the limit
  int code = -1;
  std::string marks;  // what the child wrote to the pipe
};

// Waits for the child at most `limit`, kills it if it is still there, then reads the pipe's
// reading end to its end and closes it.
inline Ending AwaitChild(pid_t child, int marks_fd, std::chrono::milliseconds limit) {
  Ending ending;
  auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(child, &status, WNOHANG) == child) {
      ending.exited = WIFEXITED(status);
      ending.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ending.exited) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  char buffer[256];
  ssize_t n;
  while ((n = read(marks_fd, buffer, sizeof buffer)) > 0) ending.marks.append(buffer, size_t(n));
  close(marks_fd);
  return ending;
}

}  // namespace test_support
