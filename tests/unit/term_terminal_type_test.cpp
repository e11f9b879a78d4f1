// Which terminals the program refuses before it takes them: only the terminfo description
// of TERM decides, inside tmux too.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "machine/terminal/terminal_type.h"

namespace {

using machine::terminal::DescribeTerminal;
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

}  // namespace
