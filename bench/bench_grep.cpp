// Siftwise's Grep over a real directory tree, as a user runs it: the program starts on the
// scripted machine with the tree as drive C:, enters C:\, and the Grep dialog gets the
// pattern typed into its Text field (Alt+C for case-sensitive) and Enter; the search runs
// with SubDirs through every branch. Prints the files found (Linux paths below the tree, one a
// line) on stdout and the time of the search itself on stderr; bench_grep.sh times the whole run
// beside grep and rg and compares the lists. With --repeat N the same search runs N more times
// in the same run, each from a fresh listing of C:\ as Backspace gives it, with the machine's
// tables already filled; each search's time goes to stderr ("search 2: ..."), and a search
// that finds other files than the first fails the run, which then prints no list.
//
// Usage: bench_grep TREE PATTERN [--case-sensitive] [--repeat N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/listing.h"
#include "machine/disk/disk.h"
#include "machine/disk/file_read_ahead.h"
#include "machine/scripted/scripted_machine.h"
#include "platform/long_name_layer.h"
#include "search/grep_dialog.h"
#include "ui/title_line.h"

namespace {

constexpr int kIdleSeconds = 1000000;  // the scan's own keyboard looks never end the run

std::string tree, pattern;
bool case_sensitive = false;
int searches = 1;
std::vector<std::string> found;
std::vector<double> seconds;
bool same_each_time = true;

std::vector<std::string> FoundFiles() {
  std::vector<std::string> files;
  for (int32_t i = 0; i < EntryCount; ++i) {
    const FileEntry& e = EntryAt(i);
    if (e.Attr & (kAttrDirectory | kAttrVolume)) continue;  // "..", or "No Files Match"
    namespace disk = machine::disk;
    // One service a path, as the program's own would be: the tables it reads are let go after.
    disk::NoteNamesService();
    disk::ResolvedPath p = disk::ResolvePath(FieldText(e.DisplayPath), disk::NameSpace::Short);
    std::string linux_path = p.Linux();
    files.push_back(linux_path.substr(tree.size() + 1));
  }
  return files;
}

scripted::Script script;

// The dialog's keys: the pattern, Alt+C for case-sensitive, Enter.
void TypeSearch() {
  constexpr uint8_t kEnter = 0x0D;
  script.Text(pattern);
  if (case_sensitive) script.Extended(scripted::key::kAltC);
  script.Key(kEnter);
}

void RunGrep() {
  InitLongNameLayer();
  RunStartupSequence();
  for (int round = 0; round < searches; ++round) {
    // The machine hands out the script's steps as the program looks at the keyboard, so the
    // keys of a repeated search are added only now: the walk before would have taken them.
    if (round > 0) TypeSearch();
    ChangeDir("C:\\");
    ListCurrentDirectory();
    auto start = std::chrono::steady_clock::now();
    int32_t top = 0, cursor = 0;
    GrepDialog(top, cursor);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::vector<std::string> files = FoundFiles();
    if (round == 0)
      found = std::move(files);
    else if (files != found)
      same_each_time = false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool usable = argc >= 3;
  for (int i = 3; usable && i < argc; ++i) {
    if (std::strcmp(argv[i], "--case-sensitive") == 0)
      case_sensitive = true;
    else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc)
      searches = 1 + std::atoi(argv[++i]);
    else
      usable = false;
  }
  if (!usable || searches < 1) {
    std::fprintf(stderr, "usage: %s TREE PATTERN [--case-sensitive] [--repeat N]\n", argv[0]);
    return 2;
  }
  tree = argv[1];
  while (tree.size() > 1 && tree.back() == '/') tree.pop_back();
  pattern = argv[2];
  scripted::Config config;
  // The program's own directory is a drive of its own, so that the settings it writes at the
  // end land there and not in the tree being searched.
  config.drives = {{'C', tree, false}, {'Z', config.program_dir, false}};
  config.idle_limit_seconds = kIdleSeconds;
  config.file_stat_interval_micros = 1000;  // the read cache's looks as the terminal takes them
  config.real_monotonic_clock = true;       // and the disk's validity periods on its clock
  // The cache of the files a walk reads ahead, as the terminal's setting of the same name sets it.
  if (const char* kb = std::getenv("SIFTWISE_READ_AHEAD_KB")) config.read_ahead_kb = std::atoi(kb);
  TypeSearch();
  int code = scripted::RunFunction(config, script, RunGrep);
  // Runs whose searches disagree print no list, so that no comparison of lists passes.
  if (same_each_time)
    for (const std::string& f : found) std::printf("%s\n", f.c_str());
  for (size_t i = 0; i < seconds.size(); ++i)
    std::fprintf(stderr, "search %zu: %.4f s\n", i + 1, seconds[i]);
  std::fprintf(stderr, "%zu files\n", found.size());
  machine::disk::FileReadAheadCounts ahead = machine::disk::FileReadAheadCounters();
  if (ahead.read > 0)
    std::fprintf(stderr, "read ahead: %llu files, %llu of them served\n",
                 static_cast<unsigned long long>(ahead.read),
                 static_cast<unsigned long long>(ahead.served));
  if (!same_each_time) {
    std::fprintf(stderr, "a repeated search found other files than the first\n");
    return 1;
  }
  return code;
}
