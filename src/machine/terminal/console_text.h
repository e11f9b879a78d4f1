// Console text of the run time (the start-up screen, the exit messages) as ordinary
// terminal output on the normal screen.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace machine::terminal::console {

// The terminal bytes of teletype text in a colour attribute.
std::string TerminalText(std::string_view cp437, uint8_t attribute, bool utf8);

// Written at once, or held back while the full-screen view is up and written by Flush.
void Write(std::string_view cp437, uint8_t attribute, bool utf8, bool hold);
void Flush();

}  // namespace machine::terminal::console
