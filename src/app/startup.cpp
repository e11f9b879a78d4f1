// The start-up sequence. The start-up screen is console text that scrolls like a
// teletype: a step's label in bright white and its result in light cyan on the same line,
// section headings in yellow. A refusal leaves its step line unfinished; ExitHandler then
// writes the reason.
#include "app/startup.h"

#include "app/exit_handler.h"
#include "config/settings.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/listing.h"
#include "machine/machine.h"
#include "platform/crt.h"
#include "platform/formatting.h"
#include "platform/long_name_layer.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/status_row.h"
#include "platform/windowing.h"

namespace {

// In a text attribute the low four bits are the foreground, the next three the background and bit
// 7 is blink: 4Eh is yellow on red, 8Fh blinking bright white on black.
constexpr uint8_t kTitleBarColour = 0x4E;
constexpr uint8_t kHeadingColour = 0x0E;
constexpr uint8_t kLabelColour = 0x0F;
constexpr uint8_t kResultColour = 0x0B;
constexpr uint8_t kStartingColour = 0x8F;
constexpr uint8_t kScreenColour = 0x07;
constexpr int kTitleBarWidth = 80;
constexpr int kProgramNameLength = 12;
constexpr char kIniFileName[] = "SIFTWISE.INI";
constexpr uint16_t kKilobytesPerPage = 16;
constexpr uint16_t kTwoButtonsAlso = 0xFFFF;  // some drivers report two buttons so
constexpr int kStartDelayMs = 200;
constexpr uint32_t kParagraph = 16;

void Heading(std::string_view text) {
  TextColour = kHeadingColour;
  crt::WriteLn(text);
}

void Label(std::string_view text) {
  TextColour = kLabelColour;
  crt::Write(text);
}

void Result(std::string_view text) {
  TextColour = kResultColour;
  crt::WriteLn(text);
}

void CheckGrepBuffer() {
  Heading("Buffers");
  Label("Allocating Grep Buffer: ");
  // This test has to come before the allocation, because AllocateBlock has no way to tell its
  // caller that DOS refused.
  if (LargestFreeBlock() < kGrepBufferSize)
    FatalError(3, "No Base memory available for Grep Buffer.");
  GrepBufferSegment = AllocateBlock(kGrepBufferSize);
  Result(SizeText(kGrepBufferSize) + " Allocated.");
}

void SetUpExpandedMemory() {
  Heading("EMS");
  if (!EmsPresent()) FatalError(4, "No EMM/EMS driver installed");
  Label("EMM Driver: ");
  Result("Found");
  if (EmsPageFrame(EmsFrameSegment) != 0) FatalError(5, "Couldn't get EMM Base Address");
  Label("EMM Base Segment: ");
  Result("$" + HexText(EmsFrameSegment, 4));
  if (EmsPageCounts(EmsTotalPages, EmsFreePages) != 0) FatalError(6, "Couldn't determine free EMS");
  Label("Total EMS: ");
  // Pages are 16K each, so 256 pages are shown as 4096K.
  Result(DecimalText(int64_t(EmsTotalPages) * kKilobytesPerPage) + "K");
  Label("Avail EMS: ");
  Result(DecimalText(int64_t(EmsFreePages) * kKilobytesPerPage) + "K");
  for (int group = 0; group < kAllocatedGroups; ++group) {
    uint16_t handle = 0;
    if (EmsAllocate(kPagesPerGroup, handle) != 0) FatalError(15, "Couldn't allocate EMS memory");
    GroupHandles[group] = handle;
    // The count follows each successful allocation, because ExitHandler releases exactly this many
    // handles. If the fourth request fails, the count is 3 and handles 0 to 2 are given back.
    AllocatedGroupCount = group + 1;
  }
  ResetList();
  ResetProgress();
}

void SetUpScreen() {
  Heading("Text Mode");
  Label("Screen Size: ");
  MeasureScreen();
  Result(DecimalText(ScreenColumns) + "x" + DecimalText(ScreenRows));
  // A text cell takes two bytes, character and attribute, so an 80x25 screen needs 4000 bytes.
  uint32_t bytes = uint32_t(ScreenColumns) * ScreenRows * 2;
  if (bytes > LargestFreeBlock()) FatalError(3, "No Base memory available for Video Screen.");
  ScreenSaveSegment = AllocateBlock(bytes);
}

void ReadSettings() {
  Heading("INI File");
  IniPath = MakeIniPath(machine::ProgramPath());
  Label("File: ");
  Result(UpperCase(IniPath));
  Label("Available: ");
  // The test only feeds the report. ReadIniFile runs either way and leaves the defaults in place
  // when the file can't be opened.
  Result(FileExists(IniPath) ? "TRUE" : "FALSE");
  ReadIniFile(IniPath);
}

void SetUpMouse() {
  Heading("Mouse");
  HideTextCursor();
  // The pointer shapes come from the settings, so ReadSettings must have run before this.
  MouseReset(Settings.MouseSolidPic, Settings.MouseSolidMask, Settings.MouseInvisPic,
             Settings.MouseInvisMask);
  Label("Mouse Driver: ");
  Result("Installed");
  Label("Buttons: ");
  // Two, three and the FFFFh form of two are accepted; any other count, 0 included, ends the
  // program before the pointer is shown.
  if (MouseButtons == 2 || MouseButtons == kTwoButtonsAlso)
    Result("2");
  else if (MouseButtons == 3)
    Result("3");
  else
    FatalError(7, "Don't know how many buttons mouse has!!");
  ShowMouse();
}

}  // namespace

