/*
 * Goes back to the clock between looks at the keyboard instead of blocking in a read, and folds a
 * two-code key's two reads into one DialogKey.
 */
#include "ui/dialog_loop.h"

#include "platform/crt.h"
#include "ui/title_line.h"

bool PollDialogKey(DialogKey& key) {
  key = DialogKey();
  ClockTick(true);
  if (!crt::KeyPressed()) return false;
  key.code = crt::ReadKey();
  if (key.code == 0) {
    key.code = crt::ReadKey();
    key.extended = true;
  }
  return true;
}

void RunDialogLoop(const std::function<DialogStep(const DialogKey&)>& handle) {
  for (;;) {
    DialogKey key;
    if (!PollDialogKey(key)) continue;
    if (handle(key) == DialogStep::Close) return;
  }
}
