// Choosing and preparing the program's own directory before the machine starts. Everything
// here runs before the terminal is taken, so a refusal is a plain line on standard error.
#include "machine/terminal/program_directory.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#ifndef SIFTWISE_DATA_FROM_BIN
#define SIFTWISE_DATA_FROM_BIN "../share/siftwise"
#endif

namespace machine::terminal {
namespace {

constexpr mode_t kPrivateDirectory = 0700;
constexpr mode_t kPrivateFile = 0600;
constexpr char kOwnFolder[] = "siftwise";

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// mkdir -p with private modes for every folder it has to make.
int MakeDirectories(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  size_t slash = dir.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (int error = MakeDirectories(dir.substr(0, slash))) return error;
  }
  if (mkdir(dir.c_str(), kPrivateDirectory) == 0 || errno == EEXIST) return 0;
  return errno;
}

// The user's copy of the help text follows the installed one, so an upgrade reaches it; a
// file of the user's own, or a link that still leads somewhere, is left alone.
void LinkHelpFile(const std::string& dir, const std::string& data_dir) {
  std::string link = Join(dir, kHelpFileName);
  struct stat st;
  if (lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode) || Exists(link)) return;
    unlink(link.c_str());
  }
  char* target = realpath(Join(data_dir, kHelpFileName).c_str(), nullptr);
  if (!target) return;  // nothing installed to follow: the help viewer finds no file
  // Should another start link it at the same moment, its link is as good as ours.
  if (symlink(target, link.c_str()) != 0) errno = 0;
  std::free(target);
}

// The sample settings, once: never over an INI file that is there already.
void CopySampleIni(const std::string& dir, const std::string& data_dir) {
  std::string ini = Join(dir, kIniFileName);
  int in = open(Join(data_dir, kIniFileName).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  int out = open(ini.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFile);
  if (out < 0) {
    close(in);
    return;
  }
  bool whole = true;
  char block[8192];
  for (;;) {
    ssize_t n = read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      whole = n == 0;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = write(out, block + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        whole = false;
        break;
      }
      done += w;
    }
    if (!whole) break;
  }
  if (close(out) != 0) whole = false;
  close(in);
  // Half a sample would be read as the user's settings: better none at all.
  if (!whole) unlink(ini.c_str());
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string HomeDirectory() {
  std::string home = Environment("HOME");
  if (!home.empty()) return home;
  if (struct passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

}  // namespace

std::string BinaryDirectory(const char* argv0) {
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

bool IsPortableDirectory(const std::string& binary_dir) {
  return access(binary_dir.c_str(), W_OK | X_OK) == 0 && Exists(Join(binary_dir, kHelpFileName));
}

std::string UserDirectory(const std::string& xdg_config_home, const std::string& home) {
  // A relative $XDG_CONFIG_HOME is to be ignored; the process's own folder is no home.
  std::string base;
  if (!xdg_config_home.empty() && xdg_config_home[0] == '/')
    base = xdg_config_home;
  else if (!home.empty() && home[0] == '/')
    base = Join(home, ".config");
  else
    return "";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return Join(base, kOwnFolder);
}

std::string PrepareUserDirectory(const std::string& dir, const std::string& data_dir) {
  if (int error = MakeDirectories(dir))
    return "cannot create the program directory " + dir + ": " + std::strerror(error);
  if (access(dir.c_str(), W_OK | X_OK) != 0)
    return "cannot write to the program directory " + dir + ": " + std::strerror(errno);
  // Settings are written by name in there: a folder someone else owns could lead the writes
  // anywhere of ours, and would mix two users' settings.
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || st.st_uid != geteuid())
    return "the program directory " + dir + " belongs to another user";
  LinkHelpFile(dir, data_dir);
  CopySampleIni(dir, data_dir);
  return "";
}

std::string InstalledDataDirectory(const std::string& binary_dir) {
  return Join(binary_dir, SIFTWISE_DATA_FROM_BIN);
}

ProgramDirectoryChoice ChooseProgramDirectory(const std::string& binary_dir) {
  if (IsPortableDirectory(binary_dir)) return {binary_dir, ""};
  std::string dir = UserDirectory(Environment("XDG_CONFIG_HOME"), HomeDirectory());
  if (dir.empty())
    return {"", "no home directory to keep settings in: set HOME or XDG_CONFIG_HOME"};
  std::string error = PrepareUserDirectory(dir, InstalledDataDirectory(binary_dir));
  if (!error.empty()) return {"", error};
  return {dir, ""};
}

}  // namespace machine::terminal
