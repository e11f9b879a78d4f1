// What lies under the emulated PC: the back end (a terminal, or the scripted machine of the
// tests) and the settings that shape the machine. Only machine code includes this header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace machine {

// One drive letter of the disk map.
struct DriveSpec {
  char letter = 'C';   // 'A'..'Z'
  std::string root;    // Linux directory that is the drive's root
  bool cdrom = false;  // reported as a CD-ROM drive through MSCDEX
};

// A DOS call made to fail, for tests of failure paths: the occurrence-th call (counted from 1
// in the run) of INT 21h function AH=function fails with carry and AX=error, doing nothing.
// An error of 0 makes a read or write succeed with no bytes moved (a full disk).
struct FileFault {
  uint8_t function = 0;
  int occurrence = 1;
  uint16_t error = 5;
};

// The shape of the machine. The terminal back end fills it from SIFTWISE_* variables,
// tests set it directly.
struct MachineConfig {
  int ems_kb = 8192;          // expanded memory; 0: no EMS manager
  int mouse_buttons = 3;      // reported by the mouse reset; 0: no mouse driver
  bool lfn = true;            // long-file-name services answer
  int floppies = 0;           // floppy drives in the equipment list (A:, B:, ...)
  int conventional_kb = 560;  // DOS memory free for blocks (INT 21h AH=48h)
  int screen_rows = 25;       // 25..50, fixed for the run
  std::vector<DriveSpec> drives;
  std::string program_dir;             // Linux directory of the program file (ends without '/')
  std::vector<FileFault> file_faults;  // none outside tests
  bool clipboard_dos_paths = false;    // the desktop clipboard gets DOS paths, not Linux ones
  int read_ahead_kb = 8192;            // the cache of the files a walk reads ahead, in KB; 0: none
};

// A key as it enters the BIOS keyboard buffer.
struct KeyEvent {
  uint8_t ascii = 0;   // 0 for an extended key
  uint8_t scan = 0;    // scan code (the second code of an extended key)
  uint8_t shift = 0;   // BIOS shift flags that came with the key: 01h right Shift,
                       // 02h left Shift, 04h Ctrl, 08h Alt
  uint8_t port60 = 0;  // what port 60h shows while this key is the current one (make code)
};

// The back end. Exactly one is active while a machine runs.
class Host {
 public:
  virtual ~Host() = default;

  // Clock: the local wall-clock time in microseconds since 1970-01-01 00:00 local time.
  virtual int64_t LocalMicros() = 0;
  // A monotonic clock in microseconds (any origin): the validity periods of what the disk
  // caches run on it. Called on the program's thread only.
  virtual int64_t MonotonicMicros() = 0;
  // A wait of the given length (INT 15h AH=86h, the time-slice release).
  virtual void Sleep(int64_t micros) = 0;

  // Input. Reads what has arrived and feeds it in through FeedKey/FeedMouse/FeedBreak;
  // waits at most timeout_micros for something to arrive (0: look without waiting).
  // `why` tells the scripted machine which service is asking.
  enum class PumpReason { ShiftState, KeyCheck, KeyRead, MousePoll, Work };
  virtual void PumpInput(int64_t timeout_micros, PumpReason why) = 0;
  // While the program works, a look without waiting (a key check, a shift-state read, a
  // mouse poll) reaches PumpInput at most once in this many microseconds of LocalMicros;
  // 0: every look does.
  virtual int64_t LookIntervalMicros() { return 0; }
  // A file handle's cached bytes are served without looking at the file again (its size and
  // stamps) for this many microseconds of MonotonicMicros after the last look; 0: every read
  // looks.
  virtual int64_t FileStatIntervalMicros() { return 0; }

  // Output. Present the video cells (columns x rows, row-major), with the hardware cursor
  // (0-based column and row). Called only while the full-screen view is up.
  virtual void Present(const uint16_t* cells, int columns, int rows, int cursor_column,
                       int cursor_row, bool cursor_visible) = 0;
  // Console text before or after the full-screen view (see ConsoleWrite).
  virtual void Console(std::string_view text, uint8_t attribute) = 0;
  virtual void EnterFullScreen() = 0;
  virtual void LeaveFullScreen() = 0;
  // Window title (INT 2Fh AX=168Eh); code page 437 text.
  virtual void SetTitle(std::string_view title) = 0;
  virtual std::string GetTitle() = 0;
  // The desktop's clipboard (INT 2Fh AX=1700h-1708h): whether the back end can reach one,
  // and new text content for it: the program's text (code page 437, CR LF lines, without the
  // closing zero) and the same as the desktop takes it (DesktopClipboardText). False: not
  // taken.
  virtual bool ClipboardReachable() { return false; }
  virtual bool SetClipboardText(std::string_view /*program*/, std::string_view /*desktop*/) {
    return false;
  }

