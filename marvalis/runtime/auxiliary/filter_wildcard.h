// The name patterns of transfer filters: '*' matches any run of characters (none included), '?'
// one character or none, any other character itself without regard to case. A name matches when
// the whole pattern matches the whole name.
#pragma once

#include "kx/types.h"

namespace NAuxiliary {

bool MatchesFilterPattern(const WCHAR* pattern, const WCHAR* name);

// True for a pattern that takes every name: a '*' followed only by '*' and '.', with no '*' after
// two or more consecutive dots ("*", "*.*", "**").
bool IsAllFilesPattern(const WCHAR* pattern);

// Whether two wildcard patterns can stand for each other in a transfer: both take every name,
// or the stretches from their first to their last wildcard are equal without regard to case.
bool AreWildcardsCompatible(const WCHAR* one, const WCHAR* other);

}  // namespace NAuxiliary
