// The wildcard matcher of the searches: a name against a wildcard, the way the user reads
// one. "*" takes any run of characters (none included), "?" takes exactly one, anything else
// stands for itself without regard to case (a-z against A-Z; bytes above 7Fh exactly).
// "*.*" therefore needs a dot in the name.
#pragma once

#include <string_view>

bool WildcardMatch(std::string_view name, std::string_view wildcard);
