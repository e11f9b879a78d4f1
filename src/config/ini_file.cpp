// The INI file. Reading: each section is found by its own scan from the start of the file,
// then read line by line until a line that begins with "[", the file's last line included.
// Writing: the whole file goes to SIFTWISE.IN2, which is committed to the disk and only then
// renamed over SIFTWISE.INI in one step, so a failure at any point leaves the old file whole;
// a write given up that way is reported to the user at the end of the run, and so is one that
// a run ending midway (a signal, the file size limit reached) leaves behind.
#include "config/ini_file.h"

#include "config/histories.h"
#include "config/settings.h"
#include "machine/machine.h"
#include "platform/dos_file.h"
#include "platform/formatting.h"

std::string IniPath;

namespace {

constexpr char kTempName[] = "SIFTWISE.IN2";
constexpr char kIniName[] = "SIFTWISE.INI";
constexpr size_t kExtLimit = 15;
constexpr size_t kProgramLimit = 255;
constexpr int kMouseDigits = 4;

struct KeyValue {
  std::string key, value;
};

// Rules 2 and 3 of every line inside a section: the comment goes, the key ends at the first
// "=". False for a line without "=".
bool SplitLine(std::string line, KeyValue& kv) {
  size_t semicolon = line.find(';');
  if (semicolon != std::string::npos) line.erase(semicolon);
  size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  kv.key = line.substr(0, equals);
  kv.value = line.substr(equals + 1);
  return true;
}

// Reads from the start of the file up to the header; false when it is missing or is the
// file's last line.
bool FindSection(DosFile& file, std::string_view name) {
  if (!DosRewind(file)) return false;
  std::string target = "[" + UpperCase(name) + "]";
  std::string line;
  while (DosReadLine(file, line))
    if (UpperCase(line) == target) return !DosEof(file);
  return false;
}

// The lines of a section, each split, handed to take until it answers false (a full table).
template <typename Take>
void ReadSection(DosFile& file, std::string_view name, Take take) {
  if (!FindSection(file, name)) return;
  std::string line;
  while (DosReadLine(file, line)) {
    if (!line.empty() && line[0] == '[') return;
    KeyValue kv;
    if (SplitLine(line, kv) && !take(kv)) return;
  }
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

// Four hexadecimal digits, most significant first; anything else, and a missing character
// of a shorter value, counts as the digit 0.
uint16_t MouseValue(std::string_view value) {
  uint16_t v = 0;
  for (int i = 0; i < kMouseDigits; ++i)
    v = uint16_t(v * 16 + (size_t(i) < value.size() ? HexDigitValue(value[i]) : 0));
  return v;
}

// A number of 0 to 255; one outside that range reads as 0, as an unreadable one does.
uint8_t ByteValue(std::string_view value) {
  int32_t n = TextToNumber(value);
  return n >= 0 && n <= 255 ? uint8_t(n) : 0;
}

namespace {

void TakeOption(const KeyValue& kv) {
  std::string key = UpperCase(kv.key);
  if (key == "COMPUTERNAME") Settings.ComputerName = kv.value;
  if (key == "MOUSESOLIDPIC") Settings.MouseSolidPic = MouseValue(kv.value);
  if (key == "MOUSESOLIDMASK") Settings.MouseSolidMask = MouseValue(kv.value);
  if (key == "MOUSEINVISPIC") Settings.MouseInvisPic = MouseValue(kv.value);
  if (key == "MOUSEINVISMASK") Settings.MouseInvisMask = MouseValue(kv.value);
  if (key == "SORTTYPE") Settings.SortType = ByteValue(kv.value);
  if (key == "SORTASCENDING") Settings.SortAscending = !kv.value.empty() && kv.value[0] == '1';
  if (key == "SURESIZE") Settings.SureSize = TextToNumber(kv.value);
  if (key == "SHOWSYSHID") Settings.ShowSysHid = ByteValue(kv.value) != 0;
}

struct HistoryKeys {
  const char* section;
  const char* prefix;  // as written; read in any case
  History* history;
};

const HistoryKeys kHistoryKeys[] = {
    {"GrepHistory", "GrepA", &GrepAsciiHistory},   {"GrepHistory", "GrepH", &GrepHexHistory},
    {"FileSpecHistory", "Wild", &WildcardHistory}, {"ExportHistory", "Expt", &ExportFileHistory},
    {"SizeHistory", "Size", &SizeRangeHistory},    {"TimeHistory", "Time", &TimeRangeHistory},
};

// The slot is the key's last character alone read as a number: GrepA7 and GrepA17 give 7,
// a key not ending in a digit 0.
void TakeHistoryLine(const KeyValue& kv, std::string_view section) {
  std::string key = UpperCase(kv.key);
  for (const HistoryKeys& h : kHistoryKeys) {
    std::string prefix = UpperCase(h.prefix);
    if (section != h.section || key.compare(0, prefix.size(), prefix) != 0) continue;
    int slot = TextToNumber(key.substr(key.size() - 1));
    (*h.history)[slot] = kv.value.substr(0, kHistoryTextLimit);
  }
}

void ReadHistories(DosFile& file) {
  const char* sections[] = {"GrepHistory", "FileSpecHistory", "ExportHistory", "SizeHistory",
                            "TimeHistory"};
  for (const char* section : sections)
    ReadSection(file, section, [section](const KeyValue& kv) {
      TakeHistoryLine(kv, section);
      return true;
    });
}

}  // namespace

std::string BesideProgram(std::string_view name) {
  size_t keep = IniPath.size() > kIniNameLength ? IniPath.size() - kIniNameLength : 0;
  return IniPath.substr(0, keep) + std::string(name);
}

void ResetIniFile() {
  IniPath.clear();
  ResetSettings();
  ResetHistories();
}

void ReadIniFile(const std::string& path) {
  ResetSettings();
  ResetHistories();
  DosFile file;
  if (DosOpen(file, path)) {
    ReadSection(file, "Options", [](const KeyValue& kv) {
      TakeOption(kv);
      return true;
    });
    ReadSection(file, "FileColours", [](const KeyValue& kv) {
      if (FileColourCount >= kTableRows) return false;
      FileColourTable[FileColourCount++] = {kv.key.substr(0, kExtLimit), ByteValue(kv.value)};
      return FileColourCount < kTableRows;
    });
    ReadSection(file, "Extensions", [](const KeyValue& kv) {
      if (ExtensionCount >= kTableRows) return false;
      ExtensionTable[ExtensionCount++] = {kv.key.substr(0, kExtLimit),
                                          kv.value.substr(0, kProgramLimit)};
      return ExtensionCount < kTableRows;
    });
    ReadHistories(file);
    DosClose(file);
  }
  DeriveSearchMasks();
}

namespace {

// A value stays on its own line: a text that holds a line end (a Grep text typed as hex
// bytes may) is cut there, as a ";" cuts it on reading.
std::string OneLine(std::string_view value) {
  return std::string(value.substr(0, value.find_first_of("\r\n")));
}

struct IniWriter {
  DosFile file;
  void Line(std::string_view text) { DosWriteLine(file, text); }
  void Pair(std::string_view key, std::string_view value) {
    Line(std::string(key) + "=" + OneLine(value));
  }
  void Histories(const char* prefix, const History& h) {
    for (int i = 0; i < kHistorySlots; ++i) Pair(prefix + DecimalText(i), h[i]);
  }
};

void WriteContent(IniWriter& w) {
  w.Line(";Siftwise INI File");
  w.Line(";Certain parts of this file shouldn't be modified by hand");
  w.Line("");
  w.Line("[Options]");
  w.Pair("ComputerName", Settings.ComputerName);
  w.Pair("MouseSolidPic", HexText(Settings.MouseSolidPic, kMouseDigits));
  w.Pair("MouseSolidMask", HexText(Settings.MouseSolidMask, kMouseDigits));
  w.Pair("MouseInvisPic", HexText(Settings.MouseInvisPic, kMouseDigits));
  w.Pair("MouseInvisMask", HexText(Settings.MouseInvisMask, kMouseDigits));
  w.Pair("SortType", DecimalText(Settings.SortType));
  w.Pair("SortAscending", Settings.SortAscending ? "1" : "0");
  w.Pair("SureSize", DecimalText(Settings.SureSize));
  w.Pair("ShowSysHid", Settings.ShowSysHid ? "1" : "0");
  w.Line("");
  w.Line("[FileColours]");
  for (int i = 0; i < FileColourCount; ++i)
    w.Pair(FileColourTable[i].Ext, DecimalText(FileColourTable[i].Colour));
  w.Line("");
  w.Line("[Extensions]");
  for (int i = 0; i < ExtensionCount; ++i) w.Pair(ExtensionTable[i].Ext, ExtensionTable[i].Program);
  w.Line("");
  w.Line("[GrepHistory]");
  w.Histories("GrepA", GrepAsciiHistory);
  w.Histories("GrepH", GrepHexHistory);
  const HistoryKeys* rest = kHistoryKeys + 2;
  for (const HistoryKeys* h = rest; h != std::end(kHistoryKeys); ++h) {
    w.Line("");
    w.Line(std::string("[") + h->section + "]");
    w.Histories(h->prefix, *h->history);
  }
  w.Line("");
}

machine::ExitProcedure exit_before_write = nullptr;

// In the exit chain while the settings are written: a run that ends there gives the write up
// on its way out, unless the temporary file had already taken the settings' place.
void GiveUpAWriteCutShort() {
  machine::ExitProc = exit_before_write;  // the chain goes on after this procedure
  std::string temp = BesideProgram(kTempName);
  if (FileExists(temp)) DosGiveUpReplace(temp, BesideProgram(kIniName));
}

}  // namespace

void WriteIniFile() {
  std::string temp = BesideProgram(kTempName), target = BesideProgram(kIniName);
  exit_before_write = machine::ExitProc;
  machine::ExitProc = GiveUpAWriteCutShort;
  IniWriter w;
  bool complete = DosCreate(w.file, temp);
  if (complete) {
    WriteContent(w);
    DosCommit(w.file);
    complete = !w.file.failed;
    if (!DosClose(w.file)) complete = false;
  }
  // Only a whole temporary file takes the place of the settings the user has.
  bool replaced = complete && DosReplace(temp, target);
  machine::ExitProc = exit_before_write;
  if (!replaced) DosGiveUpReplace(temp, target);
}
