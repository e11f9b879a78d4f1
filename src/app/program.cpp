// The order of the whole run: the layers, the start-up sequence, the browser, and the
// shutdown of a normal end. Every other end leaves through FatalError or the run time,
// and ExitHandler runs at all of them.
#include "app/program.h"

#include "app/browser_loop.h"
#include "app/exit_handler.h"
#include "app/startup.h"
#include "config/ini_file.h"
#include "filelist/file_entry.h"
#include "filelist/file_list_store.h"
#include "filelist/list_shortfall.h"
#include "platform/clipboard.h"
#include "platform/crt.h"
#include "platform/long_name_layer.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "platform/windowing.h"
#include "ui/list_view.h"
#include "ui/title_line.h"

namespace {

constexpr uint8_t kConsoleColour = 0x07;

// Every module back to the state a freshly loaded program has: nothing allocated, no
// error, no clock drawn, no settings read. A second run in the same process (the tests run
// many) starts from here too.
void ClearRunState() {
  crt::ResetRunTime();
  ResetFatalError();
  ResetWindowing();
  ResetScreen();
  ResetMouseState();
  ResetTitleLine();
  DropStatusNotice();  // none held from an earlier run
  ResetFileListStore();
  ResetList();
  ResetShortfall();
  ResetIniFile();
  GrepBufferSegment = 0;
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
