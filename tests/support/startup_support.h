// Helpers for the start-up tests: the console output with neighbouring runs of the same
// colour joined, so that tests do not depend on how the text was split into writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "machine/scripted/scripted_machine.h"

namespace startup_test {

struct Piece {
  uint8_t attribute;
  std::string text;
  bool operator==(const Piece& other) const = default;
};

inline void PrintTo(const Piece& piece, std::ostream* out) {
  char attribute[8];
  std::snprintf(attribute, sizeof attribute, "%02X", piece.attribute);
  *out << attribute << ":\"";
  for (char c : piece.text) {
    if (c == '\n')
      *out << "\\n";
    else
      *out << c;
  }
  *out << '"';
}

inline std::vector<Piece> JoinedConsole() {
  std::vector<Piece> runs;
  for (const scripted::ConsoleRun& run : scripted::ConsoleOutput()) {
    if (run.text.empty()) continue;
    if (!runs.empty() && runs.back().attribute == run.attribute)
      runs.back().text += run.text;
    else
      runs.push_back({run.attribute, run.text});
  }
  return runs;
}

// The runs up to and including the first one whose text begins with `text`.
inline std::vector<Piece> RunsUntil(const std::vector<Piece>& runs, const std::string& text) {
  std::vector<Piece> head;
  for (const Piece& run : runs) {
    head.push_back(run);
    if (run.text.rfind(text, 0) == 0) break;
  }
  return head;
}

// The text of the screen cells from column `from` to `to` of a row.
inline std::string Cells(int row, int from, int to) {
  return scripted::ScreenRow(row).substr(from - 1, to - from + 1);
}

}  // namespace startup_test
