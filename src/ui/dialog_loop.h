// The key loop every dialog runs: tick the clock, look for a key without waiting, read it
// with its extended flag, hand it to the dialog.
#pragma once

#include <cstdint>
#include <functional>

#include "ui/keys.h"

struct DialogKey {
  uint8_t code = keys::kNoKey;  // the character, or the scan code of a two-code key
  bool extended = false;        // code is the second code of a two-code key
};

// One pass: ClockTick (with the idle probe), then the key waiting, if any; false when none
// waits.
bool PollDialogKey(DialogKey& key);

enum class DialogStep { Continue, Close };

// Polls until keys arrive and hands each to handle until it answers Close.
void RunDialogLoop(const std::function<DialogStep(const DialogKey&)>& handle);
