// Trees deeper than the host's path limit, made and removed relative to directory descriptors
// (a path from the top would be too long for the kernel).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace test_support {

// Makes `levels` nested directories named `name` below root and a file `file` holding
// `content` in the deepest; false when any step fails.
inline bool MakeDeepTree(const std::string& root, const std::string& name, int levels,
                         const std::string& file, const std::string& content) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; fd >= 0 && i < levels; ++i) {
    mkdirat(fd, name.c_str(), 0755);
    int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = next;
  }
  if (fd < 0) return false;
  int out = openat(fd, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  close(fd);
  if (out < 0) return false;
  bool written = write(out, content.data(), content.size()) == ssize_t(content.size());
  close(out);
  return written;
}

// Removes everything below the directory descriptor (consumed), then nothing else.
inline void RemoveBelow(int fd) {
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return;
  }
  while (dirent* e = readdir(dir)) {
    if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
    if (unlinkat(dirfd(dir), e->d_name, 0) == 0) continue;
    int sub = openat(dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) RemoveBelow(sub);
    unlinkat(dirfd(dir), e->d_name, AT_REMOVEDIR);
  }
  closedir(dir);
}

inline void RemoveTreeBelow(const std::string& root) {
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) RemoveBelow(fd);
}

}  // namespace test_support
