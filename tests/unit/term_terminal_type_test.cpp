// Which terminals the program refuses before it takes them: only the terminfo description
// of TERM decides, inside tmux too. How the PC's colours are named to each.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "machine/terminal/terminal_type.h"

namespace {

using machine::terminal::DescribeTerminal;
using machine::terminal::Palette;
using machine::terminal::TerminalDescription;

// Sets a variable for the life of the object (unset: nullopt), then puts the old one back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedVariable() { Set(old_); }

 private:
  void Set(const std::optional<std::string>& value) {
    if (value)
      setenv(name_, value->c_str(), 1);
    else
      unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

TEST(TermTerminalType, OnlyTheDescriptionDecides) {
  struct Case {
    std::optional<std::string> term;
    std::optional<std::string> tmux;
    std::string refusal;
  };
  const Case cases[] = {
      {"xterm", std::nullopt, ""},
      {"screen", "/tmp/tmux-0/default,1,0", ""},
      {"dumb", std::nullopt, "siftwise: this terminal cannot place the cursor (TERM=dumb)"},
      {"dumb", "/tmp/tmux-0/default,1,0",
       "siftwise: this terminal cannot place the cursor (TERM=dumb)"},
      {"no-such-terminal", std::nullopt,
       "siftwise: cannot drive this terminal (TERM=no-such-terminal)"},
      {"", std::nullopt, "siftwise: cannot drive this terminal (TERM=)"},
      {std::nullopt, std::nullopt, "siftwise: cannot drive this terminal (TERM=)"},
  };
  for (const Case& c : cases) {
    ScopedVariable term("TERM", c.term), tmux("TMUX", c.tmux);
    TerminalDescription description;
    EXPECT_EQ(DescribeTerminal(description), c.refusal) << c.term.value_or("(unset)");
  }
}

// The title stack is known from TERM alone: st and rxvt and their variants lack it.
TEST(TermTerminalType, TitleStackByTerminalFamily) {
  struct Case {
    const char* term;
    bool stack;
  };
  const Case cases[] = {
      {"xterm", true},
      {"xterm-256color", true},
      {"tmux-256color", true},
      {"screen", true},
      {"stterm-256color", false},
      {"st", false},
      {"st-256color", false},
      {"st-meta-256color", false},
      {"stterm", false},
      {"rxvt", false},
      {"rxvt-unicode-256color", false},
      {"rxvt-unicode", false},
      {"sun", true},
      {"stv52", true},
      {"rxvtx", true},
      {"", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine::terminal::HasTitleStack(c.term), c.stack) << c.term;
  }
}

TEST(TermTerminalType, PaletteByColoursAndColorterm) {
  struct Case {
    int colours;
    bool rgb;
    const char* colorterm;
    bool in_screen;
    Palette palette;
  };
  const Case cases[] = {
      {8, false, "", false, Palette::kAnsi},
      {16, false, "", false, Palette::kAnsi},
      {88, false, "", false, Palette::kAnsi},  // rxvt's 88 have another cube
      {256, false, "", false, Palette::kIndexed},
      {256, false, "", true, Palette::kIndexed},
      {256, false, "truecolor", false, Palette::kDirect},
      {256, false, "24bit", false, Palette::kDirect},
      {8, false, "truecolor", false, Palette::kDirect},    // COLORTERM knows better than TERM=xterm
      {256, false, "truecolor", true, Palette::kIndexed},  // screen takes no direct colour
      {16, false, "truecolor", true, Palette::kAnsi},
      {256, false, "yes", false, Palette::kIndexed},
      {1 << 24, false, "", false, Palette::kDirect},   // xterm-direct
      {256, true, "", false, Palette::kDirect},        // the RGB flag
      {0, false, "truecolor", false, Palette::kAnsi},  // no colours at all
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine::terminal::PaletteFor(c.colours, c.rgb, c.colorterm, c.in_screen), c.palette)
        << c.colours << " " << c.colorterm << " " << c.in_screen;
  }
}

TEST(TermTerminalType, InsideScreen) {
  struct Case {
    const char* term;
    bool tmux, sty;
    bool screen;
  };
  const Case cases[] = {
      {"screen", false, true, true},
      {"screen-256color", false, false, true},  // su or sudo drop STY
      {"screen.xterm-256color", false, true, true},
      {"screen-256color", true, false, false},  // tmux's TERM of old
      {"screen-256color", true, true, true},    // tmux and screen: screen may be inside
      {"tmux-256color", true, true, false},     // tmux inside screen
      {"xterm-256color", false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine::terminal::InsideScreen(c.term, c.tmux, c.sty), c.screen)
        << c.term << " " << c.tmux << " " << c.sty;
  }
}

// Inside tmux, tmux takes the repeats and erases its own description leaves out; a GNU
// screen inside tmux (STY set, TMUX inherited) takes none.
TEST(TermTerminalType, RepeatAndEraseWhereTheyAreTaken) {
  struct Case {
    const char* term;
    std::optional<std::string> tmux, sty;
    bool extras;
  };
  const Case cases[] = {
      {"screen-256color", "/tmp/tmux-0/default,1,0", std::nullopt, true},
      {"screen-256color", "/tmp/tmux-0/default,1,0", "1.pts-0.host", false},
      {"screen-256color", std::nullopt, "1.pts-0.host", false},
      {"tmux-256color", "/tmp/tmux-0/default,1,0", "1.pts-0.host", true},
  };
  for (const Case& c : cases) {
    ScopedVariable term("TERM", c.term), tmux("TMUX", c.tmux), sty("STY", c.sty);
    TerminalDescription description;
    ASSERT_EQ(DescribeTerminal(description), "") << c.term;
    EXPECT_EQ(description.traits.repeat, c.extras) << c.term << " " << c.sty.value_or("-");
    EXPECT_EQ(description.traits.erase, c.extras) << c.term << " " << c.sty.value_or("-");
  }
}

// The whole choice from the environment and the terminfo descriptions.
TEST(TermTerminalType, PaletteFromTheEnvironment) {
  struct Case {
    const char* term;
    std::optional<std::string> colorterm, tmux, sty;
    Palette palette;
  };
  const Case cases[] = {
      {"xterm", std::nullopt, std::nullopt, std::nullopt, Palette::kAnsi},
      {"xterm-256color", std::nullopt, std::nullopt, std::nullopt, Palette::kIndexed},
      {"xterm-256color", "truecolor", std::nullopt, std::nullopt, Palette::kDirect},
      {"tmux-256color", "truecolor", "/tmp/tmux-0/default,1,0", std::nullopt, Palette::kDirect},
      {"screen-256color", std::nullopt, std::nullopt, "1.pts-0.host", Palette::kIndexed},
      {"screen-256color", "truecolor", std::nullopt, "1.pts-0.host", Palette::kIndexed},
      {"screen", "truecolor", std::nullopt, "1.pts-0.host", Palette::kAnsi},
      {"xterm-direct", std::nullopt, std::nullopt, std::nullopt, Palette::kDirect},
  };
  for (const Case& c : cases) {
    ScopedVariable term("TERM", c.term), colorterm("COLORTERM", c.colorterm), tmux("TMUX", c.tmux),
        sty("STY", c.sty);
    TerminalDescription description;
    std::string refusal = DescribeTerminal(description);
    // xterm-direct comes with the fuller terminfo database (ncurses-term) only.
    if (!refusal.empty() && std::string(c.term) == "xterm-direct") continue;
    ASSERT_EQ(refusal, "") << c.term;
    EXPECT_EQ(description.traits.palette, c.palette)
        << c.term << " " << c.colorterm.value_or("-") << " " << c.sty.value_or("-");
  }
}

}  // namespace
