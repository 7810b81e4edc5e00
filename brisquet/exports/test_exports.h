// What the test exports offer the library's other exports besides kxapi.h.
#pragma once

#include <cstdint>
#include <string>

// The subject path of a test into `text`: 0 (an empty text when its subject field or the path
// cannot be read), 2 when the test item is no object or the look-up fails before it (with its
// message), 1 without a connection object. Not exported.
int32_t GetTestSubjectPathText(int32_t testKey, std::u16string& text);
