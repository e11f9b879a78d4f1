// The freshness rule of the disk's caches, service by service: what the machine changes itself
// is seen by the very next query, with every cache warm and the virtual clock standing still
// (so nothing expires on its own); what other programs change is seen once the validity period
// has passed on the virtual clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "machine/disk/disk.h"
#include "support/disk_fixture.h"

namespace {

using namespace disk_test;

// Enters C:\D with directory stamps old enough that names once read stand on their own.
bool EnterSettledD() {
  machine::disk::SetStampGrain(20'000'000);
  usleep(50'000);
  return Error(Dos(0x3B00, "C:\\D")) == 0;
}

// d/a.txt "aaaa", d/b.txt "bb", d/sub/x.txt "x", d/empty/, bin/make.sh (makes made.txt in the
// directory it runs in).
std::string Tree() {
  std::string root = scripted::TempDir("fresh");
  fs::path t(root);
  WriteFile(t / "d" / "a.txt", "aaaa");
  WriteFile(t / "d" / "b.txt", "bb");
  WriteFile(t / "d" / "sub" / "x.txt", "x");
  fs::create_directories(t / "d" / "empty");
  WriteFile(t / "bin" / "make.sh", "#!/bin/sh\nprintf made > made.txt\n");
  fs::permissions(t / "bin" / "make.sh", fs::perms::owner_all);
  return root;
}

// The names a listing of C:\D gives, with the size of each file.
std::vector<std::string> Listing() {
  std::vector<std::string> seen;
  for (const Found& f : FindAll("C:\\D\\*", 0x37, 0, true))
    if (f.long_name[0] != '.')
      seen.push_back(f.long_name + ((f.attr & 0x10) ? "/" : ":" + std::to_string(f.size)) +
                     ((f.attr & 0x01) ? " ro" : ""));
  std::sort(seen.begin(), seen.end());
  return seen;
}

// The same, in the two passes a file list makes (directories, then files, in plain finds).
std::vector<std::string> TwoPassListing() {
  std::vector<std::string> seen;
  for (const Found& f : FindAll("C:\\D\\*.*", 0x10, 0x10, false))
    if (f.long_name[0] != '.') seen.push_back(f.long_name + "/");
  for (const Found& f : FindAll("C:\\D\\*.*", 0x07, 0, false))
    seen.push_back(f.long_name + ":" + std::to_string(f.size) + ((f.attr & 0x01) ? " ro" : ""));
  std::sort(seen.begin(), seen.end());
  return seen;
}

// What DOS says about one path: its attributes (4300h), or "error n".
std::string AttributesOf(const std::string& path) {
  machine::Regs r = Dos(0x4300, path);
  return r.carry ? "error " + std::to_string(r.ax) : "attr " + std::to_string(r.cx);
}

uint16_t Open(const std::string& path, uint16_t mode) {
  machine::Regs r = Dos(uint16_t(0x3D00 | mode), path);
  EXPECT_FALSE(r.carry) << path;
  return r.ax;
}

// Reads from the start through an open handle (its read cache as it stands).
std::string ReadFromStart(uint16_t handle) {
  OnHandle(0x4200, handle, 0, 0);  // to CX:DX = 0
  machine::Regs rd = OnHandle(0x3F00, handle, 8192);
  if (rd.carry) return "error";
  return std::string(reinterpret_cast<const char*>(machine::Far(kSeg, kData)), rd.ax);
}

machine::Regs WriteThrough(uint16_t handle, const std::string& text) {
  std::memcpy(machine::Far(kSeg, kData), text.data(), text.size());
  return OnHandle(0x4000, handle, uint16_t(text.size()));
}

// Every query that a cache could answer stale, as one text: the listings, the attributes and
// contents of the places the services change, whether the directories can be entered, and the
// current directory then.
std::string Queries() {
  std::string out;
  for (const std::string& s : Listing()) out += s + " ";
  out += "| ";
  for (const std::string& s : TwoPassListing()) out += s + " ";
  out += "| SUB ";
  for (const Found& f : FindAll("C:\\D\\SUB\\*.*", 0x37, 0, false))
    out += f.long_name + ":" + std::to_string(f.attr) + " ";
  for (const char* path : {"C:\\D\\A.TXT", "C:\\D\\NEW.TXT", "C:\\D\\RENAMED.TXT", "C:\\D\\SUB",
                           "C:\\D\\EMPTY", "C:\\D\\NEW", "C:\\D\\MADE.TXT"})
    out += std::string("| ") + path + " " + AttributesOf(path) + " ";
  for (const char* path :
       {"C:\\D\\A.TXT", "C:\\D\\SUB\\X.TXT", "C:\\D\\MOVED\\X.TXT", "C:\\D\\MADE.TXT"}) {
    int error = 0;
    std::string text = ReadThroughDos(path, &error);
    out += std::string("| ") + path + " " + (error ? "error " + std::to_string(error) : text) + " ";
  }
  for (const char* path : {"C:\\D\\NEW", "C:\\D\\EMPTY", "C:\\D\\MOVED", "C:\\D\\SUB"}) {
    machine::Regs cd = Dos(0x3B00, path);
    out += std::string("| cd ") + path + " " + std::to_string(Error(cd)) + " ";
    if (!cd.carry) {
      Dos(0x4700);  // DL 0: the current drive, into DS:SI
      out += Get(kIn) + " ";
      Dos(0x3B00, "C:\\D");
    }
  }
  return out;
}

// The two passes of a listing (its second pass takes what the first one read while valid).
struct Pass {
  const char* pattern;
  uint8_t allowed, required;
  bool lfn;
};
const std::pair<Pass, Pass> kPassPairs[] = {
    {{"C:\\D\\*.*", 0x37, 0x10, false}, {"C:\\D\\*.*", 0x27, 0, false}},  // dirs, then files
    {{"C:\\D\\*", 0x37, 0, true}, {"C:\\D\\*", 0x37, 0x10, true}},        // a pattern, then dirs
};

std::string PassText(const Pass& pass) {
  std::vector<std::string> seen;
  for (const Found& f : FindAll(pass.pattern, pass.allowed, pass.required, pass.lfn))
    seen.push_back(f.long_name + ":" + std::to_string(f.attr) + ":" + std::to_string(f.size));
  std::sort(seen.begin(), seen.end());
  std::string out;
  for (const std::string& s : seen) out += s + " ";
  return out;
}

// What a handle opened on d/a.txt before the service reads now: the file its name leads to,
// or the one it was opened on where the name went.
std::string ReaderExpects(const fs::path& root) {
  for (const char* name : {"a.txt", "renamed.txt"})
    if (fs::exists(root / "d" / name)) return ReadFile(root / "d" / name);
  return "aaaa";
}

// Each service, alone, with everything cached before it and the virtual clock standing still:
// the next queries show what a machine with nothing cached shows of the tree it left, and a
// handle that read the file before reads what is in it now (its looks cached too). The same
// between the two passes of a listing: the second shows what the service did.
TEST(DiskFreshness, EveryServiceIsSeenByTheNextQueryAtOnce) {
  struct ServiceCase {
    const char* what;
    std::function<void()> set_up;  // before the caches are warmed
    std::function<void()> service;
  };
  static uint16_t handle = 0;
  auto seek = [](uint16_t offset) {
    machine::Regs r;
    r.ax = 0x4200;
    r.bx = handle;
    r.dx = offset;
    machine::Int21(r);
  };
  const std::vector<ServiceCase> cases = {
      {"make directory", {}, [] { EXPECT_EQ(Error(Dos(0x3900, "C:\\D\\NEW")), 0); }},
      {"remove directory", {}, [] { EXPECT_EQ(Error(Dos(0x3A00, "C:\\D\\EMPTY")), 0); }},
      {"create", {}, [] { EXPECT_FALSE(Dos(0x3C00, "C:\\D\\NEW.TXT").carry); }},
      {"create over a file", {}, [] { EXPECT_FALSE(Dos(0x3C00, "C:\\D\\A.TXT").carry); }},
      {"write", [] { handle = Open("C:\\D\\A.TXT", 2); },
       [] { EXPECT_EQ(WriteThrough(handle, "written!").ax, 8); }},
      {"truncate",
       [&] {
         handle = Open("C:\\D\\A.TXT", 2);
         seek(2);
       },
       [] { EXPECT_EQ(Error(OnHandle(0x4000, handle, 0)), 0); }},
      {"rename a file",
       {},
       [] { EXPECT_EQ(Error(Dos(0x5600, "C:\\D\\A.TXT", 0, 0, "C:\\D\\RENAMED.TXT")), 0); }},
      {"rename a directory",
       {},
       [] { EXPECT_EQ(Error(Dos(0x5600, "C:\\D\\SUB", 0, 0, "C:\\D\\MOVED")), 0); }},
      {"delete", {}, [] { EXPECT_EQ(Error(Dos(0x4100, "C:\\D\\A.TXT")), 0); }},
      {"set attributes", {}, [] { EXPECT_EQ(Error(Dos(0x4301, "C:\\D\\A.TXT", 0x01)), 0); }},
      {"set attributes of a directory",
       {},
       [] { EXPECT_EQ(Error(Dos(0x4301, "C:\\D\\SUB", 0x01)), 0); }},
      // Nothing goes stale: the writes before it said so, and their bytes are in the file.
      {"close",
       [] {
         handle = Open("C:\\D\\A.TXT", 2);
         WriteThrough(handle, "closed");
       },
       [] { EXPECT_EQ(Error(OnHandle(0x3E00, handle)), 0); }},
      {"run a program", {}, [] { EXPECT_FALSE(Exec("C:\\BIN\\MAKE.SH").carry); }},
  };
  for (const ServiceCase& c : cases) {
    std::string root = Tree();
    std::string seen, reader_read;
    OnDisk(
        root, true,
        [&] {
          ASSERT_TRUE(EnterSettledD());
          if (c.set_up) c.set_up();
          uint16_t reader = Open("C:\\D\\A.TXT", 0);
          for (int round = 0; round < 2; ++round) {
            Queries();
            ReadFromStart(reader);
          }
          int64_t clock = scripted::VirtualMicros();
          c.service();
          seen = Queries();
          reader_read = ReadFromStart(reader);
          EXPECT_EQ(scripted::VirtualMicros(), clock) << c.what << ": nothing expired on its own";
        },
        [](scripted::Config& config) { config.file_stat_interval_micros = 1000; });
    std::string expected;
    OnDisk(root, true, [&] {
      ASSERT_EQ(Error(Dos(0x3B00, "C:\\D")), 0);
      expected = Queries();
    });
    EXPECT_EQ(seen, expected) << c.what;
    EXPECT_EQ(reader_read, ReaderExpects(root)) << c.what;
    for (const auto& [first, second] : kPassPairs) {
      std::string fresh_root = Tree(), second_seen, second_expected;
      OnDisk(fresh_root, true, [&] {
        ASSERT_TRUE(EnterSettledD());
        if (c.set_up) c.set_up();
        Queries();
        PassText(first);
        c.service();
        second_seen = PassText(second);
      });
      OnDisk(fresh_root, true, [&] { second_expected = PassText(second); });
      EXPECT_EQ(second_seen, second_expected) << c.what << ", between " << first.pattern << " "
                                              << int(first.allowed) << " and the next pass";
      std::error_code gone;
      fs::permissions(fs::path(fresh_root) / "d" / "sub", fs::perms::owner_all,
                      fs::perm_options::add, gone);
    }
    std::error_code gone;  // for the tree's removal
    fs::permissions(fs::path(root) / "d" / "sub", fs::perms::owner_all, fs::perm_options::add,
                    gone);
  }
}

// A change the machine makes acts on the disk as it is, not as it was cached: another program
// has just moved C:\D\SUB away and made a new one (the virtual clock standing still, so every
// cache is valid), and each service on a path through C:\D\SUB changes the new directory.
TEST(DiskFreshness, EveryServiceActsOnTheDiskAsItIsNow) {
  struct ActCase {
    const char* what;
    std::function<void()> service;
    const char* sub_after;  // the new directory's entries then (a "/" after a directory)
  };
  const std::vector<ActCase> cases = {
      {"create",
       [] {
         machine::Regs made = Dos(0x3C00, "C:\\D\\SUB\\NEW.TXT");
         ASSERT_FALSE(made.carry);
         OnHandle(0x3E00, made.ax);
       },
       "NEW.TXT x.txt"},
      {"make directory", [] { EXPECT_EQ(Error(Dos(0x3900, "C:\\D\\SUB\\NEW")), 0); }, "NEW/ x.txt"},
      {"delete", [] { EXPECT_EQ(Error(Dos(0x4100, "C:\\D\\SUB\\X.TXT")), 0); }, ""},
      {"rename",
       [] { EXPECT_EQ(Error(Dos(0x5600, "C:\\D\\SUB\\X.TXT", 0, 0, "C:\\D\\SUB\\Y.TXT")), 0); },
       "Y.TXT"},
  };
  auto entries = [](const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
      names.push_back(e.path().filename().string() + (e.is_directory() ? "/" : ""));
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
  };
  for (const ActCase& c : cases) {
    std::string root = Tree();
    fs::path d = fs::path(root) / "d";
    OnDisk(root, true, [&] {
      ASSERT_TRUE(EnterSettledD());
      for (int round = 0; round < 2; ++round) Queries();
      fs::rename(d / "sub", d / "moved");
      WriteFile(d / "sub" / "x.txt", "y");
      c.service();
    });
    EXPECT_EQ(entries(d / "sub"), c.sub_after) << c.what;
    EXPECT_EQ(entries(d / "moved"), "x.txt") << c.what;
  }
}

// Rewrites of the same size, each in the same tick of the file system's clock as the one
// before (so the file's size and stamps stay as they were): every other handle reads each one.
TEST(DiskFreshness, EveryRewriteIsReadByTheOtherHandlesAtOnce) {
  std::string root = Tree();
  OnDisk(
      root, true,
      [&] {
        uint16_t writer = Open("C:\\D\\A.TXT", 2);
        uint16_t reader = Open("C:\\D\\A.TXT", 0);
        for (int i = 0; i < 20; ++i) {
          std::string text = std::to_string(1000 + i);
          OnHandle(0x4200, writer, 0, 0);
          ASSERT_EQ(WriteThrough(writer, text).ax, 4);
          EXPECT_EQ(ReadFromStart(reader), text);
        }
      },
      [](scripted::Config& config) { config.file_stat_interval_micros = 1000; });
}

// Descriptors the machine's own change made useless are not held past the service: of a
// directory it removed, of one it renamed, of one another program moved away from a name the
// machine then made a directory of, of the directory a link it removed led to.
TEST(DiskFreshness, DescriptorsAChangeMadeUselessAreNotHeld) {
  struct UselessCase {
    const char* what;
    const char* held;  // listed first, so that it is held
    std::function<void(const fs::path& d)> before;
    std::function<void()> service;
    const char* useless;  // what a descriptor left held would lead to
  };
  const std::vector<UselessCase> cases = {
      {"removed",
       "C:\\D\\EMPTY",
       {},
       [] { EXPECT_EQ(Error(Dos(0x3A00, "C:\\D\\EMPTY")), 0); },
       "empty (deleted)"},
      {"renamed",
       "C:\\D\\SUB",
       {},
       [] { EXPECT_EQ(Error(Dos(0x5600, "C:\\D\\SUB", 0, 0, "C:\\D\\MOVED")), 0); },
       "MOVED"},
      {"made where one was moved away", "C:\\D\\OLD",
       [](const fs::path& d) { fs::rename(d / "OLD", d / "away"); },
       [] { EXPECT_EQ(Error(Dos(0x3900, "C:\\D\\OLD")), 0); }, "away"},
      {"link removed",
       "C:\\D\\LINK",
       {},
       [] { EXPECT_EQ(Error(Dos(0x3A00, "C:\\D\\LINK")), 0); },
       "../target"},
  };
  for (const UselessCase& c : cases) {
    std::string root = Tree();
    fs::create_directory(fs::path(root) / "d" / "OLD");  // as the machine names what it makes
    fs::create_directory(fs::path(root) / "target");
    fs::create_directory_symlink(fs::path(root) / "target", fs::path(root) / "d" / "LINK");
    auto held = [&] {
      int count = 0;
      for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        fs::path to = fs::read_symlink(e.path(), error);
        if (!error && to == (fs::path(root) / "d" / c.useless).lexically_normal()) ++count;
      }
      return count;
    };
    OnDisk(root, true, [&] {
      ASSERT_EQ(FindAll(std::string(c.held) + "\\*.*", 0x37, 0, false).empty(), false);
      if (c.before) c.before(fs::path(root) / "d");
      c.service();
      Dos(0x1900);  // the service may use what it held to its end, not past it
      EXPECT_EQ(held(), 0) << c.what;
    });
  }
}

// The same for what a walk had read ahead: the directories below C:\D, read while the walk
// went on, are not held once the machine removed one of them.
TEST(DiskFreshness, ReadingsAheadAChangeMadeUselessAreNotHeld) {
  std::string root = Tree();
  fs::path empty = fs::path(root) / "d" / "empty";
  auto held = [&] {
    int count = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      std::string to = fs::read_symlink(e.path(), error).string();
      if (!error && to.rfind(empty.string(), 0) == 0) ++count;
    }
    return count;
  };
  OnDisk(root, true, [&] {
    // A walk (listings of the directories earlier ones named), which then lists C:\D again:
    // what lies below C:\D is read ahead.
    for (const char* dir : {"C:", "C:\\BIN", "C:\\D", "C:\\D\\SUB", "C:\\D"})
      FindAll(std::string(dir) + "\\*", 0x37, 0, true);
    usleep(20'000);  // time for the reading threads to read what lies below
    ASSERT_EQ(Error(Dos(0x3A00, "C:\\D\\EMPTY")), 0);
    Dos(0x1900);
    EXPECT_EQ(held(), 0);
  });
}

// A new run takes nothing that the last one cached, though the virtual clock of each starts at
// the same time: the same DOS path leads into each run's own tree.
TEST(DiskFreshness, ANewRunTakesNothingTheLastOneCached) {
  std::string first = Tree(), second = scripted::TempDir("fresh");
  WriteFile(fs::path(second) / "d" / "Sub" / "x.txt", "second");
  OnDisk(first, true, [] { EXPECT_EQ(ReadThroughDos("C:\\D\\SUB\\X.TXT"), "x"); });
  OnDisk(second, true, [] {
    machine::ActiveHost().Sleep(10'000);
    EXPECT_EQ(ReadThroughDos("C:\\D\\SUB\\X.TXT"), "second");
    EXPECT_EQ(Error(Dos(0x3B00, "C:\\D\\SUB")), 0);
    Dos(0x4700);
    EXPECT_EQ(Get(kIn), "D\\SUB");
  });
  // The same long name in two trees, with the alias of each: the second lists another first.
  std::string third = scripted::TempDir("fresh"), fourth = scripted::TempDir("fresh");
  fs::create_directories(fs::path(third) / "d" / "Long Directory Two");
  fs::create_directories(fs::path(fourth) / "d" / "Long Directory One");
  OnDisk(third, true, [] {
    EXPECT_EQ(Error(Dos(0x3B00, "C:\\D\\LONGDI~1")), 0);
    Dos(0x4700);
    EXPECT_EQ(Get(kIn), "D\\LONGDI~1");
  });
  OnDisk(fourth, true, [&] {
    FindAll("C:\\D\\*.*", 0x37, 0, false);
    fs::create_directory(fs::path(fourth) / "d" / "Long Directory Two");
    PassValidityPeriod();
    EXPECT_EQ(Error(Dos(0x713B, "C:\\D\\Long Directory Two")), 0);
    Dos(0x4700);
    EXPECT_EQ(Get(kIn), "D\\LONGDI~2");
  });
}

// A search whose directory another program took away ends once the validity period has
// passed; what it gave before stays given.
TEST(DiskFreshness, ASearchWhoseDirectoryWentEndsOnceTheValidityPeriodHasPassed) {
  std::string root = Tree();
  OnDisk(root, true, [&] {
    machine::Regs d;
    d.ax = 0x1A00;
    d.ds = kSeg;
    d.dx = kDta;
    machine::Int21(d);
    ASSERT_FALSE(Dos(0x4E00, "C:\\D\\SUB\\*.*", 0x37).carry);  // "."
    fs::rename(fs::path(root) / "d" / "sub", fs::path(root) / "d" / "moved");
    machine::ActiveHost().Sleep(50'000);
    machine::Regs next;
    next.ax = 0x4F00;
    machine::Int21(next);
    EXPECT_TRUE(next.carry);
    EXPECT_EQ(next.ax, 18);
  });
}

// Another program's changes, made on the tree itself while every cache is warm, are seen once
// the validity period (50 ms) has passed on the virtual clock, by every query and by a handle
// whose looks are cached; before that the machine may show either state.
TEST(DiskFreshness, OtherProgramsChangesAreSeenOnceTheValidityPeriodHasPassed) {
  struct ChangeCase {
    const char* what;
    std::function<void(const fs::path& d)> change;
  };
  const std::vector<ChangeCase> cases = {
      {"file added", [](const fs::path& d) { WriteFile(d / "made.txt", "theirs"); }},
      {"file removed", [](const fs::path& d) { fs::remove(d / "b.txt"); }},
      {"file renamed", [](const fs::path& d) { fs::rename(d / "b.txt", d / "renamed.txt"); }},
      {"file rewritten, same size", [](const fs::path& d) { WriteFile(d / "a.txt", "zzzz"); }},
      {"file grown", [](const fs::path& d) { WriteFile(d / "a.txt", "aaaaaaaa"); }},
      {"made read-only",
       [](const fs::path& d) {
         fs::permissions(d / "a.txt",
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       }},
      {"directory added", [](const fs::path& d) { fs::create_directory(d / "new"); }},
      {"directory removed", [](const fs::path& d) { fs::remove(d / "empty"); }},
      {"directory renamed", [](const fs::path& d) { fs::rename(d / "sub", d / "moved"); }},
      {"directory replaced",
       [](const fs::path& d) {
         fs::rename(d / "sub", d / "moved");
         WriteFile(d / "sub" / "x.txt", "y");
       }},
  };
  for (const ChangeCase& c : cases) {
    std::string root = Tree();
    std::string seen, reader_read;
    OnDisk(
        root, true,
        [&] {
          ASSERT_TRUE(EnterSettledD());
          uint16_t reader = Open("C:\\D\\A.TXT", 0);
          for (int round = 0; round < 2; ++round) {
            Queries();
            ReadFromStart(reader);
          }
          c.change(fs::path(root) / "d");
          usleep(30'000);  // the change's own stamps older than their grain
          machine::ActiveHost().Sleep(50'000);
          seen = Queries();
          reader_read = ReadFromStart(reader);
        },
        [](scripted::Config& config) { config.file_stat_interval_micros = 1000; });
    std::string expected;
    OnDisk(root, true, [&] {
      ASSERT_EQ(Error(Dos(0x3B00, "C:\\D")), 0);
      expected = Queries();
    });
    EXPECT_EQ(seen, expected) << c.what;
    EXPECT_EQ(reader_read, ReadFile(fs::path(root) / "d" / "a.txt")) << c.what;
  }
}

// The two passes of a listing share one reading for at most 500 ms: a second pass later than
// that reads the directory again.
TEST(DiskFreshness, ASecondPassLongAfterTheFirstReadsAgain) {
  std::string root = Tree();
  OnDisk(root, true, [&] {
    std::vector<Found> first = FindAll("C:\\D\\*.*", 0x10, 0x10, false);
    ASSERT_EQ(first.size(), 4u);  // ".", "..", EMPTY, SUB
    WriteFile(fs::path(root) / "d" / "made.txt", "theirs");
    WriteFile(fs::path(root) / "d" / "a.txt", "aaaaaaaa");
    machine::ActiveHost().Sleep(500'000);
    std::vector<std::string> files;
    for (const Found& f : FindAll("C:\\D\\*.*", 0x07, 0, false))
      if (!(f.attr & 0x10)) files.push_back(f.long_name + ":" + std::to_string(f.size));
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"A.TXT:8", "B.TXT:2", "MADE.TXT:6"}));
  });
}

}  // namespace
