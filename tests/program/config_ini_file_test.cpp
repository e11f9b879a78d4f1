// The INI file on the scripted machine: every reading rule, the written file line for line,
// the round trip, and a failure at each step of the write leaving a whole file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/program.h"
#include "config/histories.h"
#include "config/ini_file.h"
#include "config/settings.h"
#include "machine/terminal/signals.h"
#include "support/child_ending.h"
#include "support/screen_machine.h"

namespace {

namespace fs = std::filesystem;
using test_support::ScreenMachine;

// Binary mode keeps each CR LF as it stands on disk, which the byte comparisons below need. A file
// that cannot be opened gives an empty string, so a missing file shows up as a failed comparison
// and not as an exception.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Reads content as C:\SIFTWISE.INI and runs check on what came in.
void ReadAs(const std::string& content, const std::function<void()>& check) {
  // A new machine for each call, so the INI file of one case is not there for the next. check runs
  // inside the run, straight after the read, because the results are in globals that the next read
  // replaces.
  ScreenMachine m;
  m.File("SIFTWISE.INI", content);
  scripted::Script none;
  m.Run(none, [&] {
    ReadIniFile(IniPath);
    check();
  });
}

// One row of the table: the text of a whole INI file and a test on the globals after it was read.
// holds takes no arguments and captures nothing, so it can be built before any file is read.
struct ReadCase {
  const char* what;
  std::string content;
  std::function<bool()> holds;
};

// Most rules are tried on SortType, whose default is 0: a case that expects 0 says the line was
// passed over or its value refused, one that expects 3 says it was taken. "SortType = 3" gives 0
// since the blank before "=" spoils the key.
TEST(IniFile, ReadingRules) {
  const std::string opt = "[Options]\r\n";
  // Some expected values are worked out from lengths. "ComputerName=" takes 13 of the 255
  // characters a line may have, which leaves 242 of the 300 n's. A mouse value is four hex digits
  // filled from the left: "7F" reads as 7F00, "0F20FF" loses its last two digits, and "0G20" comes
  // out as 0020.
  const ReadCase cases[] = {
      {"lower-case header", "[options]\r\nSortType=3\r\n", [] { return Settings.SortType == 3; }},
      {"upper-case header", "[OPTIONS]\r\nSortType=3\r\n", [] { return Settings.SortType == 3; }},
      {"header with a comment", "[Options] ;x\r\nSortType=3\r\n",
       [] { return Settings.SortType == 0; }},
      {"header after a blank", " [Options]\r\nSortType=3\r\n",
       [] { return Settings.SortType == 0; }},
      {"header as the last line", "SortType=3\r\n[Options]", [] { return Settings.SortType == 0; }},
      {"key in any case", opt + "sorttype=3\r\n", [] { return Settings.SortType == 3; }},
      {"blank before =", opt + "SortType = 3\r\n", [] { return Settings.SortType == 0; }},
      {"trailing blank in a number", opt + "SortType=3 \r\n",
       [] { return Settings.SortType == 0; }},
      {"hex number", opt + "SortType=$04\r\n", [] { return Settings.SortType == 4; }},
      {"byte out of range", opt + "SortType=300\r\n", [] { return Settings.SortType == 0; }},
      {"last value wins", opt + "SortType=1\r\nSortType=2\r\n",
       [] { return Settings.SortType == 2; }},
      {"SortAscending=10", opt + "SortAscending=10\r\n", [] { return Settings.SortAscending; }},
      {"SortAscending=yes", opt + "SortAscending=yes\r\n", [] { return !Settings.SortAscending; }},
      {"mouse lower case", opt + "MouseSolidPic=0f20\r\n",
       [] { return Settings.MouseSolidPic == 0x0F20; }},
      {"mouse long value", opt + "MouseSolidMask=0F20FF\r\n",
       [] { return Settings.MouseSolidMask == 0x0F20; }},
      {"mouse non-hex digit", opt + "MouseInvisPic=0G20\r\n",
       [] { return Settings.MouseInvisPic == 0x0020; }},
      {"mouse short value", opt + "MouseInvisMask=7F\r\n",
       [] { return Settings.MouseInvisMask == 0x7F00; }},
      {"comment cuts a value", opt + "ComputerName=Office;PC\r\n",
       [] { return Settings.ComputerName == "Office"; }},
      {"blanks of a text stay", opt + "ComputerName= My PC \r\n",
       [] { return Settings.ComputerName == " My PC "; }},
      {"negative SureSize", opt + "SureSize=-5\r\n", [] { return Settings.SureSize == -5; }},
      {"ShowSysHid sets the masks", opt + "ShowSysHid=2\r\n",
       [] { return Settings.ShowSysHid && FileSearchAttr == 0x27 && DirSearchAttr == 0x17; }},
      {"a [ line ends the section", opt + "[x\r\nSortType=3\r\n",
       [] { return Settings.SortType == 0; }},
      {"empty and comment lines do not", opt + "\r\n;SortType=1\r\nSortType=3\r\n",
       [] { return Settings.SortType == 3; }},
      {"first of two sections", opt + "SortType=1\r\n" + opt + "SortType=2\r\n",
       [] { return Settings.SortType == 1; }},
      {"last line of Options is used", opt + "SortType=3", [] { return Settings.SortType == 3; }},
      {"LF line ends", "[Options]\nSortType=3\nSureSize=9\n",
       [] { return Settings.SortType == 3 && Settings.SureSize == 9; }},
      {"CR line ends", "[Options]\rSortType=3\rSureSize=9\r",
       [] { return Settings.SortType == 3 && Settings.SureSize == 9; }},
      {"a line is cut at 255", opt + "ComputerName=" + std::string(300, 'n') + "\r\n",
       [] { return Settings.ComputerName == std::string(255 - 13, 'n'); }},
      {"colour rows in file order",
       "[FileColours]\r\nTXT=14\r\ntxt=2\r\n=4\r\nLONGEXTENSIONNAME1=1",
       [] {
         // Four rows from four lines: TXT and txt are not merged, an empty extension is a row of
         // its own, and the last line counts though no line end follows it. LONGEXTENSIONNAME1 is
         // cut to its first 15 characters.
         return FileColourCount == 4 && FileColourTable[0].Ext == "TXT" &&
                FileColourTable[0].Colour == 14 && FileColourTable[1].Ext == "txt" &&
                FileColourTable[2].Ext.empty() && FileColourTable[2].Colour == 4 &&
                FileColourTable[3].Ext == "LONGEXTENSIONNA";
       }},
      {"the file's last line is an association too", "[Extensions]\r\nTXT=C:\\ED.EXE\r\nBAT=X",
       [] {
         // BAT=X ends the file without a line end and must still become the second row.
         return ExtensionCount == 2 && ExtensionTable[0].Ext == "TXT" &&
                ExtensionTable[0].Program == "C:\\ED.EXE" && ExtensionTable[1].Ext == "BAT" &&
                ExtensionTable[1].Program == "X";
       }},
      {"Wild=abc sets entry 0", "[FileSpecHistory]\r\nWild=abc\r\n\r\n",
       [] { return WildcardHistory[0] == "abc"; }},
      {"GrepA12=x sets entry 2", "[GrepHistory]\r\nGrepA12=x\r\ngreph3=y\r\n\r\n",
       [] { return GrepAsciiHistory[2] == "x" && GrepHexHistory[3] == "y"; }},
      {"a grep text is cut at ;", "[GrepHistory]\r\nGrepA9=a;b\r\n\r\n",
       [] { return GrepAsciiHistory[9] == "a"; }},
      {"history entries are cut to 79",
       "[ExportHistory]\r\nExpt1=" + std::string(90, 'e') + "\r\n\r\n",
       [] { return ExportFileHistory[1] == std::string(79, 'e'); }},
      {"the file's last line is a history entry too", "[SizeHistory]\r\nSize0=a\r\nSize1=b",
       [] { return SizeRangeHistory[0] == "a" && SizeRangeHistory[1] == "b"; }},
      {"the same without its line end", "[GrepHistory]\r\nGrepH4=1F\nGrepA2=x",
       [] { return GrepHexHistory[4] == "1F" && GrepAsciiHistory[2] == "x"; }},
      {"prefixes belong to their section", "[TimeHistory]\r\nWild1=a\r\nTime1=b\r\n\r\n",
       [] { return WildcardHistory[1].empty() && TimeRangeHistory[1] == "b"; }},
  };
  // ReadAs calls the check before it returns, so capturing c by reference is sound. EXPECT rather
  // than ASSERT lets the remaining cases run after one fails, and what tells which it was.
  for (const ReadCase& c : cases) ReadAs(c.content, [&] { EXPECT_TRUE(c.holds()) << c.what; });
}

// Both tables get 51 rows, E0 to E50, one more than they hold. Row 49 must be E49, so the rows
// kept are the first fifty and E50 is dropped without overwriting one of them.
TEST(IniFile, TablesStopAtFiftyRows) {
  std::string colours = "[FileColours]\r\n", exts = "[Extensions]\r\n";
  for (int i = 0; i < 51; ++i) {
    // The remainder keeps the colours within 0 to 15 while the row number runs on to 50.
    colours += "E" + std::to_string(i) + "=" + std::to_string(i % 16) + "\r\n";
    exts += "E" + std::to_string(i) + "=P" + std::to_string(i) + "\r\n";
  }
  // [Options] comes after both overfull tables on purpose: SortType=2 arrives only if the surplus
  // rows do not stop the reading of the rest.
  ReadAs(colours + exts + "[Options]\r\nSortType=2\r\n", [] {
    EXPECT_EQ(FileColourCount, 50);
    EXPECT_EQ(FileColourTable[49].Ext, "E49");
    EXPECT_EQ(ExtensionCount, 50);
    EXPECT_EQ(ExtensionTable[49].Program, "P49");
    EXPECT_EQ(Settings.SortType, 2);
  });
}

// The start of the file that default settings give, byte for byte: mouse words as four hex digits,
// the other numbers in decimal, flags as 0 or 1, and a blank line between sections. It stops at
// the [GrepHistory] header, and DefaultFile adds the numbered keys.
const char kDefaultFile[] =
    ";Siftwise INI File\r\n"
    ";Certain parts of this file shouldn't be modified by hand\r\n"
    "\r\n"
    "[Options]\r\n"
    "ComputerName=\r\n"
    "MouseSolidPic=0000\r\n"
    "MouseSolidMask=0000\r\n"
    "MouseInvisPic=0000\r\n"
    "MouseInvisMask=0000\r\n"
    "SortType=0\r\n"
    "SortAscending=0\r\n"
    "SureSize=0\r\n"
    "ShowSysHid=0\r\n"
    "\r\n"
    "[FileColours]\r\n"
    "\r\n"
    "[Extensions]\r\n"
    "\r\n"
    "[GrepHistory]\r\n";

// Completes kDefaultFile with the six histories of ten empty entries each. The order is part of
// what is tested, so a section added to the writer has to be added here at the same place.
std::string DefaultFile() {
  std::string s = kDefaultFile;
  auto keys = [&](const char* prefix) {
    for (int i = 0; i < 10; ++i) s += std::string(prefix) + std::to_string(i) + "=\r\n";
  };
  // Both grep histories share the section whose header ends kDefaultFile, so no header or blank
  // line comes between GrepA9 and GrepH0.
  keys("GrepA");
  keys("GrepH");
  const char* rest[][2] = {{"FileSpecHistory", "Wild"},
                           {"ExportHistory", "Expt"},
                           {"SizeHistory", "Size"},
                           {"TimeHistory", "Time"}};
  for (auto& r : rest) {
    // The blank line goes before each header, not after the section, so the last section needs the
    // extra line end added at the return. The file thus ends in an empty line.
    s += std::string("\r\n[") + r[0] + "]\r\n";
    keys(r[1]);
  }
  return s + "\r\n";
}

TEST(IniFile, NoFileGivesDefaultsAndTheWriteCreatesIt) {
  ScreenMachine m;
  scripted::Script none;
  m.Run(none, [] {
    // Values that differ from the defaults are put in first. The checks below then show that
    // ReadIniFile itself resets settings and histories when there is no file to read.
    Settings.SortType = 5;
    WildcardHistory[3] = "stale";
    ReadIniFile(IniPath);
    EXPECT_EQ(Settings.SortType, 0);
    EXPECT_FALSE(Settings.SortAscending);
    EXPECT_EQ(Settings.SureSize, 0);
    // With ShowSysHid off the masks are 0x25 and 0x15. They differ from the 0x27 and 0x17 of the
    // ShowSysHid case above by bit 0x02, the hidden attribute of DOS.
    EXPECT_EQ(FileSearchAttr, 0x25);
    EXPECT_EQ(DirSearchAttr, 0x15);
    EXPECT_EQ(FileColourCount, 0);
    EXPECT_EQ(ExtensionCount, 0);
    EXPECT_EQ(WildcardHistory, History{});
    WriteIniFile();
  });
  EXPECT_EQ(Slurp(fs::path(m.root) / "SIFTWISE.INI"), DefaultFile());
  // SIFTWISE.IN2 is the temporary file of the write and must be gone after a good one too.
  EXPECT_FALSE(fs::exists(fs::path(m.root) / "SIFTWISE.IN2"));
}

// Data meant to strain the round trip: a negative number, words with leading zeros and with all
// bits set, extensions in both cases and an empty one, and a program path with a blank in it. It
// does not clear anything, so histories must be empty before the call.
void FillEverything() {
  Settings.ComputerName = "Office PC";
  Settings.MouseSolidPic = 0x0F20;
  Settings.MouseSolidMask = 0xFFFF;
  Settings.MouseInvisPic = 0x7700;
  Settings.MouseInvisMask = 0x7F00;
  Settings.SortType = 4;
  Settings.SortAscending = true;
  Settings.SureSize = -1234567;
  Settings.ShowSysHid = true;
  FileColourCount = 3;
  FileColourTable[0] = {"TXT", 14};
  FileColourTable[1] = {"exe", 31};
  FileColourTable[2] = {"", 255};
  ExtensionCount = 2;
  ExtensionTable[0] = {"TXT", "C:\\TOOLS\\EDIT.COM"};
  ExtensionTable[1] = {"doc", "D:\\Word Processor\\winword.exe"};
  // A third of the entries is skipped, at places that shift with the kind: kind 1 leaves 2, 5 and
  // 8 empty, kind 2 leaves 1, 4 and 7, kind 3 leaves 0, 3, 6 and 9. An entry read back into the
  // wrong slot or the wrong history therefore shows.
  for (int kind = 1; kind <= 6; ++kind)
    for (int i = 0; i < 10; ++i)
      if ((i + kind) % 3)
        (*HistoryOfKind(kind))[i] = "k" + std::to_string(kind) + " text " + std::to_string(i);
  // 79 characters is the longest entry the reader keeps, so this one must come back uncut. It is
  // set after the loop so that the loop cannot replace it.
  WildcardHistory[9] = std::string(79, 'w');
}

// Copies of the global settings, tables and histories, so that the state before a write can still
// be compared once the globals have been reset and read again.
struct Snapshot {
  SettingsRecord settings;
  std::vector<std::pair<std::string, int>> colours;
  std::vector<std::pair<std::string, std::string>> exts;
  std::vector<History> histories;
  // The settings are compared field by field through std::tie. A field added to SettingsRecord has
  // to be added to this list as well, or a difference in it goes unnoticed.
  bool operator==(const Snapshot& o) const {
    auto s = [](const SettingsRecord& r) {
      return std::tie(r.ComputerName, r.MouseSolidPic, r.MouseSolidMask, r.MouseInvisPic,
                      r.MouseInvisMask, r.SortType, r.SortAscending, r.SureSize, r.ShowSysHid);
    };
    return s(settings) == s(o.settings) && colours == o.colours && exts == o.exts &&
           histories == o.histories;
  }
};

// Table rows are taken up to the current counts, so leftovers beyond a count do not matter. The
// histories go in by kind, kind 1 at index 0.
Snapshot Take() {
  Snapshot s;
  s.settings = Settings;
  for (int i = 0; i < FileColourCount; ++i)
    s.colours.push_back({FileColourTable[i].Ext, FileColourTable[i].Colour});
  for (int i = 0; i < ExtensionCount; ++i)
    s.exts.push_back({ExtensionTable[i].Ext, ExtensionTable[i].Program});
  for (int kind = 1; kind <= 6; ++kind) s.histories.push_back(*HistoryOfKind(kind));
  return s;
}

TEST(IniFile, RoundTripGivesTheSameDataAndTheSameBytes) {
  ScreenMachine m;
  scripted::Script none;
  std::string first, second;
  m.Run(none, [&] {
    // No file exists yet, so this read sets the defaults and empties the histories, which
    // FillEverything relies on for the entries it skips.
    ReadIniFile(IniPath);
    FillEverything();
    Snapshot before = Take();
    WriteIniFile();
    first = Slurp(fs::path(m.root) / "SIFTWISE.INI");
    // Memory is wiped before the second read, so whatever equals the snapshot afterwards has come
    // from the file.
    ResetSettings();
    ResetHistories();
    ReadIniFile(IniPath);
    EXPECT_TRUE(Take() == before);
    // The search mask is not a key of the file. 0x27 shows that the read derives it again from
    // ShowSysHid.
    EXPECT_EQ(FileSearchAttr, 0x27);
    // Writing what was just read must give the same bytes, so repeated runs do not slowly change
    // the file.
    WriteIniFile();
    second = Slurp(fs::path(m.root) / "SIFTWISE.INI");
  });
  EXPECT_EQ(first, second);
  EXPECT_NE(first.find("\r\nMouseSolidPic=0F20\r\n"), std::string::npos);
  EXPECT_NE(first.find("\r\nSureSize=-1234567\r\n"), std::string::npos);
  EXPECT_NE(first.find("\r\n[Extensions]\r\nTXT=C:\\TOOLS\\EDIT.COM\r\n"), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 4), "\r\n\r\n");
}

