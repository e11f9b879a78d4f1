// The order of the whole run: the layers, the start-up sequence, the browser, and the
// shutdown of a normal end. Every other end leaves through FatalError or the run time,
// and ExitHandler runs at all of them.
#include "app/program.h"

#include "app/browser_loop.h"
#include "app/startup.h"
#include "config/settings.h"
#include "platform/clipboard.h"
#include "platform/crt.h"
#include "platform/long_name_layer.h"
#include "ui/screen.h"

namespace {

constexpr uint8_t kConsoleColour = 0x07;

}  // namespace

void ProgramEntry() {
  TextColour = kConsoleColour;
  InitLongNameLayer();
  ClipboardInit();

  RunStartupSequence();
  BrowserLoop();

  TextColour = kConsoleColour;
  crt::ClrScr();
  WriteIniFile();
}
