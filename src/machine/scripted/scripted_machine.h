// The scripted machine: the same PC with queued keys and mouse events, a virtual clock,
// temporary directories as drives and a readable screen. Tests run the real program (or
// any part of it) on it and read screen cells, console text and files afterwards.
//
//   scripted::Config config;                 // 25 rows, 8 MB EMS, 3 buttons, LFN on
//   config.drives = {{'C', dir}};
//   scripted::Script script;
//   script.Key(0x1B);                        // Esc
//   int code = scripted::Run(config, script, ProgramEntry);
//
// Input is handed out one step at a time: whenever the program looks at the keyboard (shift
// state, key check or key read) and the keyboard buffer is empty, the next step is taken.
// A Then() step runs its callback at that moment (the screen shows what the program drew
// for the steps before it) and the next step follows at once. Once the script is used up,
// each idle look advances the virtual clock by a second; after kIdleLimitSeconds of that
// the run ends with ScriptExhausted (a test that forgot its Esc fails instead of hanging).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "machine/host.h"

namespace scripted {

constexpr int kIdleLimitSeconds = 120;

struct Config : machine::MachineConfig {
  Config();                               // program_dir: a fresh temporary directory
  int64_t start_local_micros;             // virtual clock start; default 1997-03-05 10:00:00
  std::string window_title;               // what the title query answers ("" = nothing answers)
  bool clipboard = false;                 // a desktop clipboard is there (INT 2Fh AX=1700h answers)
  int64_t look_interval_micros = 0;       // the back end's look rule (0: every look pumps)
  int64_t file_stat_interval_micros = 0;  // the read cache's look rule (0: every read looks)
  // The monotonic clock (the disk's validity periods) is the real one, as on the terminal, not
  // the virtual clock: for benchmarks, whose key checks would run the virtual clock hundreds of
  // times faster than real time.
  bool real_monotonic_clock = false;
  int idle_limit_seconds = kIdleLimitSeconds;  // virtual idling before ScriptExhausted
};

// Scan codes and shift flags the tests use.
namespace key {
constexpr uint8_t kF1 = 0x3B, kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D, kHome = 0x47,
                  kEnd = 0x4F, kPgUp = 0x49, kPgDn = 0x51, kDel = 0x53, kCtrlPgUp = 0x84,
                  kCtrlPgDn = 0x76, kCtrlHome = 0x77, kAltS = 0x1F, kAltF = 0x21, kAltC = 0x2E,
                  kAltH = 0x23;
constexpr uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08;
}  // namespace key

class Script {
 public:
  // An ordinary key: its ASCII code, with the scan code of the US layout derived from it
  // when none is given, and the shift flags (Shift is implied for upper-case letters and
  // shifted digit symbols when shift is left at 0xFF).
  Script& Key(uint8_t ascii, uint8_t shift = 0xFF, uint8_t scan = 0);
  Script& Text(std::string_view text);                       // one Key per character
  Script& Extended(uint8_t scan, uint8_t shift = 0);         // an extended key: 0 then scan
  Script& Chord(char letter_or_digit);                       // Ctrl+Shift+key through port 60h
  Script& Mouse(int column, int row, uint16_t buttons = 0);  // pointer to a cell
  Script& Wheel(int column, int row, int notches);           // negative: up
  Script& Wait(int milliseconds);                            // let the virtual clock run
  Script& Then(std::function<void()> check);                 // look at the machine mid-run
  Script& Break();                                           // Ctrl+Break

  struct Step {
    enum Kind { KeyStep, MouseStep, WheelStep, WaitStep, ThenStep, BreakStep } kind;
    machine::KeyEvent key{};
    int column = 0, row = 0;
    uint16_t buttons = 0;
    int notches = 0;
    int milliseconds = 0;
    std::function<void()> check;
  };
  std::vector<Step> steps;
};

struct ScriptExhausted {};

// Runs entry on a scripted machine; returns its exit code.
int Run(const Config& config, Script& script, void (*entry)());
// The same, with a callable (tests of single procedures); Halt ends it as usual.
int RunFunction(const Config& config, Script& script, std::function<void()> body);

// Reading the machine, during a Then() step or after a run (the last state is kept).
std::string ScreenRow(int row);       // 80 characters, code page 437 bytes
uint8_t CharAt(int column, int row);  // 1-based
uint8_t AttrAt(int column, int row);
bool TextCursorVisible();
struct ConsoleRun {
  std::string text;
  uint8_t attribute;
};
const std::vector<ConsoleRun>& ConsoleOutput();    // every ConsoleWrite, in order
std::string ConsoleText();                         // the console output as plain text
std::string WindowTitle();                         // as last set
int64_t VirtualMicros();                           // the virtual clock now
int EmsMapCalls();                                 // INT 67h AH=44h calls so far
int InputLooks();                                  // keyboard pumps that reached the host
std::vector<uint16_t> EmsReleased();               // handles released, in order
std::vector<std::string> ChildRuns();              // "program|argument|directory" per child
std::vector<std::string> ClipboardTexts();         // each text the clipboard was given, in order
std::vector<std::string> DesktopClipboardTexts();  // the same as the desktop got them
std::vector<std::string> FilesNotSaved();          // "path: reason" per file not saved, in order

// Children on the scripted machine run for real (fork and exec, no terminal); tests point
// associations at small scripts in temporary directories.

// A fresh temporary directory under the system's temporary folder, removed at exit.
std::string TempDir(const std::string& tag = "t");

}  // namespace scripted
