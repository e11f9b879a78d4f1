// A greedy match with one resumable star: each star first takes nothing and, on a mismatch
// later on, one more character. Only the last star ever needs to resume, so the work is
// bounded by name length times wildcard length and no step limit can cut a true match short.
#include "search/wildcard.h"

#include <cstddef>

#include "platform/formatting.h"

bool WildcardMatch(std::string_view name, std::string_view wildcard) {
  constexpr size_t kNone = std::string_view::npos;
  size_t n = 0, w = 0, star = kNone, resume = 0;
  while (n < name.size()) {
    if (w < wildcard.size() && wildcard[w] == '*') {
      star = w++;
      resume = n;
    } else if (w < wildcard.size() &&
               (wildcard[w] == '?' || UpperAscii(wildcard[w]) == UpperAscii(name[n]))) {
      ++w;
      ++n;
    } else if (star != kNone) {
      w = star + 1;  // the last star takes one more character and the rest is tried again
      n = ++resume;
    } else {
      return false;
    }
  }
  while (w < wildcard.size() && wildcard[w] == '*') ++w;
  return w == wildcard.size();
}
