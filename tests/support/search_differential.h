// Shared pieces of the differential search tests: a generated tree, a peer tool's answer over
// it and the search result, both as paths relative to the tree with hidden names left out.
#pragma once

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "machine/disk/disk.h"
#include "machine/scripted/scripted_machine.h"

#ifndef SIFTWISE_CORPUS_SCRIPT
#define SIFTWISE_CORPUS_SCRIPT ""
#endif

namespace search_test {

using Paths = std::set<std::string>;

// The standard output of a shell command.
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// No listing shows a name beginning with ".".
inline bool Hidden(const std::string& relative) {
  return relative[0] == '.' || relative.find("/.") != std::string::npos;
}

// The paths a peer prints run in the tree, one "./path" a line, hidden ones left out.
inline Paths PeerPaths(const std::string& tree, const std::string& command) {
  std::string out = Shell("cd '" + tree + "' && " + command);
  Paths paths;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    std::string line = out.substr(start + 2, end - start - 2);  // after "./"
    if (!Hidden(line)) paths.insert(line);
    start = end + 1;
  }
  return paths;
}

// The entries of the list (those skip passes over left out) as paths relative to the tree
// that is drive C:.
inline Paths ResultPaths(const std::string& tree,
                         const std::function<bool(const FileEntry&)>& skip) {
  namespace disk = machine::disk;
  Paths paths;
  for (int32_t i = 0; i < EntryCount; ++i) {
    const FileEntry& e = EntryAt(i);
    if (skip(e)) continue;
    std::string linux_path =
        disk::ResolvePath(FieldText(e.DisplayPath), disk::NameSpace::Short).Linux();
    paths.insert(linux_path.substr(tree.size() + 1));
  }
  return paths;
}

// The tree the corpus generator makes with these arguments, or "" after a failure that says
// why: a differential test without its tree fails rather than passing for comparing nothing.
inline std::string MakeCorpus(const std::string& arguments) {
  const std::string script = SIFTWISE_CORPUS_SCRIPT;
  if (script.empty() || !std::filesystem::exists(script)) {
    ADD_FAILURE() << "the corpus generator is missing: " << (script.empty() ? "none named" : script)
                  << " (configure with -DSIFTWISE_MAKE_CORPUS=/path/to/make_corpus.py)";
    return "";
  }
  std::string tree = scripted::TempDir("corpus") + "/tree";
  std::string output = Shell("python3 '" + script + "' '" + tree + "' " + arguments + " 2>&1");
  if (!std::filesystem::is_directory(tree)) {
    ADD_FAILURE() << script << " " << arguments << " made no tree:\n" << output;
    return "";
  }
  return tree;
}

// Adds what users' trees hold and a generated corpus may not: a directory of more files than
// the list holds (the needle in every 97th, the common word in every 13th, a name holding
// "needle" in every 500th, four extensions, sizes over 0 to 6,000 bytes, stamps over 2016
// to 2025), and a branch 14 levels deep (an 8.3 path of over 130 characters) with a file
// of each kind at its bottom.
inline void AddLargeAndDeepParts(const std::string& tree) {
  namespace fs = std::filesystem;
  auto write = [](const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  const char* extensions[] = {".txt", ".dat", ".log", ".C"};
  constexpr time_t kFirstStamp = 1451606400;  // 2016-01-01
  for (int i = 0; i < 3200; ++i) {
    std::string text(size_t(i * 37 % 6000), 'x');
    if (i % 97 == 5) text += "Zq7needleXw";
    if (i % 13 == 2) text += "TODO";
    std::string name = (i % 500 == 7 ? "needle" : "crowd") + std::to_string(i) + extensions[i % 4];
    fs::path p = fs::path(tree) / "crowd" / name;
    write(p, text);
    struct timeval stamps[2] = {{kFirstStamp + time_t(i) * 97213, 0},
                                {kFirstStamp + time_t(i) * 97213, 0}};
    utimes(p.c_str(), stamps);
  }
  fs::path deep = tree;
  for (int level = 1; level <= 14; ++level) deep /= "Level Directory " + std::to_string(level);
  write(deep / "deep needle.c", std::string(4000, 'y') + "Zq7needleXw TODO");
  write(deep / "plain.txt", "# plain");
}

}  // namespace search_test
