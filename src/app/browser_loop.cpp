// The browser loop while the list view and the key map are not there yet: it keeps the
// clock and the mouse alive and leaves on Esc.
#include "app/browser_loop.h"

#include "platform/crt.h"
#include "ui/mouse.h"
#include "ui/screen.h"
#include "ui/title_line.h"

namespace {

constexpr uint8_t kEsc = 0x1B;

}  // namespace

void BrowserLoop() {
  HideTextCursor();
  DrawTitleLine();
  for (;;) {
    ClockTick(true);
    if (crt::KeyPressed()) {
      uint8_t key = crt::ReadKey();
      if (key == 0)
        crt::ReadKey();  // the scan code of an extended key: nothing uses it yet
      else if (key == kEsc)
        break;
    }
    MousePoll();
  }
  ShowTextCursor();
}
