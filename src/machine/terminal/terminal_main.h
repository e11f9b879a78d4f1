// The real machine: a Linux terminal. Main checks that it has one, builds the machine from
// the SIFTWISE_* settings, runs the program on it and gives back the terminal as it was.
#pragma once

namespace machine::terminal {

int Main(int argc, char** argv, void (*entry)());

}  // namespace machine::terminal
