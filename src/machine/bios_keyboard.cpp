// The BIOS keyboard: a buffer of typed keys read through INT 16h (AH=00h read, AH=01h check
// without reading, AH=02h shift flags, and their enhanced twins 10h-12h), and the keyboard
// controller's data port 60h with the make code of the current key.
//
// A terminal cannot tell which modifiers are held between keys, so the shift flags are the
// ones that came with the key at the head of the buffer: a pass of a polling loop reads the
// shift state first and then the key, and both describe the same key.
//
// A terminal sends a paste (or keys typed faster than the program reads) all at once, where
// a PC's keyboard would have waited for the BIOS to take each key: what the 32 keys of the
// buffer cannot hold waits in a queue of the machine's own and moves up as the program reads.
// Only a queue that runs over drops keys, and then everything until it has drained, so a
// paste loses its end, never its middle.
//
// A DOS program polls the keyboard without end. When it checks an empty buffer and has done
// nothing else since its previous check, it is idle (the way Windows notices an idle DOS
// box), and the machine waits for input until the clock reaches its next second; that check
// still answers "no key", so the key's own pass sees its shift flags first. Between pieces
// of work a program checks far more often than anyone types, so such a look reaches the
// back end only as often as the back end asks (a terminal every few milliseconds), and the
// screen goes out when it is due or before a wait, not at every look.
#include <atomic>
#include <deque>

#include "machine/disk/read_ahead.h"
#include "machine/host.h"
#include "machine/services.h"

namespace machine {

namespace {

constexpr size_t kBufferKeys = 32;
constexpr size_t kQueueKeys = 4096;  // a paste of a few kilobytes
constexpr int64_t kSecondMicros = 1000000;
constexpr int64_t kButtonHeldPollMicros = 20000;  // about 50 passes a second while a button is held
constexpr uint8_t kBreakAttribute = 0x07;

std::deque<KeyEvent> buffer;
std::deque<KeyEvent> queue;  // keys that arrived while the buffer was full, in order
bool overran = false;        // the queue ran over: keys are dropped until it has drained
uint8_t last_port60 = 0;
bool work_since_check = true;
bool looked = false;
int64_t last_look = 0;  // LocalMicros of the last look or wait
std::atomic<bool> break_pending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "FeedBreak runs in signal handlers");

int64_t IdleTimeout() {
  if (MouseButtonsHeld() != 0) return kButtonHeldPollMicros;
  int64_t now = ActiveHost().LocalMicros();
  int64_t into_second = now % kSecondMicros;
  if (into_second < 0) into_second += kSecondMicros;
  return kSecondMicros - into_second;
}

void Pump(Host::PumpReason why) {
  LookForInput(why);
  CheckBreak();
}

// A wait for input is a look too.
void Wait(Host::PumpReason why) {
  PresentScreen();
  Host& host = ActiveHost();
  host.PumpInput(IdleTimeout(), why);
  looked = true;
  last_look = host.LocalMicros();
  CheckBreak();
}

uint16_t KeyWord(const KeyEvent& k) {
  return uint16_t((k.scan << 8) | k.ascii);
}

void ReadKey(Regs& r) {
  Pump(Host::PumpReason::KeyRead);
  if (buffer.empty()) MouseNoteWaitForKey();
  while (buffer.empty()) Wait(Host::PumpReason::KeyRead);
  KeyEvent k = buffer.front();
  buffer.pop_front();
  if (!queue.empty()) {
    buffer.push_back(queue.front());
    queue.pop_front();
  }
  if (queue.empty()) overran = false;
  last_port60 = k.port60;
  r.ax = KeyWord(k);
  disk::NoteProgramInput();  // a key the program acts on: nobody walks meanwhile
}

void CheckKey(Regs& r) {
  MouseNoteKeyboardLook();
  Pump(Host::PumpReason::KeyCheck);
  bool idle = !work_since_check;
  work_since_check = false;
  if (!buffer.empty()) {
    r.zero = false;
    r.ax = KeyWord(buffer.front());
    return;
  }
  r.zero = true;
  if (idle) Wait(Host::PumpReason::KeyCheck);
}

void ShiftFlags(Regs& r, bool enhanced) {
  MouseNoteKeyboardLook();
  Pump(Host::PumpReason::ShiftState);
  r.set_al(buffer.empty() ? 0 : buffer.front().shift);
  if (enhanced) r.set_ah(0);
}

void ClearKeys() {
  buffer.clear();
  queue.clear();
  overran = false;
}

}  // namespace

void KeyboardReset() {
  ClearKeys();
  last_port60 = 0;
  work_since_check = true;
  looked = false;
  last_look = 0;
  break_pending = false;
}

void FeedKey(const KeyEvent& key) {
  if (overran) return;
  if (queue.empty() && buffer.size() < kBufferKeys)
    buffer.push_back(key);
  else if (queue.size() < kQueueKeys)
    queue.push_back(key);
  else
    overran = true;
}

void FeedBreak() {
  break_pending.store(true);
}

bool BreakPending() {
  return break_pending.load();
}

bool KeyWaiting() {
  return !buffer.empty();
}

void NoteWork() {
  work_since_check = true;
}

void LookForInput(Host::PumpReason why) {
  Host& host = ActiveHost();
  if (int64_t interval = host.LookIntervalMicros(); interval > 0) {
    int64_t now = host.LocalMicros();
    int64_t since = now - last_look;
    // A clock set back makes the next look due at once.
    if (looked && since >= 0 && since < interval) return;
    looked = true;
    last_look = now;
  }
  host.PumpInput(0, why);
}

void CheckBreak() {
  if (!break_pending.exchange(false)) return;
  ClearKeys();
  ActiveHost().Console("^C\n", kBreakAttribute);
  Halt(kBreakExitCode);
}

void Int16(Regs& r) {
  ServiceEntry();
  CheckBreak();
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      ReadKey(r);
      break;
    case 0x01:
    case 0x11:
      CheckKey(r);
      break;
    case 0x02:
    case 0x12:
      ShiftFlags(r, r.ah() == 0x12);
      break;
    default:
      break;
  }
}

uint8_t InPort(uint16_t port) {
  ServiceEntry();
  constexpr uint16_t kKeyboardData = 0x60;
  constexpr uint8_t kFloatingBus = 0xFF;
  if (port != kKeyboardData) return kFloatingBus;
  return buffer.empty() ? last_port60 : buffer.front().port60;
}

}  // namespace machine
