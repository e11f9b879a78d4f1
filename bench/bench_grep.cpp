// Siftwise's Grep over a real directory tree, as a user runs it: the program starts on the
// scripted machine with the tree as drive C:, enters C:\, and the Grep dialog gets the
// pattern typed into its Text field (Alt+C for case-sensitive) and Enter; the search runs
// with SubDirs through every branch. Prints the files found (Linux paths below the tree, one a
// line) on stdout and the time of the search itself on stderr; bench_grep.sh times the whole run
// beside grep and rg and compares the lists.
//
// Usage: bench_grep TREE PATTERN [--case-sensitive]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/listing.h"
#include "machine/disk/disk.h"
#include "machine/scripted/scripted_machine.h"
#include "platform/long_name_layer.h"
#include "search/grep_dialog.h"
#include "ui/title_line.h"

namespace {

constexpr int kIdleSeconds = 1000000;  // the scan's own keyboard looks never end the run

std::string tree, pattern;
bool case_sensitive = false;
std::vector<std::string> found;
double seconds = 0;

void RunGrep() {
  InitLongNameLayer();
  RunStartupSequence();
  ChangeDir("C:\\");
  ListCurrentDirectory();
  auto start = std::chrono::steady_clock::now();
  int32_t top = 0, cursor = 0;
  GrepDialog(top, cursor);
  seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (int32_t i = 0; i < EntryCount; ++i) {
    const FileEntry& e = EntryAt(i);
    if (e.Attr & (kAttrDirectory | kAttrVolume)) continue;  // "..", or "No Files Match"
    namespace disk = machine::disk;
    disk::ResolvedPath p = disk::ResolvePath(FieldText(e.DisplayPath), disk::NameSpace::Short);
    std::string linux_path = p.Linux();
    found.push_back(linux_path.substr(tree.size() + 1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TREE PATTERN [--case-sensitive]\n", argv[0]);
    return 2;
  }
  tree = argv[1];
  while (tree.size() > 1 && tree.back() == '/') tree.pop_back();
  pattern = argv[2];
  case_sensitive = argc > 3 && std::strcmp(argv[3], "--case-sensitive") == 0;
  scripted::Config config;
  // The program's own directory is a drive of its own, so that the settings it writes at the
  // end land there and not in the tree being searched.
  config.drives = {{'C', tree, false}, {'Z', config.program_dir, false}};
  config.idle_limit_seconds = kIdleSeconds;
  config.file_look_interval_micros = 1000;  // the read cache's looks as the terminal takes them
  scripted::Script script;
  constexpr uint8_t kEnter = 0x0D;
  script.Text(pattern);
  if (case_sensitive) script.Extended(scripted::key::kAltC);
  script.Key(kEnter);
  int code = scripted::RunFunction(config, script, RunGrep);
  for (const std::string& f : found) std::printf("%s\n", f.c_str());
  std::fprintf(stderr, "search %.3f s, %zu files\n", seconds, found.size());
  return code;
}
