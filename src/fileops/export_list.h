// The export of the list: the paths of its entries, one per line, to a text file, to the
// Windows clipboard, or to both.
#pragma once

#include <cstdint>
#include <string_view>

constexpr uint32_t kClipboardBufferSize = 65535;  // the most one clipboard call hands over

// Writes the DisplayPath of every entry but the first (of the tagged ones only when
// selected_only), each followed by CR LF: to the file name unless clipboard_only, or the name
// is empty, "CON" or "CON."; and to the clipboard whenever Windows offers one, as far as the
// lines fit into kClipboardBufferSize bytes with the closing zero. A name that is the console
// device (CON or CON. as the last part of the path) writes no file. False when a file was
// created but not written whole (a full disk); nothing else is reported.
bool WriteList(std::string_view name, bool clipboard_only, bool selected_only);
