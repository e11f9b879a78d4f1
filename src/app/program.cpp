// The order of the whole run: the layers, the start-up sequence, the browser, and the
// shutdown of a normal end. Every other end leaves through FatalError or the run time,
// and ExitHandler runs at all of them.
#include "app/program.h"

#include <algorithm>

#include "app/browser_loop.h"
#include "app/exit_handler.h"
#include "app/startup.h"
#include "config/settings.h"
#include "filelist/file_list_store.h"
#include "platform/clipboard.h"
#include "platform/crt.h"
#include "platform/long_name_layer.h"
#include "platform/windowing.h"
#include "ui/screen.h"
#include "ui/title_line.h"

namespace {

constexpr uint8_t kConsoleColour = 0x07;

// The state that the start-up sequence and the exit handler rely on, as a freshly loaded
// program has it: nothing allocated, no error, no clock drawn. A second run in the same
// process (the tests run many) starts from here too.
void ClearRunState() {
  LastErrorMessage.clear();
  std::fill(std::begin(GroupHandles), std::end(GroupHandles), 0);
  AllocatedGroupCount = 0;
  CurrentGroup = kNoGroup;
  EntryCount = 0;
  TaggedCount = 0;
  IdleProbeTicks = 0;
  LastSecond = 0;
  ResetProgress();
}

}  // namespace

void ProgramEntry() {
  ClearRunState();
  TextColour = kConsoleColour;
  InitLongNameLayer();
  ClipboardInit();

  RunStartupSequence();
  BrowserLoop();

  TextColour = kConsoleColour;
  crt::ClrScr();
  WriteIniFile();
}
