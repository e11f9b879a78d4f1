// The desktop clipboard of the terminal back end: base64 and the OSC 52 sequence, the choice
// of helper programs, and a helper run with the text on its input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "machine/scripted/scripted_machine.h"
#include "machine/terminal/desktop_clipboard.h"

namespace {

namespace cb = machine::terminal::clipboard;

TEST(DesktopClipboard, Base64AndOsc52) {
  struct Case {
    std::string bytes;
    std::string base64;
  };
  // Lengths 0 to 4 walk through the padding: one byte left over ends in two "=", two bytes left
  // over in one. The last row passes its length because its zero byte would otherwise end the
  // string after FFh FEh.
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"C:\\X\n", "QzpcWAo="},
      {std::string("\xFF\xFE\x00\x80", 4), "//4AgA=="},
  };
  for (const Case& c : cases) EXPECT_EQ(cb::Base64(c.bytes), c.base64) << c.bytes;
  EXPECT_EQ(cb::Osc52("C:\\X\n"), "\x1b]52;c;QzpcWAo=\x07");
}

// Through GNU screen the sequence goes in pieces of at most 128 bytes, each in a DCS string
// of its own, which put together again give the sequence.
TEST(DesktopClipboard, ThroughScreenInPieces) {
  for (size_t size : {0u, 1u, 127u, 128u, 129u, 256u, 90000u}) {
    std::string sequence;
    for (size_t i = 0; i < size; ++i) sequence += char('A' + i % 26);
    std::string wrapped = cb::ThroughScreen(sequence), joined;
    size_t pieces = 0;
    for (size_t at = 0; at < wrapped.size(); ++pieces) {
      ASSERT_EQ(wrapped.compare(at, 2, "\x1bP"), 0) << size;
      size_t end = wrapped.find("\x1b\\", at);
      ASSERT_NE(end, std::string::npos) << size;
      EXPECT_LE(end - at - 2, 128u) << size;
      joined += wrapped.substr(at + 2, end - at - 2);
      at = end + 2;
    }
    EXPECT_EQ(joined, sequence) << size;
    EXPECT_EQ(pieces, (size + 127) / 128) << size;
  }
}

std::string MakeProgram(const std::string& dir, const std::string& name, const std::string& body) {
  std::string path = dir + "/" + name;
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  // The temporary stream is already destroyed here, so the script is written out and closed before
  // it becomes executable and is run.
  chmod(path.c_str(), 0755);
  return path;
}

TEST(DesktopClipboard, HelpersFollowTheSession) {
  std::string bin = scripted::TempDir("bin"), other = scripted::TempDir("bin");
  for (const char* name : {"wl-copy", "xclip"}) MakeProgram(bin, name, "exit 0");
  MakeProgram(other, "xsel", "exit 0");
  std::ofstream(other + "/xclip") << "not a program\n";  // not executable: passed over
  // The directory with xsel stands before the one with xclip, yet the rows below expect xclip
  // first: the order goes by program, not by place on the path.
  std::string path = "relative:" + other + ":" + bin;

  struct Case {
    const char* wayland;
    const char* display;
    std::vector<std::string> programs;
  };
  const Case cases[] = {
      {"wayland-0", ":0", {bin + "/wl-copy", bin + "/xclip", other + "/xsel"}},
      {"wayland-0", nullptr, {bin + "/wl-copy"}},
      {nullptr, ":0", {bin + "/xclip", other + "/xsel"}},
      {"", "", {}},
      {nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> programs;
    for (const cb::Helper& h : cb::Helpers(c.wayland, c.display, path.c_str()))
      programs.push_back(h.program);
    // A null pointer must not be streamed as a C string, so an unset variable prints as "-".
    EXPECT_EQ(programs, c.programs)
        << (c.wayland ? c.wayland : "-") << " " << (c.display ? c.display : "-");
  }
  std::vector<cb::Helper> x = cb::Helpers(nullptr, ":0", bin.c_str());
  ASSERT_EQ(x.size(), 1u);
  EXPECT_EQ(x[0].arguments, (std::vector<std::string>{"-selection", "clipboard", "-in"}));
  EXPECT_EQ(cb::FindInPath("xsel", bin), "");
  EXPECT_EQ(cb::Helpers(nullptr, ":0", nullptr).size(), 0u);
}

TEST(DesktopClipboard, HelperGetsTheTextOnItsInput) {
  std::string dir = scripted::TempDir("helper");
  std::string out = dir + "/taken";
  // A text larger than a pipe holds, with characters a shell would act on.
  std::string text = "$(touch " + dir + "/ran); `x` 'q' \"d\" *\n";
  while (text.size() < 200000) text += text;
  struct Case {
    std::string body;
    bool ok;
    bool wrote;
  };
  const Case cases[] = {
      {"cat > \"$1\"", true, true},
      {"cat > \"$1\"; exit 3", false, true},
      {"exit 0", false, false},  // ended without taking the text
  };
  for (const Case& c : cases) {
    // Without this the third case would find the text the second one left and count as having
    // written it.
    std::remove(out.c_str());
    cb::Helper h{MakeProgram(dir, "helper", c.body), {out}};
    EXPECT_EQ(cb::RunHelper(h, text), c.ok) << c.body;
    std::ifstream in(out);
    std::stringstream got;
    got << in.rdbuf();
    // If the helper made no file, the stream gives nothing, got stays empty and the comparison is
    // false.
    EXPECT_EQ(got.str() == text, c.wrote) << c.body;
  }
  EXPECT_FALSE(cb::RunHelper(cb::Helper{dir + "/missing", {}}, "x"));
  struct stat st;
  EXPECT_NE(stat((dir + "/ran").c_str(), &st), 0) << "the text was run by a shell";
}

}  // namespace
