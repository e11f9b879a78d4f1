// The help window: one topic of SIFTWISE.HLP, 15 lines at a time over the middle of the
// screen, scrolled with Up and Down and closed with Esc or Enter, the screen put back as it
// was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kHelpPageRows = 15;
constexpr int kHelpLineLimit = 200;  // lines a topic may hold; the rest is not shown
constexpr size_t kHelpLineWidth = 80;

// Topic numbers of the callers.
constexpr int16_t kBrowserHelpTopic = 1;
constexpr int16_t kSortHelpTopic = 10;

// The loaded topic: its text lines and, last, the header that ended it (if any).
extern std::vector<std::string> HelpLines;

void ShowHelp(int16_t topic);
// The steps of ShowHelp, for its tests: loading a topic (one empty line when the file or
// the topic is missing), the window's key loop and one page.
void LoadHelpTopic(const std::string& path, int16_t topic);
void RunHelpWindow();
void DrawHelpPage(int top);
uint8_t HelpLineColour(const std::string& line);
