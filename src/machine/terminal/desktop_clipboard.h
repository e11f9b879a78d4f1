// The desktop's clipboard, reached from a terminal program: a Wayland or X helper program
// when a display is there, otherwise the terminal itself (OSC 52), which also works over SSH
// and inside tmux.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace machine::terminal::clipboard {

std::string Base64(std::string_view bytes);
// The terminal sequence that sets the clipboard to the UTF-8 text.
std::string Osc52(std::string_view utf8);
// A sequence for the terminal that GNU screen runs in: screen takes no OSC 52 itself but
// hands the content of a DCS string on unchanged, so the sequence goes in pieces short
// enough for screen's string buffer, each in a string of its own, which the terminal
// outside reads as the one sequence.
std::string ThroughScreen(std::string_view sequence);

// A helper program that takes the text on its standard input.
struct Helper {
  std::string program;  // full path
  std::vector<std::string> arguments;
};

// The program file of that name in a PATH-style list of directories ("" when none).
std::string FindInPath(std::string_view name, std::string_view path_list);
// The helpers the session offers, first choice first: wl-copy under Wayland, then xclip and
// xsel under X. Empty or missing variables count as absent.
std::vector<Helper> Helpers(const char* wayland_display, const char* display,
                            const char* path_list);
// Runs the helper without a shell, the text on its standard input, its output discarded;
// true when it took all of the text and ended with status 0. A helper that hangs is given up
// (and killed) after a few seconds.
bool RunHelper(const Helper& helper, std::string_view text);

// Sets the clipboard to the UTF-8 text through the first way that works; the terminal's
// sequence, the last way, cannot tell whether it was taken and counts as sent. Where GNU
// screen may be what reads it (inside_screen), the sequence goes both as it is and through
// screen: whichever of screen and tmux is the one inside takes its own form and drops the
// other.
void Set(std::string_view utf8, bool inside_screen);

}  // namespace machine::terminal::clipboard