std::string MakeIniPath(std::string_view program_path) {
  // The program's file name must be exactly 12 characters long, as SIFTWISE.EXE is:
  // C:\TOOLS\SIFTWISE.EXE gives C:\TOOLS\SIFTWISE.INI.
  return DropRight(program_path, kProgramNameLength) + kIniFileName;
}

uint32_t LargestFreeBlock() {
  machine::Regs r;
  r.set_ah(0x48);
  r.bx = 0xFFFF;  // more than there can be: DOS answers with the largest block
  machine::Int21(r);
  // Carry is the expected answer, with BX counting paragraphs of 16 bytes: 9000h means 589,824
  // bytes. Without carry the whole request was met, and its own size, FFFF0h bytes, is returned.
  return r.carry ? uint32_t(r.bx) * kParagraph : 0xFFFF0u;
}

// Callers compare the size with LargestFreeBlock first: AX holds the block's segment only when DOS
// succeeds, and an error code otherwise.
uint16_t AllocateBlock(uint32_t bytes) {
  machine::Regs r;
  r.set_ah(0x48);
  // Rounds up to whole paragraphs: 4000 bytes take 250, 4001 take 251.
  r.bx = uint16_t((bytes + kParagraph - 1) / kParagraph);
  machine::Int21(r);
  return r.ax;
}

void RunStartupSequence() {
  TextColour = kTitleBarColour;
  crt::WriteLn(PadRight("Siftwise Initialising", kTitleBarWidth));

  Heading("Error Checking");
  Label("Error Handler: ");
  // Goes in ahead of every step that can refuse, so that a FatalError from any of them still gets
  // its reason written and its expanded memory released.
  InstallExitHandler();
  Result("Installed");

  Heading("Long Filename System");
  Label("Checking: ");
  if (LfnAvailable) {
    Result("Available");
  } else {
    // Missing long names don't end the run; they are only reported, in the label's colour instead
    // of the result's.
    TextColour = kLabelColour;
    crt::WriteLn("Long File Names Unavailable");
  }

  Heading("Windowing");
  Label("Determining Window Title: ");
  // ExitHandler puts this title back, so it is read before the first step that can end the
  // program.
  ReadWindowTitle();
  Result(SavedWindowTitle());

  CheckGrepBuffer();
  SetUpExpandedMemory();
  SetUpScreen();
  ReadSettings();
  SetUpMouse();

  Heading("Machine Contents");
  Label("Getting Drive List: ");
  TextColour = kResultColour;
  ListDrives(false, true);
  crt::WriteLn();

  TextColour = kStartingColour;
  crt::WriteLn();
  crt::WriteLn("Starting Program...");
  // Keeps the last message visible for a moment before the screen is cleared.
  crt::Delay(kStartDelayMs);
  TextColour = kScreenColour;
  crt::ClrScr();
}
