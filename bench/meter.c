/* Runs one command and writes its wall time and peak memory to a file, so that a benchmark
 * script can time any tool the same way without a shell or a timer of its own in between:
 * the clock is read right before the fork and right after the wait, and the peak resident
 * size is the child's own, from wait4.
 *
 * Usage: meter RESULT-FILE COMMAND [ARGUMENT...]
 * RESULT-FILE gets "SECONDS PEAK-KB\n"; the exit status is the command's. lib.sh builds it
 * with the system's C compiler on first use.
 */
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s RESULT-FILE COMMAND [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  FILE* result = fopen(argv[1], "w");
  if (!result) {
    perror(argv[1]);
    return 2;
  }
  double start = now();
  pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 2;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) < 0) {
    perror("wait4");
    return 2;
  }
  double end = now();
  fprintf(result, "%.4f %ld\n", end - start, usage.ru_maxrss);
  fclose(result);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
