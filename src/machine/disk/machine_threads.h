// The machine's own threads beside the program's. Each pool of them (directories read ahead,
// files read ahead, a large listing's stats) starts its threads here: every signal is blocked in
// them, so that signals reach the program's thread, and a child of a fork starts none.
#pragma once

#include <functional>

namespace machine::disk {

// How many threads a pool of at most `most` may have: none on one core or in a child of a fork
// made once threads ran (their pools stayed with the parent), else one fewer than the cores.
unsigned ThreadsAllowed(unsigned most);

// Starts up to count detached threads, thread k running body(k); how many started.
unsigned StartThreads(unsigned count, const std::function<void(unsigned)>& body);

// This process is a child of a fork made after the machine's threads started: none of them runs
// here, and what they would have done the program's thread does itself.
bool ForkedChild();

}  // namespace machine::disk
