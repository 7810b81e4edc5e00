// The test-set id of a test-set argument, the default test set's name and the reading of a test-set
// argument.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/comutil.h"

// The default test set's name in Japanese (the four characters of "standard setting").
inline constexpr const char16_t* kJapaneseDefaultTestSetName = u"\u6A19\u6E96\u8A2D\u5B9A";

// The test-set id of `argument`: from version 800 a folder path, a backslash and the name (a bare
// name is compared with the default test set's name: 0 when equal, -1 otherwise, never cached),
// below 800 the name alone; -1 when not found. Found ids are cached in TestSetIds for the session.
// Failures go to the log of exported calls only.
int32_t get_cycle_id(const std::u16string& argument);

// The default test set's name: "default", or the Japanese name when the project has a test set of
// that name. 1 without a connection object (up to 920 with "default"), else 0; a failure keeps
// "default".
int32_t DefaultTestSetName(std::u16string& name);

// Reads a plain name or a field record ("test_set", "testcycle_id"); a designator whose test id
// differs from a non-negative `expectedTestKey` is dropped.
void ParseTestSetArgument(std::u16string_view argument, int32_t expectedTestKey, std::u16string& name,
                          _variant_t& designator);
