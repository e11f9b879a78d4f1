// Siftwise's FileFind over a real directory tree, as a user runs it: the program starts on
// the scripted machine with the tree as drive C:, Enter opens C:\, F opens the band, the
// mode key and the text are typed and Enter searches with SubDirs through every branch. Once
// the browser shows the result, its entries are printed (Linux paths below the tree, one a
// line, directories with a trailing "/") on stdout and the time from Enter to the result on
// stderr; bench_filefind.sh times the whole run beside find and fd and compares the lists.
// With --repeat N, Backspace takes the browser back to C:\ after each result and the same
// search is typed again, N more times in the same run, with the machine's tables already
// filled; each search's time goes to stderr ("search 2: ..."), and a search that finds other
// entries than the first fails the run, which then prints no list.
//
// Usage: bench_filefind TREE wild|size|time TEXT [--repeat N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/program.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "machine/disk/disk.h"
#include "machine/host.h"
#include "machine/scripted/scripted_machine.h"
#include "platform/long_name_layer.h"
#include "search/search_frame.h"

namespace {

constexpr int kIdleSeconds = 1000000;
// Looks at the keyboard the search may make before the result stands (one per directory
// walked, and some): each takes one of these steps, enough for trees of 20,000 directories.
constexpr int kWatchSteps = 25000;
constexpr uint8_t kEnter = 0x0D, kEsc = 0x1B, kBackspace = 0x08, kCtrlS = 0x13, kCtrlT = 0x14;

std::string tree;
std::vector<std::string> found;
std::chrono::steady_clock::time_point started;
std::vector<double> seconds;
bool same_each_time = true;

// The result stands once the list is a search result and the browser has put its counters
// back on the status row (the search shows its own messages until it has thrown away the
// keys that wait, so a key fed before then would be lost).
bool ResultShown() {
  return ListIsSearchResult && scripted::ScreenRow(25).rfind(" Dirs:", 0) == 0;
}

// The harness's own work, which bench_filefind.sh takes off the whole run: building the script
// of keys and looks before the program starts, and turning the result back into Linux paths
// (find and fd print theirs as they go); and the memory of that script, which it takes off the
// run's peak.
double harness_seconds = 0;

void Collect() {
  auto now = std::chrono::steady_clock::now();
  seconds.push_back(std::chrono::duration<double>(now - started).count());
  std::vector<std::string> entries;
  for (int32_t i = 0; i < EntryCount; ++i) {
    const FileEntry& e = EntryAt(i);
    std::string name = FieldText(e.LongName);
    if (name == kParentName || name == kNoFilesMatch) continue;
    namespace disk = machine::disk;
    // One service a path, as the program's own would be: the tables it reads are let go after.
    disk::NoteNamesService();
    std::string linux_path =
        disk::ResolvePath(FieldText(e.DisplayPath), disk::NameSpace::Short).Linux();
    bool dir = (e.Attr & kAttrDirectory) != 0;
    entries.push_back(linux_path.substr(tree.size() + 1) + (dir ? "/" : ""));
  }
  if (seconds.size() == 1)
    found = std::move(entries);
  else if (entries != found)
    same_each_time = false;
  harness_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - now).count();
}

}  // namespace

int main(int argc, char** argv) {
  int searches = 1;
  bool usable = argc == 4 || (argc == 6 && std::strcmp(argv[4], "--repeat") == 0);
  if (argc == 6) searches = 1 + std::atoi(argv[5]);
  if (!usable || searches < 1) {
    std::fprintf(stderr, "usage: %s TREE wild|size|time TEXT [--repeat N]\n", argv[0]);
    return 2;
  }
  auto setup_start = std::chrono::steady_clock::now();
  tree = argv[1];
  while (tree.size() > 1 && tree.back() == '/') tree.pop_back();
  std::string kind = argv[2];
  scripted::Config config;
  // The program's own directory is a drive of its own, so that the settings it writes at the
  // end land there and not in the tree being searched.
  config.drives = {{'C', tree, false}, {'Z', config.program_dir, false}};
  config.idle_limit_seconds = kIdleSeconds;
  config.real_monotonic_clock = true;  // the disk's validity periods as the terminal runs them
  scripted::Script script;
  script.Key(kEnter);  // C: is the first drive
  script.steps.reserve(searches * (2 * kWatchSteps + 40));
  int shown = 0;  // the searches whose result has been collected
  for (int round = 0; round < searches; ++round) {
    if (round > 0) script.Key(kBackspace);  // back to C:\ from the result
    script.Key('f');
    if (kind == "size") script.Key(kCtrlS);
    if (kind == "time") script.Key(kCtrlT);
    script.Text(argv[3]);
    script.Then([] { started = std::chrono::steady_clock::now(); }).Key(kEnter);
    bool last = round == searches - 1;
    for (int i = 0; i < kWatchSteps; ++i)
      script
          .Then([&shown, round, last] {
            if (shown > round || !ResultShown()) return;
            ++shown;
            Collect();
            if (!last) return;
            machine::KeyEvent esc;
            esc.ascii = kEsc;
            machine::FeedKey(esc);
          })
          .Wait(0);  // one look each
  }
  harness_seconds +=
      std::chrono::duration<double>(std::chrono::steady_clock::now() - setup_start).count();
  int code = scripted::Run(config, script, ProgramEntry);
  // Runs whose searches disagree print no list, so that no comparison of lists passes.
  if (same_each_time)
    for (const std::string& f : found) std::printf("%s\n", f.c_str());
  for (size_t i = 0; i < seconds.size(); ++i)
    std::fprintf(stderr, "search %zu: %.4f s\n", i + 1, seconds[i]);
  // The script's steps live for the whole run, so they are part of its peak memory.
  std::fprintf(stderr, "%zu entries\nharness %.4f s\nharness memory %zu KB\n", found.size(),
               harness_seconds, script.steps.size() * sizeof(scripted::Script::Step) / 1024);
  if (!same_each_time) std::fprintf(stderr, "a repeated search found other entries\n");
  return shown == searches && same_each_time ? code : 1;
}
