// The exit handler sits in the run time's exit chain, so it runs whatever ends the program:
// it gives back the expanded memory, says why a failed run ended, and puts the window
// title and the text cursor back as they were.
#include "app/exit_handler.h"

#include "filelist/file_list_store.h"
#include "machine/machine.h"
#include "platform/crt.h"
#include "platform/formatting.h"
#include "platform/screen.h"
#include "platform/windowing.h"

namespace {

constexpr uint8_t kExitColour = 0x07;

machine::ExitProcedure saved_exit_proc = nullptr;

}  // namespace

void InstallExitHandler() {
  saved_exit_proc = machine::ExitProc;
  machine::ExitProc = ExitHandler;
}

void ExitHandler() {
  machine::ExitProc = saved_exit_proc;  // the chain goes on after this handler
  TextColour = kExitColour;
  for (int group = 0; group < AllocatedGroupCount; ++group) {
    if (EmsRelease(GroupHandles[group]) != 0)
      crt::WriteLn("Couldn't deallocate handle " + DecimalText(group) + "=" +
                   DecimalText(GroupHandles[group]));
  }
  if (machine::ExitCode > 0) {
    crt::WriteLn("Siftwise - Exit due to Error: " + DecimalText(machine::ExitCode));
    crt::WriteLn(LastErrorMessage);
  }
  SetWindowTitle(SavedWindowTitle());
  ShowTextCursor();
}
