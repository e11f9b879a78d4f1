// The machine's shape from the SIFTWISE_* variables of the environment.
#pragma once

#include <string>

#include "machine/host.h"

namespace machine::terminal {

// Reads every numeric setting that is set (through `lookup`, which answers like getenv)
// into config. Returns "" when all of them are good, else the message that refuses the
// start, naming the first bad one and what it may be.
std::string ReadMachineSettings(MachineConfig& config, const char* (*lookup)(const char*));

}  // namespace machine::terminal