TEST(IniFile, LineEndsInAValueAreCutSoTheFileKeepsItsShape) {
  ScreenMachine m;
  scripted::Script none;
  m.Run(none, [&] {
    ReadIniFile(IniPath);
    // Each entry has one line in the file, so a value may not carry a line end into it. This text
    // would bring a section header and a key along; what stands before its first line end, "ab",
    // is what has to come back.
    GrepAsciiHistory[9] = "ab\r\n[Options]\r\nSortType=6";
    WriteIniFile();
    ReadIniFile(IniPath);
    EXPECT_EQ(GrepAsciiHistory[9], "ab");
    EXPECT_EQ(Settings.SortType, 0);
  });
}

// Every step of the write failed in turn: the old file stays whole or the new one is there
// whole, and the temporary file is gone.
TEST(IniFile, AFailureAtAnyStepLeavesAWholeFile) {
  const std::string old_file = "[Options]\r\nSortType=2\r\n";
  std::string new_file;
  {
    // A write without faults comes first, to learn how many lines the new file has. The block ends
    // this machine before the faulty runs begin.
    ScreenMachine m;
    m.File("SIFTWISE.INI", old_file);
    scripted::Script none;
    m.Run(none, [] {
      ReadIniFile(IniPath);
      Settings.SortType = 5;
      WriteIniFile();
    });
    new_file = Slurp(fs::path(m.root) / "SIFTWISE.INI");
  }
  // Each line is written by a call of its own, so the number of lines is the number of write calls
  // to fail. The default layout has 88 lines, which makes 4 + 2 * 88 = 180 faults.
  int lines = 0;
  for (char c : new_file) lines += c == '\n';
  // The fields are the function, which of its calls fails, and the error. The functions are DOS
  // file calls: 3C creates, 68 commits, 3E closes, 56 renames, and 40 below writes.
  std::vector<machine::FileFault> faults = {{0x3C, 1, 5}, {0x68, 1, 5}, {0x3E, 1, 5}, {0x56, 1, 5}};
  for (int n = 1; n <= lines; ++n) {
    faults.push_back({0x40, n, 5});
    // Error 0 is a write that falls short without an error code, as on a full disk; the last check
    // in the loop expects it to be told as no space left.
    faults.push_back({0x40, n, 0});
  }
  for (const machine::FileFault& f : faults) {
    ScreenMachine m;
    m.File("SIFTWISE.INI", old_file);
    m.config.file_faults = {f};
    scripted::Script none;
    m.Run(none, [] {
      ResetSettings();  // the write is the run's only file work: the fault hits its calls
      ResetHistories();
      Settings.SortType = 5;
      WriteIniFile();
    });
    std::string what = "function " + std::to_string(f.function) + " call " +
                       std::to_string(f.occurrence) + " error " + std::to_string(f.error);
    // The old content is expected after every one of these faults, the failed rename included, so
    // nothing may touch SIFTWISE.INI before the new file is complete.
    EXPECT_EQ(Slurp(fs::path(m.root) / "SIFTWISE.INI"), old_file) << what;
    EXPECT_FALSE(fs::exists(fs::path(m.root) / "SIFTWISE.IN2")) << what;
    // The user hears of it once, with the file's Linux path.
    std::vector<std::string> told = scripted::FilesNotSaved();
    ASSERT_EQ(told.size(), 1u) << what;
    std::string ini = (fs::path(m.root) / "SIFTWISE.INI").string();
    // The two extra characters are the ": " between path and reason. The reason itself is compared
    // only for the short write, where its text is known here.
    EXPECT_EQ(told[0].substr(0, ini.size() + 2), ini + ": ") << what;
    if (f.function == 0x40 && f.error == 0) {
      EXPECT_EQ(told[0], ini + ": No space left on device") << what;
    }
  }
}

