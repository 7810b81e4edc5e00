// The class ids and program ids of the test server module (test_server.cpp).
#pragma once

#include "kx/com/com_base.h"

inline constexpr CLSID CLSID_KxTestServerThing = {0x6a1f3001, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x50, 0, 0, 0, 0, 1}};
inline constexpr CLSID CLSID_KxTestServerSingleton = {0x6a1f3002, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x50, 0, 0, 0, 0, 2}};
inline constexpr CLSID CLSID_KxTestServerHidden = {0x6a1f3003, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x50, 0, 0, 0, 0, 3}};
inline constexpr GUID LIBID_KxTestServerLib = {0x6a1f3000, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x50, 0, 0, 0, 0, 0}};

// GetA answers of the classes.
constexpr LONG kServerThingA = 100;
constexpr LONG kServerSingletonA = 200;
