// The title row with the date and a clock that ticks once a second; the clock also refreshes
// the progress figures of a running scan on the status row.
#include "ui/title_line.h"

#include "platform/crt.h"
#include "platform/formatting.h"
#include "platform/long_name_layer.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/status_row.h"
#include "platform/windowing.h"

uint16_t LastSecond = 0;

namespace {

constexpr char kProductName[] = "Siftwise";
constexpr int kTitleRow = 1;
constexpr int kRowWidth = 80;
constexpr uint8_t kTitleColour = 0x4F;
constexpr uint8_t kFigureColour = 0x4B;     // date figures, clock separators
constexpr uint8_t kSeparatorColour = 0x43;  // date separators, clock figures
constexpr uint8_t kIdleMarkColour = 0x4E;
constexpr int kIdleMarkColumn = 30;
// The date: template "-   -" at 63, then day at 61, month at 64, year at 68.
constexpr int kDateColumn = 61, kDateEnd = 71;
constexpr int kDateTemplateColumn = 63, kMonthColumn = 64, kYearColumn = 68;
// The time: template ":  :" at 75, then hour at 73, minute at 76, second at 79.
constexpr int kTimeColumn = 73, kTimeEnd = 80;
constexpr int kTimeTemplateColumn = 75, kMinuteColumn = 76, kSecondColumn = 79;

}  // namespace

void DrawDate() {
  int year, month, day, weekday;
  crt::GetDate(year, month, day, weekday);
  MouseGuard guard(kDateColumn, kTitleRow, kDateEnd, kTitleRow);
  WriteAtColour(kDateTemplateColumn, kTitleRow, kSeparatorColour, "-   -");
  WriteAtColour(kDateColumn, kTitleRow, kFigureColour, ZeroPad(day, 2));
  WriteAtColour(kMonthColumn, kTitleRow, kFigureColour, MonthAbbreviation(month));
  WriteAtColour(kYearColumn, kTitleRow, kFigureColour, ZeroPad(year, 4));
}

void DrawTime(int hour, int minute, int second) {
  MouseGuard guard(kTimeColumn, kTitleRow, kTimeEnd, kTitleRow);
  WriteAtColour(kTimeTemplateColumn, kTitleRow, kFigureColour, ":  :");
  WriteAtColour(kTimeColumn, kTitleRow, kSeparatorColour, ZeroPad(hour, 2));
  WriteAtColour(kMinuteColumn, kTitleRow, kSeparatorColour, ZeroPad(minute, 2));
  WriteAtColour(kSecondColumn, kTitleRow, kSeparatorColour, ZeroPad(second, 2));
}

void DrawTitleLine() {
  {
    MouseGuard guard(1, kTitleRow, kRowWidth, kTitleRow);
    WriteAtColour(1, kTitleRow, kTitleColour, PadRight(kProductName, kRowWidth));
  }
  DrawDate();
  int hour, minute, second, hundredths;
  crt::GetTime(hour, minute, second, hundredths);
  DrawTime(hour, minute, second);
}

void ClockTick(bool allow_idle_probe) {
  int hour, minute, second, hundredths;
  crt::GetTime(hour, minute, second, hundredths);
  if (second == LastSecond) return;
  if (hour == 0 && minute == 0 && second == 0) DrawDate();
  DrawTime(hour, minute, second);
  LastSecond = uint16_t(second);
  IdleProbeTicks = 1;
  if (allow_idle_probe && LfnAvailable) {
    uint32_t before = crt::BiosTicks();
    IdleCall();
    IdleProbeTicks = int16_t(crt::BiosTicks() - before);
  }
  {
    MouseGuard guard(kIdleMarkColumn, kTitleRow, kIdleMarkColumn, kTitleRow);
    WriteAtColour(kIdleMarkColumn, kTitleRow, kIdleMarkColour, IdleProbeTicks == 0 ? "*" : " ");
  }
  if (ScanActive) ShowStatus(LastStatus);
}

void ResetTitleLine() {
  ResetProgress();
  LastSecond = 0;
}
