// The clock: the BIOS tick count since midnight at 0040:006C (the timer chip's 18.2 Hz, as
// 1,573,040 ticks a day), the DOS date and time (INT 21h AH=2Ah and 2Ch), and the BIOS wait
// (INT 15h AH=86h). Everything comes from the back end's local wall clock; the tick count
// is worked out afresh at every service entry, so it is current whenever the program looks.
#include <cstring>

#include "machine/host.h"
#include "machine/services.h"

namespace machine {

namespace {

constexpr int64_t kTicksPerDay = 1573040;
constexpr int64_t kMicrosPerSecond = 1000000;
constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kMicrosPerDay = kSecondsPerDay * kMicrosPerSecond;
constexpr uint16_t kBdaMidnightFlag = 0x70;

int64_t last_day = 0;

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 to the civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  days += 719468;
  int64_t era = FloorDiv(days, 146097);
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  day = int(doy - (153 * mp + 2) / 5 + 1);
  month = int(mp < 10 ? mp + 3 : mp - 9);
  year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

}  // namespace

void TimerReset() {
  last_day = 0;
}

void UpdateTimerTicks(int64_t local_micros) {
  int64_t day = FloorDiv(local_micros, kMicrosPerDay);
  int64_t into_day = local_micros - day * kMicrosPerDay;
  uint32_t ticks = uint32_t(into_day * kTicksPerDay / kMicrosPerDay);
  std::memcpy(Far(kBiosDataSegment, kBdaTimerTicks), &ticks, 4);
  // The BIOS notes that midnight passed since the count was last read.
  if (last_day != 0 && day != last_day) *Far(kBiosDataSegment, kBdaMidnightFlag) = 1;
  last_day = day;
}

void DosGetDate(Regs& r) {
  int64_t days = FloorDiv(ActiveHost().LocalMicros(), kMicrosPerDay);
  int year, month, day;
  CivilFromDays(days, year, month, day);
  constexpr int kThursday = 4;  // 1970-01-01
  int weekday = int((days % 7 + 7 + kThursday) % 7);
  r.cx = uint16_t(year);
  r.set_dh(uint8_t(month));
  r.set_dl(uint8_t(day));
  r.set_al(uint8_t(weekday));
}

void DosGetTime(Regs& r) {
  int64_t micros = ActiveHost().LocalMicros();
  int64_t into_day = micros - FloorDiv(micros, kMicrosPerDay) * kMicrosPerDay;
  int64_t seconds = into_day / kMicrosPerSecond;
  r.set_ch(uint8_t(seconds / 3600));
  r.set_cl(uint8_t(seconds / 60 % 60));
  r.set_dh(uint8_t(seconds % 60));
  r.set_dl(uint8_t(into_day % kMicrosPerSecond / 10000));
}

void Int15(Regs& r) {
  ServiceEntry();
  constexpr uint8_t kWait = 0x86;
  if (r.ah() != kWait) {
    r.carry = true;
    r.set_ah(0x86);  // function not supported
    return;
  }
  int64_t micros = (int64_t(r.cx) << 16) | r.dx;
  ActiveHost().Sleep(micros);
  r.carry = false;
  r.set_ah(0);
}

}  // namespace machine
