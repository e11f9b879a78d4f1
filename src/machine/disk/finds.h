// The directory-search engine behind both the plain and the long-file-name finds.
#pragma once

#include <cstdint>
#include <string_view>

#include "machine/disk/entry_facts.h"

namespace machine::disk {

// Directory searches (dos_find.cpp)

// Its names are valid while the search that found it goes on, until its next call.
struct FoundEntry {
  std::string_view long_name;   // code page 437
  std::string_view short_name;  // the alias
  EntryFacts facts;
};

enum class MatchRule { ShortFcb, Long };

// Starts a search; the result is a search id (> 0) or the negated DOS error.
int StartSearch(std::string_view pattern, uint8_t allowed, uint8_t required, MatchRule rule);
// The next entry of a search at position *position; advances it. false at the end.
bool NextFound(int id, uint32_t* position, FoundEntry* found);
bool SearchExists(int id);
void EndSearch(int id);
void ResetSearches();

}  // namespace machine::disk
