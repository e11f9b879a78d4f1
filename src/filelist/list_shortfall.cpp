// The notice of what a listing or search left out.
#include "filelist/list_shortfall.h"

#include "filelist/file_entry.h"
#include "platform/formatting.h"

// Turns the counts in Shortfall into one line of text. Listings and searches add to the counts
// after ResetShortfall; AnyShortfall and ShortfallText test the same fields, so a new count has to
// be added to both.
ListShortfall Shortfall;
std::string CutListingDirectory;

namespace {

std::string Counted(int32_t n, const char* one, const char* many) {
  return DecimalText(n) + " " + (n == 1 ? one : many);
}

void Join(std::string& text, const std::string& part) {
  // The space goes only between parts, so the first notice has none before it.
  if (!text.empty()) text += ' ';
  text += part;
}

}  // namespace

void ResetShortfall() {
  // CutListingDirectory is left as it is here; ResetList clears it.
  Shortfall = ListShortfall();
}

bool AnyShortfall() {
  const ListShortfall& s = Shortfall;
  return s.held > 0 || s.search_full || s.unsearched > 0 || s.too_deep > 0 || s.not_deleted > 0;
}

std::string ShortfallText() {
  std::string text;
  const ListShortfall& s = Shortfall;
  if (s.held > 0)
    Join(text,
         "List Full: " + DecimalText(s.listed) + " of " + DecimalText(s.held) + " entries listed.");
  if (s.search_full) Join(text, "List Full at " + DecimalText(kListLimit) + " entries.");
  if (s.unsearched > 0)
    Join(text, Counted(s.unsearched, "directory", "directories") + " could not be searched.");
  if (s.too_deep > 0) Join(text, Counted(s.too_deep, "entry", "entries") + " too deep to reach.");
  if (s.not_deleted > 0)
    Join(text, Counted(s.not_deleted, "entry", "entries") + " could not be deleted.");
  return text;
}
