// The clock: the BIOS tick count since midnight at 0040:006C (the timer chip's 18.2 Hz, as
// 1,573,040 ticks a day), the DOS date and time (INT 21h AH=2Ah and 2Ch), and the BIOS wait
// (INT 15h AH=86h). Everything comes from the back end's local wall clock, read once at every
// service entry: the tick count is current whenever the program looks, and the date and time
// are those of the entry to the service that asks for them.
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
int64_t entry_micros = 0;  // the clock at the latest service entry
// The tick the count last showed and the clock's span in it [tick_from, tick_until): most
// entries fall in the same tick as the one before and cost a comparison.
uint32_t tick_count = 0;
int64_t tick_from = 0, tick_until = 0;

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
  entry_micros = 0;
  tick_from = tick_until = 0;
}

void UpdateTimerTicks(int64_t local_micros) {
  entry_micros = local_micros;
  if (local_micros < tick_from || local_micros >= tick_until) {
    int64_t day = FloorDiv(local_micros, kMicrosPerDay);
    int64_t into_day = local_micros - day * kMicrosPerDay;
    int64_t ticks = into_day * kTicksPerDay / kMicrosPerDay;
    // Tick k begins at the first microsecond m of the day with m * ticks-a-day >= k * a day.
    auto tick_start = [](int64_t k) {
      return (k * kMicrosPerDay + kTicksPerDay - 1) / kTicksPerDay;
    };
    tick_count = uint32_t(ticks);
    tick_from = day * kMicrosPerDay + tick_start(ticks);
    tick_until = day * kMicrosPerDay + tick_start(ticks + 1);
    // The BIOS notes that midnight passed since the count was last read.
    if (last_day != 0 && day != last_day) *Far(kBiosDataSegment, kBdaMidnightFlag) = 1;
    last_day = day;
  }
  std::memcpy(Far(kBiosDataSegment, kBdaTimerTicks), &tick_count, 4);
}

void DosGetDate(Regs& r) {
  int64_t days = FloorDiv(entry_micros, kMicrosPerDay);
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
  int64_t micros = entry_micros;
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
