// Helpers of the browser tests: a machine with the list's store and the mouse ready, lists
// built by hand, and the view read back from the screen cells.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/settings.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "machine/scripted/scripted_machine.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "support/filelist_fixture.h"
#include "support/startup_support.h"
#include "ui/list_view.h"

namespace browser_test {

using filelist_test::Packed;
using filelist_test::Record;

constexpr int kRows = 25;

inline void ClearTables() {
  FileColourCount = 0;
  ExtensionCount = 0;
  Settings.ComputerName.clear();
}

// A file, directory or drive entry appended as a listing would.
inline void Add(const std::string& name, const std::string& path, uint8_t attr = kAttrArchive,
                uint64_t size = 0, uint32_t time = 0) {
  FindRecord r = Record(name, path, attr, size, time);
  AddEntry(r, 0, false);
  if (attr & (kAttrDirectory | kAttrVolume)) ++DirCount;
}

// Entries "E0", "E1", ... with the paths "C:\E0", ... so that the header names the cursor.
inline void AddNumbered(int n) {
  for (int i = 0; i < n; ++i) Add("E" + std::to_string(i), "C:\\E" + std::to_string(i));
}

// Runs body on a machine with the store allocated, the list empty, the mouse reset and its
// cursor shown (invisible: all patterns 0), as the browser finds them after start-up.
inline scripted::Config WithDriveC() {
  scripted::Config config;
  config.drives = {{'C', scripted::TempDir("browser"), false}};
  return config;
}

inline int OnMachine(std::function<void()> body, scripted::Script script = {},
                     scripted::Config config = WithDriveC()) {
  return scripted::RunFunction(config, script, [&] {
    filelist_test::StartList();
    ClearTables();
    MouseReset(0, 0, 0, 0);
    ShowMouse();
    body();
  });
}

using startup_test::Cells;  // the cells of a screen row, columns from..to (1-based)

inline std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The name shown on a list row (columns 2 to 58, before the time).
inline std::string NameOnRow(int row) {
  return Trimmed(Cells(row, 2, 58));
}

inline int Background(int column, int row) {
  return (scripted::AttrAt(column, row) >> 4) & 0x07;
}

// The list rows drawn with the cursor's blue background.
inline std::vector<int> HighlightedRows(int rows = kRows) {
  std::vector<int> out;
  for (int row = 3; row <= rows - 1; ++row)
    if (Background(2, row) == 1) out.push_back(row);
  return out;
}

// The view of a numbered list as the screen shows it: the entry on row 3 and the entry
// under the cursor (from the header, which holds the cursor entry's path).
struct View {
  int top = -1, cursor = -1;
  bool operator==(const View&) const = default;
};

inline int NumberAfter(const std::string& text, const std::string& prefix) {
  if (text.rfind(prefix, 0) != 0) return -1;
  return std::stoi(text.substr(prefix.size()));
}

inline View NumberedView() {
  View v;
  v.top = NumberAfter(NameOnRow(3), "E");
  v.cursor = NumberAfter(Trimmed(scripted::ScreenRow(2)), "C:\\E");
  return v;
}

inline std::ostream& operator<<(std::ostream& os, const View& v) {
  return os << "{top " << v.top << ", cursor " << v.cursor << "}";
}

}  // namespace browser_test

#include "app/browser_loop.h"

namespace browser_test {

// A key that no table knows (Ctrl+B): a script step that always makes one pass of the loop,
// so that the step after it is handed out at the start of the next pass.
inline scripted::Script& Pass(scripted::Script& s, int passes = 1) {
  for (int i = 0; i < passes; ++i) s.Key(0x02);
  return s;
}

// The pointer to a cell with the buttons held, seen by exactly one pass.
inline scripted::Script& Point(scripted::Script& s, int column, int row, uint16_t buttons = 0) {
  s.Mouse(column, row, buttons);
  return Pass(s);
}

// A press of the buttons on a cell and their release. A PC mouse reports no position with
// the release: the pointer is wherever the program last put it (release_row).
inline scripted::Script& Click(scripted::Script& s, int column, int row, uint16_t buttons,
                               int release_row) {
  Point(s, column, row, buttons);
  return Point(s, column, release_row, 0);
}

// The browser loop on a list that fill builds; the script must end with Esc.
inline int OnBrowser(std::function<void()> fill, scripted::Script& script,
                     scripted::Config config = WithDriveC()) {
  return OnMachine(
      [&] {
        fill();
        BrowserLoop();
      },
      script, config);
}

// The header row: the path of the cursor entry.
inline std::string Header() {
  return Trimmed(scripted::ScreenRow(2));
}

// The figure after a label of the status row ("Selected:" gives the tagged count).
inline int StatusFigure(const std::string& label, int rows = kRows) {
  std::string row = scripted::ScreenRow(rows);
  size_t at = row.find(label);
  if (at == std::string::npos) return -1;
  return std::stoi(row.substr(at + label.size()));
}

}  // namespace browser_test
