// Shared pieces of the search tests: a machine as a search finds it after start-up (list
// store, Grep buffer), a drive C: on a real temporary directory, and the result read back.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "config/histories.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/listing.h"
#include "machine/host.h"
#include "platform/status_row.h"
#include "search/grep_scanner.h"
#include "support/filelist_fixture.h"

namespace search_test {

namespace fs = std::filesystem;
using filelist_test::Names;
using filelist_test::WriteFile;

// Runs body with C: on root (current directory C:\ unless body moves), the store and the
// Grep buffer taken, the list empty.
inline int OnDrive(const std::string& root, std::function<void()> body, bool lfn = true,
                   scripted::Script script = {},
                   std::function<void(scripted::Config&)> shape = {}) {
  return filelist_test::OnMachine(
      root, lfn,
      [&] {
        GrepBufferSegment = AllocateBlock(kGrepBufferSize);
        ResetProgress();
        ResetHistories();
        ChangeDir("C:\\");
        body();
      },
      shape, script);
}

// Lists a directory of C: as the browser would after entering it.
inline void ListDir(const std::string& dos_dir) {
  ChangeDir(dos_dir);
  ListCurrentDirectory();
}

inline std::vector<std::string> SortedNames() {
  std::vector<std::string> names = Names();
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string PathAt(int32_t i) {
  return FieldText(EntryAt(i).DisplayPath);
}

// The row of a search dialog's field: the middle of the 25-row screen.
constexpr int kBand = 12;

using SearchDialog = void (*)(int32_t& top, int32_t& cursor);
using Place = std::pair<int32_t, int32_t>;  // the list's top row and cursor

// Opens a search dialog on the list of C:\ with the list at top and cursor; where they are
// when it closes.
inline Place OpenOnListing(SearchDialog dialog, int32_t top, int32_t cursor) {
  ListCurrentDirectory();
  dialog(top, cursor);
  return {top, cursor};
}

// Opens a search dialog on the list of C:\ as a search result with its first entry tagged.
inline void OpenOnTaggedResult(SearchDialog dialog) {
  ListCurrentDirectory();
  ListIsSearchResult = true;
  EntryAt(0).Tagged = 1;
  TaggedCount = 1;
  int32_t top = 0, cursor = 0;
  dialog(top, cursor);
}

// A key typed while a program runs: fed straight into the BIOS buffer (from a Then step).
inline void TypeNow(uint8_t ascii) {
  machine::KeyEvent k;
  k.ascii = ascii;
  machine::FeedKey(k);
}

}  // namespace search_test
