// Inflation of gzip response bodies (RFC 1952). Several members one after another are inflated
// one after another, as servers that compress in pieces send them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// True with the inflated bytes in `output`. False, with `output` empty, when the data is not a
// complete gzip stream (bad header, damaged data, failed check sum, truncated, trailing bytes
// that are no gzip member) or when the inflated size would pass `maximumOutput`.
bool GzipInflate(const uint8_t* input, size_t size, std::vector<uint8_t>& output, size_t maximumOutput);
