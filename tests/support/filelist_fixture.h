// Shared pieces of the file-list tests on the scripted machine: a machine with the list's
// store allocated, files with chosen sizes and stamps, and entries read back as values.
#pragma once

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "config/settings.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/list_shortfall.h"
#include "filelist/sorting.h"
#include "machine/scripted/scripted_machine.h"
#include "platform/formatting.h"
#include "platform/long_name_layer.h"
#include "platform/screen.h"
#include "support/local_time.h"
#include "ui/list_view.h"

namespace filelist_test {

namespace fs = std::filesystem;

// What a freshly started program has: the screen measured, the long-name layer probed, the
// entry groups and the screen copy allocated and the list empty.
inline void StartList() {
  MeasureScreen();
  InitLongNameLayer();
  EmsPageFrame(EmsFrameSegment);
  EmsPageCounts(EmsTotalPages, EmsFreePages);
  CurrentGroup = kNoGroup;
  for (int g = 0; g < kAllocatedGroups; ++g) {
    EmsAllocate(kPagesPerGroup, GroupHandles[g]);
    AllocatedGroupCount = g + 1;
  }
  ScreenSaveSegment = AllocateBlock(uint32_t(ScreenColumns) * ScreenRows * 2);
  Settings.SortType = kSortName;
  Settings.SortAscending = true;
  Settings.ShowSysHid = false;
  DeriveSearchMasks();
  ResetList();
  ResetShortfall();
  DropStatusNotice();  // none held from an earlier run
}

// Runs body on a scripted machine with drive C: at root and the given LFN mode; shape can
// change the rest of the machine first (more drives, floppies, ...).
inline int OnMachine(const std::string& root, bool lfn, std::function<void()> body,
                     std::function<void(scripted::Config&)> shape = {},
                     scripted::Script script = {}) {
  scripted::Config config;
  config.lfn = lfn;
  config.drives = {{'C', root, false}};
  if (shape) shape(config);
  return scripted::RunFunction(config, script, [&] {
    StartList();
    body();
  });
}

inline void WriteFile(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// The content of a regular file; nothing where there is none (or it is not a regular file).
inline std::optional<std::string> ReadFile(const fs::path& p) {
  std::error_code error;
  if (!fs::is_regular_file(p, error)) return std::nullopt;
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A sparse file of the given size (sizes of 4 GiB and more take no disk).
inline void SizedFile(const fs::path& p, uint64_t size) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).close();
  fs::resize_file(p, size);
}

// Sets a file's modification time to a local date and time.
inline void SetLocalTime(const fs::path& p, int year, int month, int day, int hour, int minute,
                         int second) {
  test_support::SetMtime(p, test_support::LocalSeconds(year, month, day, hour, minute, second));
}

// The DOS packed stamp of a file's modification time, worked out independently.
inline uint32_t PackedLocalTime(const fs::path& p) {
  struct stat st;
  stat(p.c_str(), &st);
  std::tm tm;
  localtime_r(&st.st_mtime, &tm);
  uint32_t date = uint32_t(((tm.tm_year + 1900 - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  uint32_t time = uint32_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return (date << 16) | time;
}

inline uint32_t Packed(int year, int month, int day, int hour, int minute, int second) {
  uint32_t date = uint32_t(((year - 1980) << 9) | (month << 5) | day);
  uint32_t time = uint32_t((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

// An entry as a value, for comparisons outside the machine.
struct Row {
  std::string name, path;
  uint8_t attr = 0;
  uint64_t size = 0;
  uint32_t time = 0;
  uint8_t tagged = 0;
  uint16_t added = 0;
  bool operator==(const Row&) const = default;
};

inline Row RowAt(int32_t i) {
  const FileEntry& e = EntryAt(i);
  return {FieldText(e.LongName), FieldText(e.DisplayPath), e.Attr, EntrySize(e), e.Time, e.Tagged,
          e.AddedIndex};
}

inline std::vector<Row> AllRows() {
  std::vector<Row> rows;
  for (int32_t i = 0; i < EntryCount; ++i) rows.push_back(RowAt(i));
  return rows;
}

inline std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (int32_t i = 0; i < EntryCount; ++i) names.push_back(FieldText(EntryAt(i).LongName));
  return names;
}

inline std::string UpperDosText(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

// A record as a listing builds it by hand.
inline FindRecord Record(const std::string& name, const std::string& path, uint8_t attr = 0x20,
                         uint64_t size = 0, uint32_t time = 0) {
  FindRecord r = {};
  SetField(r.LongName, name);
  SetField(r.ShortName, name);
  SetField(r.DisplayText, path);
  r.Attributes = attr;
  r.SizeLow = uint32_t(size);
  r.SizeHigh = uint32_t(size >> 32);
  r.WriteTime = time;
  return r;
}

// Appends n numbered files "F<i>" through AddEntry.
inline void AddNumbered(int n, uint8_t attr = 0x20) {
  for (int i = 0; i < n; ++i) {
    std::string name = "F" + std::to_string(EntryCount);
    FindRecord r = Record(name, "C:\\" + name, attr, uint64_t(EntryCount));
    AddEntry(r, 0, false);
  }
}

// A branch of directories below root whose bottom has an 8.3 path of exactly `length`
// characters from "C:" on (no closing backslash): levels d0000001, d0000002, ... (8.3 names
// already), the last one or two shorter to make the length. Sets dos to that path and
// returns the bottom's Linux path.
inline fs::path BranchOfLength(const fs::path& root, size_t length, std::string& dos) {
  constexpr size_t kLevel = 9;  // "\" and eight characters
  dos = "C:";
  fs::path dir = root;
  auto add = [&](const std::string& name) {
    dos += "\\" + UpperDosText(name);
    dir /= name;
  };
  for (int n = 1; length - dos.size() >= kLevel + 2; ++n) {
    std::string digits = std::to_string(n);
    add("d" + std::string(7 - digits.size(), '0') + digits);
  }
  size_t left = length - dos.size();
  if (left == kLevel + 1) {
    add("e123");
    left = length - dos.size();
  }
  if (left > 0) add(std::string(left - 1, 'e'));
  fs::create_directories(dir);
  return dir;
}

}  // namespace filelist_test