// A run that ends while the settings are written (the break as the write begins; the file size
// limit reached, whose signal ends the program through the terminal's handlers) leaves the
// old file whole and nothing beside it, and the user hears why. Each run is a child process of
// its own, since the limit and the handlers are the whole process's.
TEST(IniFile, ARunEndedWhileTheSettingsAreWrittenLeavesThemWholeAndSaysSo) {
  struct Case {
    const char* what;
    bool size_limit;
    const char* reason;
  };
  const Case cases[] = {
      {"a break as the write begins", false, "Interrupted system call"},
      {"the file size limit", true, "File too large"},
  };
  const std::string old_file = "[Options]\r\nSortType=2\r\n";
  for (const Case& c : cases) {
    ScreenMachine m;
    m.File("SIFTWISE.INI", old_file);
    // The child's memory is lost to the parent, so the messages come back through this pipe and
    // the result of the run as the exit code.
    int marks[2];
    ASSERT_EQ(pipe(marks), 0);
    pid_t child = fork();
    if (child == 0) {
      close(marks[0]);
      if (c.size_limit) {
        // Reaching the file size limit raises SIGXFSZ, which by default kills the process at once.
        // With the handlers in place the program can tidy up and report before it ends.
        machine::terminal::signals::Install();
        rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        // The old file has 23 bytes, so the write passes the limit within its first lines. Just
        // the soft limit is lowered, and in the child alone; pipes are not subject to it, so the
        // messages still get through.
        limit.rlim_cur = old_file.size();  // the new file is longer
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      scripted::Script none;
      int code = m.Run(none, [&] {
        ReadIniFile(IniPath);
        Settings.SortType = 5;
        // The break is fed after the read and just before the write, so that the write is what it
        // interrupts.
        if (!c.size_limit) machine::FeedBreak();
        WriteIniFile();
      });
      for (const std::string& told : scripted::FilesNotSaved()) {
        ssize_t ignored = write(marks[1], (told + "\n").data(), told.size() + 1);
        (void)ignored;
      }
      // _exit keeps the child from going on with the parent's loop and from running destructors
      // for things the parent still uses.
      _exit(code);
    }
    // The parent's copy of the write end must be closed, or reading the pipe would not come to an
    // end when the child is gone.
    close(marks[1]);
    test_support::Ending ending =
        test_support::AwaitChild(child, marks[0], std::chrono::seconds(10));
    fs::path ini = fs::path(m.root) / "SIFTWISE.INI";
    EXPECT_TRUE(ending.exited) << c.what;
    EXPECT_EQ(ending.code, machine::kBreakExitCode) << c.what;
    // Comparing the whole text also shows that the user is told once and not again as the program
    // ends.
    EXPECT_EQ(ending.marks, ini.string() + ": " + c.reason + "\n") << c.what;
    EXPECT_EQ(Slurp(ini), old_file) << c.what;
    EXPECT_FALSE(fs::exists(fs::path(m.root) / "SIFTWISE.IN2")) << c.what;
  }
}

// Where the INI file is a directory, nothing is written and the reason is the directory; a
// settings file kept as a link elsewhere is written there, the link stays, and the mode the
// user gave the file stays too.
TEST(IniFile, WhatTheWriteDoesToTheUsersFile) {
  {
    ScreenMachine m;
    // A directory in the file's place can be neither read nor replaced; it must survive, with one
    // message and no temporary file beside it.
    fs::create_directories(fs::path(m.root) / "SIFTWISE.INI");
    scripted::Script none;
    m.Run(none, [] { WriteIniFile(); });
    EXPECT_TRUE(fs::is_directory(fs::path(m.root) / "SIFTWISE.INI"));
    EXPECT_FALSE(fs::exists(fs::path(m.root) / "SIFTWISE.IN2"));
    EXPECT_EQ(scripted::FilesNotSaved(),
              std::vector<std::string>{(fs::path(m.root) / "SIFTWISE.INI").string() +
                                       ": Is a directory"});
  }
  {
    ScreenMachine m;
    fs::path ini = fs::path(m.root) / "SIFTWISE.INI";
    m.File("SIFTWISE.INI", "[Options]\r\nSortType=2\r\n");
    // 0600 is narrower than what a newly created file commonly gets, so the check below fails if
    // the replacement does not take over the old file's mode.
    fs::permissions(ini, fs::perms(0600));
    scripted::Script none;
    m.Run(none, [] {
      ReadIniFile(IniPath);
      Settings.SortType = 3;
      WriteIniFile();
    });
    EXPECT_NE(Slurp(ini).find("\r\nSortType=3\r\n"), std::string::npos);
    EXPECT_EQ(fs::status(ini).permissions(), fs::perms(0600));
    EXPECT_TRUE(scripted::FilesNotSaved().empty());
  }
  {
    ScreenMachine m;
    // The target lies in a directory outside the machine's root, so the write has to follow the
    // link to reach it.
    fs::path dotfiles(scripted::TempDir("dotfiles")), ini = fs::path(m.root) / "SIFTWISE.INI";
    std::ofstream(dotfiles / "siftwise.ini", std::ios::binary) << "[Options]\r\nSortType=2\r\n";
    fs::permissions(dotfiles / "siftwise.ini", fs::perms(0640));
    fs::create_symlink(dotfiles / "siftwise.ini", ini);
    scripted::Script none;
    m.Run(none, [] {
      ReadIniFile(IniPath);
      EXPECT_EQ(Settings.SortType, 2);
      Settings.SortType = 4;
      WriteIniFile();
    });
    // Renaming the new file onto the link's own path would put a plain file there and leave the
    // target with its old content. Link and target are therefore both checked.
    EXPECT_TRUE(fs::is_symlink(ini));
    EXPECT_NE(Slurp(dotfiles / "siftwise.ini").find("\r\nSortType=4\r\n"), std::string::npos);
    EXPECT_EQ(fs::status(dotfiles / "siftwise.ini").permissions(), fs::perms(0640));
    EXPECT_FALSE(fs::exists(fs::path(m.root) / "SIFTWISE.IN2"));
    // One entry, the settings file itself: no temporary file may stay behind in the target's
    // directory either.
    EXPECT_EQ(std::distance(fs::directory_iterator(dotfiles), fs::directory_iterator()), 1);
    EXPECT_TRUE(scripted::FilesNotSaved().empty());
  }
}

// The whole program, twice: the sort order chosen in the first run is written at its end and
// is the order of the second run's settings; a run that gives up writes nothing.
TEST(IniFile, SettingsSurviveARestartAndARefusedRunWritesNothing) {
  scripted::Config config;
  // C: is the program's own directory, so the INI file can be prepared and read back here through
  // its Linux path.
  config.drives = {{'C', config.program_dir}};
  fs::path ini = fs::path(config.program_dir) / "SIFTWISE.INI";
  // There is no [Options] section, so the first run starts from the default order. The colour row
  // is there to show that the write at the end keeps what the run did not change.
  std::ofstream(ini, std::ios::binary) << "[FileColours]\r\nTXT=14\r\n";
  scripted::Script first;
  // 's' and then 'T' choose the order stored as SortType 5, and Esc ends the program, which is
  // when the settings are written.
  first.Key('s').Key('T').Key(0x1B);
  EXPECT_EQ(scripted::Run(config, first, ProgramEntry), 0);
  std::string written = Slurp(ini);
  EXPECT_NE(written.find("\r\nSortType=5\r\n"), std::string::npos);
  EXPECT_NE(written.find("\r\n[FileColours]\r\nTXT=14\r\n"), std::string::npos);

  scripted::Script second;
  // Esc alone changes nothing, so the file must have the same bytes after this run as before it.
  second.Key(0x1B);
  EXPECT_EQ(scripted::Run(config, second, ProgramEntry), 0);
  EXPECT_EQ(Settings.SortType, 5);
  EXPECT_EQ(Slurp(ini), written);

  scripted::Config refused = config;
  // Without expanded memory the program gives up with exit code 4. It needs no keys for that,
  // hence the empty script.
  refused.ems_kb = 0;
  scripted::Script none;
  EXPECT_EQ(scripted::Run(refused, none, ProgramEntry), 4);
  EXPECT_EQ(Slurp(ini), written);
}

// Apart from a few fixed settings the checks are bounds on the rows, not a list of them, so
// colours can be added to the sample without touching the test.
TEST(IniFile, TheSampleSettingsRead) {
  ScreenMachine m;
  m.DataFile("SIFTWISE.INI");
  scripted::Script none;
  m.Run(none, [] {
    ReadIniFile(IniPath);
    EXPECT_EQ(Settings.ComputerName, "This Computer");
    EXPECT_NE(Settings.MouseSolidMask, 0);  // a pointer that shows
    EXPECT_NE(Settings.MouseInvisMask, 0);
    EXPECT_EQ(Settings.SortType, 1);
    EXPECT_TRUE(Settings.SortAscending);
    EXPECT_GT(FileColourCount, 10);
    for (int i = 0; i < FileColourCount; ++i) {
      EXPECT_LE(FileColourTable[i].Ext.size(), 3u) << i;  // longer ones never match
      EXPECT_NE(FileColourTable[i].Colour, 0) << i;
    }
    EXPECT_EQ(ExtensionCount, 0);  // associations are examples in comments
  });
}

}  // namespace
