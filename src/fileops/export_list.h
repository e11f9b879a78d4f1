// The export of the list: the paths of its entries, one per line, to a text file, to the
// Windows clipboard, or to both.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr uint32_t kClipboardBufferSize = 65535;  // the most one clipboard call hands over

// Writes the DisplayPath of every entry but the first (of the tagged ones only when
// selected_only), each followed by CR LF: to the file name unless clipboard_only, or the name
// is empty, "CON" or "CON."; and to the clipboard whenever Windows offers one, as far as the
// lines fit into kClipboardBufferSize bytes with the closing zero. A name that is the console
// device (CON or CON. as the last part of the path) writes no file. Nothing is shown; the
// result says what was done.
struct ExportResult {
  bool clipboard = false;       // the clipboard services took the text
  int32_t clipboard_lines = 0;  // the lines in it
  bool file = false;            // the file was created
  std::string file_name;        // its name, as DOS got it
  bool whole = true;            // a file created was written whole (not on a full disk)
};
ExportResult WriteList(std::string_view name, bool clipboard_only, bool selected_only);
