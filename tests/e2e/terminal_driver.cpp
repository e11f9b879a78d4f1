// A stand-in program on the real terminal machine, for end-to-end runs of what the terminal
// back end does around child programs: it clears the screen into the full-screen view,
// shows a line, runs the program named by DRIVER_CHILD through the DOS loader at each "r",
// shows every other key it reads, and ends at Esc.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fileops/open_execute.h"
#include "machine/machine.h"
#include "machine/terminal/terminal_main.h"

namespace {

constexpr uint8_t kGrey = 0x07, kEsc = 0x1B;
constexpr int kRowBytes = 160;

const char* child = "";

void Show(int row, std::string_view text) {
  uint8_t* cell = machine::Far(machine::kVideoSegment, uint16_t(row * kRowBytes));
  for (size_t i = 0; i < 80; ++i) {
    cell[2 * i] = uint8_t(i < text.size() ? text[i] : ' ');
    cell[2 * i + 1] = kGrey;
  }
}

void Entry() {
  machine::Regs clear;
  clear.ax = 0x0600;  // scroll up, AL=0: the whole window blank
  clear.set_bh(kGrey);
  clear.dx = 0x184F;
  machine::Int10(clear);
  int runs = 0;
  Show(0, "DRIVER READY runs: 0");
  for (;;) {
    machine::Regs key;
    key.ax = 0x0000;
    machine::Int16(key);
    if (key.al() == kEsc) return;
    if (key.al() == 'r') {
      ExecuteProgram(child, "");
      Show(0, "DRIVER READY runs: " + std::to_string(++runs));
    } else {
      char text[32];
      std::snprintf(text, sizeof text, "KEY %04X", key.ax);
      Show(1, text);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* name = std::getenv("DRIVER_CHILD")) child = name;
  return machine::terminal::Main(argc, argv, Entry);
}