  // Runs a child program with one argument in a Linux directory and waits for it; the
  // terminal belongs to the child meanwhile. Returns false when it could not be started.
  virtual bool RunChild(const std::string& program, const std::string& argument,
                        const std::string& directory) = 0;

  // A file the program saves whole (its settings) was not saved: the old one stays as it was.
  // The path is a Linux path where the disk map has one, error the Linux reason (errno).
  // The terminal tells the user once it is restored.
  virtual void FileNotSaved(const std::string& /*path*/, int /*error*/) {}

  // The program has ended: restore everything (called once, after the exit chain).
  virtual void Shutdown(int exit_code) = 0;
};

// Feeding input into the machine (called by back ends from PumpInput).
void FeedKey(const KeyEvent& key);
void FeedMouse(int column, int row, uint16_t buttons);  // 1-based cell, button bits
void FeedWheel(int column, int row, int notches);       // negative: up, away from the user
void FeedBreak();                                       // Ctrl+Break (async-signal-safe)
bool KeyWaiting();  // the BIOS keyboard buffer holds a key (the scripted machine hands out
                    // its next step only when it does not)

// Runs the program's entry on this machine until it ends; returns the exit code.
// Sets up memory and every service from the configuration, then the exit chain and the
// host's Shutdown run at the end. A fault signal inside the program ends it as a crash; where
// a fault handler was installed before (a sanitizer's), it gets the fault after that.
// A C++ exception that escapes the program (the scripted machine's ScriptExhausted, ...)
// runs the exit chain as a crash too, shuts the host down, and is then thrown on to the
// caller. Memory stays readable after the run, until the next machine starts.
int RunMachine(Host& host, const MachineConfig& config, void (*entry)());

// The active host and configuration while a machine runs.
Host& ActiveHost();
const MachineConfig& ActiveConfig();

// Work accounting for the idle rule: services that do work (files, EMS maps, the loader,
// ...) call NoteWork(); a keyboard check with an empty buffer and no work since the
// previous check lets the machine wait for input.
void NoteWork();

// The disk (dos_files.cpp and its neighbours): set up from the configuration at start;
// INT 21h functions of the disk and the loader, INT 2Fh AX=150Bh (MSCDEX) and INT 11h.
// Each returns false when the function is not one of its own.
void DiskReset(const MachineConfig& config);
// The run ended: every descriptor the disk holds (files, directories, what was read ahead)
// is closed now, not at the next run's reset.
void DiskShutdown();
bool DiskInt21(Regs& r);
// A configured fault answered a disk call in the disk's place: its DOS error (0, a transfer
// that moved nothing: a full disk) stands for the Linux reason a file not saved reports.
void DiskFaultAnswered(uint16_t error);
bool DiskInt2F(Regs& r);
void DiskInt11(Regs& r);
// The DOS form of a Linux path through the drive map (C:\SIFTWISE for a directory).
std::string DiskDosPath(const std::string& linux_path);
// In a child about to become another program: the open-file limit the process started with
// (the disk may have raised it for the directories it holds open); async-signal-safe.
void RestoreStartingFileLimit();
// A child's way into its Linux directory, however deep: the path in pieces each short enough
// for one chdir (the first absolute, the others relative to it), made before the fork; and,
// in the child, the steps taken (async-signal-safe; false when one fails).
std::vector<std::string> DirectorySteps(const std::string& linux_dir);
bool EnterDirectorySteps(const std::vector<std::string>& steps);

// The DOS path of an entry on a mapped drive ("C:\DOCS\LONGFO~1", aliases or long names)
// as its Linux path with the real names; "" when the text is no absolute path of an entry
// that is there.
std::string DiskLinuxPath(std::string_view dos_path);
// Clipboard text as a Linux desktop takes it: each CR LF line that is the DOS path of an
// entry becomes its Linux path (unless the machine keeps DOS paths), every other line its
// code page 437 glyphs in UTF-8; lines joined by LF, none after the last, as file managers
// copy paths (a single path pasted into a shell does not run).
std::string DesktopClipboardText(std::string_view cp437, bool dos_paths);

// The drive map of the terminal back end: SIFTWISE_DRIVE_x variables, or the default map
// (C: "/", D: the home directory, E: on the other real mounts), plus the program's
// directory on the highest free letter when no drive holds it.
std::vector<DriveSpec> DrivesFromEnvironment(const std::string& program_dir);

}  // namespace machine
