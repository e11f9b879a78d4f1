// Helpers for the tests of the emulated disk: a scripted machine whose drive C: is a real
// temporary directory, DOS calls with their strings and records placed in memory, and the
// find services read back as plain values.
#pragma once

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "machine/disk/freshness.h"
#include "machine/host.h"
#include "machine/scripted/scripted_machine.h"
#include "support/local_time.h"

namespace disk_test {

namespace fs = std::filesystem;

// A scratch segment for the strings and records of the calls.
constexpr uint16_t kSeg = 0x2000;
constexpr uint16_t kIn = 0x0000, kIn2 = 0x0200, kOut = 0x0400, kRecord = 0x0800, kDta = 0x0C00,
                   kData = 0x1000;

inline void Put(uint16_t offset, const std::string& text) {
  std::memcpy(machine::Far(kSeg, offset), text.c_str(), text.size() + 1);
}

inline std::string Get(uint16_t offset) {
  return std::string(reinterpret_cast<const char*>(machine::Far(kSeg, offset)));
}

// One INT 21h call; the path (if any) goes to DS:DX and DS:SI, a second one to ES:DI.
inline machine::Regs Dos(uint16_t ax, const std::string& path = "", uint16_t cx = 0,
                         uint16_t bx = 0, const std::string& second = "") {
  machine::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.ds = r.es = kSeg;
  r.dx = r.si = kIn;
  r.di = kOut;
  Put(kIn, path);
  if (!second.empty()) {
    Put(kIn2, second);
    r.di = kIn2;
  }
  machine::Int21(r);
  return r;
}

// One call on a file handle: BX the handle, CX the count, DS:DX the data area.
inline machine::Regs OnHandle(uint16_t ax, uint16_t handle, uint16_t cx = 0, uint16_t dx = kData) {
  machine::Regs r;
  r.ax = ax;
  r.bx = handle;
  r.cx = cx;
  r.ds = kSeg;
  r.dx = dx;
  machine::Int21(r);
  return r;
}

// The virtual clock runs past the validity period of what the disk caches: changes that other
// programs made before are seen from now on.
inline void PassValidityPeriod() {
  machine::ActiveHost().Sleep(machine::disk::kValidMicros);
}

// The DOS error of a call, 0 for success.
inline int Error(const machine::Regs& r) {
  return r.carry ? r.ax : 0;
}

struct Found {
  std::string long_name, short_name;
  uint8_t attr = 0;
  uint64_t size = 0;
  uint32_t stamp = 0;
  bool operator==(const Found&) const = default;
};

inline void PrintTo(const Found& f, std::ostream* out) {
  *out << f.long_name << " (" << f.short_name << ") attr " << int(f.attr) << " size " << f.size
       << " stamp " << f.stamp;
}

// A long-file-name search started (714Eh, DOS stamps) with its record at kRecord; CX holds the
// allowed attributes and, above them, the required ones.
inline machine::Regs LongFindFirst(const std::string& pattern, uint16_t attributes) {
  machine::Regs r;
  r.ax = 0x714E;
  r.cx = attributes;
  r.si = 1;
  r.ds = r.es = kSeg;
  r.dx = kIn;
  r.di = kRecord;
  Put(kIn, pattern);
  machine::Int21(r);
  return r;
}

// The entry a long-file-name search put in its record at kRecord.
inline Found LongRecord() {
  const uint8_t* p = machine::Far(kSeg, kRecord);
  Found f;
  f.attr = p[0];
  std::memcpy(&f.stamp, p + 20, 4);
  uint32_t high, low;
  std::memcpy(&high, p + 28, 4);
  std::memcpy(&low, p + 32, 4);
  f.size = (uint64_t(high) << 32) | low;
  f.long_name = reinterpret_cast<const char*>(p + 44);
  f.short_name = reinterpret_cast<const char*>(p + 304);
  if (f.short_name.empty()) f.short_name = f.long_name;
  return f;
}

// The search's next entry into its record (714Fh); false at the end.
inline bool LongFindNext(uint16_t handle) {
  machine::Regs n;
  n.ax = 0x714F;
  n.bx = handle;
  n.si = 1;
  n.es = kSeg;
  n.di = kRecord;
  machine::Int21(n);
  return !n.carry;
}

inline void LongFindClose(uint16_t handle) {
  machine::Regs c;
  c.ax = 0x71A1;
  c.bx = handle;
  machine::Int21(c);
}

// Every entry a search gives, long-file-name (714Eh) or plain (4Eh); *error gets the code that
// ended the first call when it failed.
inline std::vector<Found> FindAll(const std::string& pattern, uint8_t allowed, uint8_t required,
                                  bool lfn, int* error = nullptr) {
  std::vector<Found> out;
  if (error) *error = 0;
  if (lfn) {
    machine::Regs r = LongFindFirst(pattern, uint16_t(allowed | (required << 8)));
    if (r.carry) {
      if (error) *error = r.ax;
      return out;
    }
    uint16_t handle = r.ax;
    do out.push_back(LongRecord());
    while (LongFindNext(handle));
    LongFindClose(handle);
    return out;
  }
  machine::Regs d;
  d.ax = 0x1A00;
  d.ds = kSeg;
  d.dx = kDta;
  machine::Int21(d);
  machine::Regs r = Dos(0x4E00, pattern, allowed);
  if (r.carry) {
    if (error) *error = r.ax;
    return out;
  }
  for (;;) {
    const uint8_t* p = machine::Far(kSeg, kDta);
    Found f;
    f.attr = p[21];
    std::memcpy(&f.stamp, p + 22, 4);
    uint32_t size;
    std::memcpy(&size, p + 26, 4);
    f.size = size;
    f.long_name = f.short_name = reinterpret_cast<const char*>(p + 30);
    if ((f.attr & required) == required) out.push_back(f);
    machine::Regs n;
    n.ax = 0x4F00;
    machine::Int21(n);
    if (n.carry) break;
  }
  return out;
}

inline std::vector<std::string> Names(const std::vector<Found>& found, bool short_names = false) {
  std::vector<std::string> names;
  for (const Found& f : found) names.push_back(short_names ? f.short_name : f.long_name);
  return names;
}

// Runs body on a machine with C: at root (and whatever shape adds).
inline void OnDisk(const std::string& root, bool lfn, std::function<void()> body,
                   std::function<void(scripted::Config&)> shape = {}) {
  scripted::Config config;
  config.lfn = lfn;
  config.drives = {{'C', root, false}};
  if (shape) shape(config);
  scripted::Script script;
  scripted::RunFunction(config, script, body);
}

inline void WriteFile(const fs::path& p, const std::string& content = "") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads a whole file through the DOS handle services (open read-only, 3Fh, close).
inline std::string ReadThroughDos(const std::string& dos_path, int* error = nullptr) {
  machine::Regs r = Dos(0x3D00, dos_path);
  if (error) *error = Error(r);
  if (r.carry) return "";
  uint16_t handle = r.ax;
  std::string text;
  for (;;) {
    machine::Regs rd = OnHandle(0x3F00, handle, 8192);
    if (rd.carry || rd.ax == 0) break;
    text.append(reinterpret_cast<const char*>(machine::Far(kSeg, kData)), rd.ax);
  }
  Dos(0x3E00, "", 0, handle);
  return text;
}

// The packed DOS stamp of a local date and time, computed here on its own.
inline uint32_t Stamp(int year, int month, int day, int hour, int minute, int second) {
  uint32_t date = uint32_t(((year - 1980) << 9) | (month << 5) | day);
  uint32_t time = uint32_t((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

// INT 21h AX=4B00h: runs the program with the command tail, its parameter block and tail in
// the scratch segment.
constexpr uint16_t kBlock = 0x1800, kTail = 0x1900;
inline machine::Regs Exec(const std::string& program, const std::string& tail = "") {
  uint8_t* t = machine::Far(kSeg, kTail);
  t[0] = uint8_t(tail.size());
  std::memcpy(t + 1, tail.data(), tail.size());
  t[1 + tail.size()] = '\r';
  uint8_t* b = machine::Far(kSeg, kBlock);
  std::memset(b, 0, 14);
  uint16_t offset = kTail, segment = kSeg;
  std::memcpy(b + 2, &offset, 2);
  std::memcpy(b + 4, &segment, 2);
  machine::Regs r;
  r.ax = 0x4B00;
  r.ds = r.es = kSeg;
  r.dx = kIn;
  r.bx = kBlock;
  Put(kIn, program);
  machine::Int21(r);
  return r;
}

using test_support::LocalSeconds;
using test_support::SetMtime;

}  // namespace disk_test
