// The object model's error results that many tests expect, written out as numbers so that a test
// checks the code a client sees, not the name the code under test uses for it.
#pragma once

#include "kx/hresult.h"

namespace kxtest {

constexpr HRESULT kGenError = KX_HR(0x800403EA);            // 1002
constexpr HRESULT kNotConnected = KX_HR(0x800403FD);        // 1021: no project connected
constexpr HRESULT kGroupNotFound = KX_HR(0x800405C8);       // 1480
constexpr HRESULT kServerNotConnected = KX_HR(0x80040640);  // 1600
constexpr HRESULT kUnexpected = KX_HR(0x80041388);          // 5000
constexpr HRESULT kInvalidParam = KX_HR(0x800413EC);        // 5100
constexpr HRESULT kNotInitialized = KX_HR(0x80041450);      // 5200

}  // namespace kxtest
