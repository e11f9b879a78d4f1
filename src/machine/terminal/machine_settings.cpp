// The SIFTWISE_* settings of the machine. A value that is not a whole decimal number in its
// range refuses the start with a message, instead of quietly becoming some other machine:
// a third floppy would take the letter C: from the first hard disk.
#include "machine/terminal/machine_settings.h"

#include <cerrno>
#include <cstdlib>

namespace machine::terminal {
namespace {

constexpr int kMaxEmsKb = 32768;  // the most a LIM 4.0 manager can hold
constexpr int kMaxMouseButtons = 0xFFFF;
constexpr int kMaxFloppies = 2;           // A: and B:; C: onwards are the hard disks
constexpr int kMaxReadAheadKb = 1048576;  // a gigabyte of files read ahead

struct NumericSetting {
  const char* name;
  int low, high;
  int MachineConfig::*field;
};

constexpr NumericSetting kSettings[] = {
    {"SIFTWISE_EMS_KB", 0, kMaxEmsKb, &MachineConfig::ems_kb},
    {"SIFTWISE_MOUSE_BUTTONS", 0, kMaxMouseButtons, &MachineConfig::mouse_buttons},
    {"SIFTWISE_FLOPPIES", 0, kMaxFloppies, &MachineConfig::floppies},
    {"SIFTWISE_READ_AHEAD_KB", 0, kMaxReadAheadKb, &MachineConfig::read_ahead_kb},
};

struct FlagSetting {
  const char* name;
  bool MachineConfig::*field;
};

constexpr FlagSetting kFlags[] = {
    {"SIFTWISE_LFN", &MachineConfig::lfn},
    {"SIFTWISE_CLIPBOARD_DOS", &MachineConfig::clipboard_dos_paths},
};

// A whole decimal number within [low, high].
bool ParseNumber(const char* text, int low, int high, int& value) {
  bool starts_well = (text[0] >= '0' && text[0] <= '9') || text[0] == '-';  // no blanks
  if (!starts_well) return false;
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n < low || n > high) return false;
  value = int(n);
  return true;
}

// The value as the user typed it, with control characters shown as "?" so that none of
// them acts on the terminal.
std::string Printable(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    out += c < 0x20 || c == 0x7F ? '?' : char(c);
  }
  return out;
}

std::string Refusal(const char* name, const char* text, int low, int high) {
  return std::string("siftwise: ") + name + " must be a whole number from " + std::to_string(low) +
         " to " + std::to_string(high) + " (it is \"" + Printable(text) + "\")";
}

}  // namespace

std::string ReadMachineSettings(MachineConfig& config, const char* (*lookup)(const char*)) {
  for (const NumericSetting& s : kSettings) {
    const char* text = lookup(s.name);
    if (!text || !*text) continue;
    if (!ParseNumber(text, s.low, s.high, config.*s.field))
      return Refusal(s.name, text, s.low, s.high);
  }
  for (const FlagSetting& s : kFlags) {
    const char* text = lookup(s.name);
    if (!text || !*text) continue;
    int value = 0;
    if (!ParseNumber(text, 0, 1, value)) return Refusal(s.name, text, 0, 1);
    config.*s.field = value != 0;
  }
  return "";
}

}  // namespace machine::terminal
