// Interfaces the COM runtime tests implement, declared by hand.
#pragma once

#include "kx/com/com_base.h"

inline constexpr IID IID_IKxTestA = {0x6a1f0001, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x20, 0x00, 0x00, 0x00, 0x00, 0x01}};
// The implementations write through value without a null check, so callers must pass a valid
// pointer.
struct IKxTestA : public IUnknown {
  virtual HRESULT GetA(LONG* value) = 0;
};
// Ties the id to the type, for templates that are given only the interface type, such as
// KxSupportErrorInfoFor.
KX_DECLARE_IID(IKxTestA, IID_IKxTestA);

inline constexpr IID IID_IKxTestB = {0x6a1f0002, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x20, 0x00, 0x00, 0x00, 0x00, 0x02}};
struct IKxTestB : public IUnknown {
  virtual HRESULT GetB(LONG* value) = 0;
};
KX_DECLARE_IID(IKxTestB, IID_IKxTestB);

inline constexpr IID IID_IKxTestC = {0x6a1f0003, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x20, 0x00, 0x00, 0x00, 0x00, 0x03}};
struct IKxTestC : public IUnknown {
  virtual HRESULT GetC(LONG* value) = 0;
};
KX_DECLARE_IID(IKxTestC, IID_IKxTestC);

// Never implemented by any test class.
inline constexpr IID IID_IKxTestMissing = {0x6a1f00ff, 0x51c2, 0x4e0b, {0x9a, 0x11, 0x20, 0x00, 0x00, 0x00, 0x00, 0xff}};
// Needs no methods, because the tests use only its id, as one that QueryInterface must refuse.
struct IKxTestMissing : public IUnknown {};
KX_DECLARE_IID(IKxTestMissing, IID_IKxTestMissing);
