// The class ids of the connection object in the order they are tried, with the version number each
// gives (0: computed from the object) and the prefix of its failure text. The two older ids are
// constants of older object models; no class of this system has them.
#pragma once

#include <cstdint>

#include "kx/types.h"

struct ConnectionClass {
  const CLSID* clsid;
  int32_t version;  // 0: ComputeVersionNumber
  const char16_t* failurePrefix;
};

inline constexpr CLSID kConnectionClsid750 = {0xF4E856AC, 0xFCD7, 0x11D4, {0x9D, 0x8A, 0x00, 0x01, 0x02, 0x9D, 0xEA, 0xF5}};
inline constexpr CLSID kConnectionClsid720 = {0x4F5C33EA, 0x62AD, 0x11D2, {0xAF, 0x47, 0x00, 0x60, 0x08, 0x55, 0x29, 0x8D}};

// Attempts 1 to 3.
const ConnectionClass& ConnectionClassOf(int attempt);
inline constexpr int kConnectionClassCount = 3;
