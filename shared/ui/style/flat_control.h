// IFlatControl: the mark of the flat controls. A widget that implements it (a C++ mixin, found by
// dynamic_cast) takes the style afresh in UpdateStyle: re-reads its colours and font from the
// global style and repaints. Its interface id is kept for the controls that register it.
#pragma once

#include "kx/guid.h"

// {72A33B40-322D-11D3-926A-00105AAFE32B}
inline constexpr IID IID_IFlatControl = {0x72A33B40, 0x322D, 0x11D3, {0x92, 0x6A, 0x00, 0x10, 0x5A, 0xAF, 0xE3, 0x2B}};

class IFlatControl {
 public:
  virtual void UpdateStyle() = 0;

 protected:
  ~IFlatControl() = default;
};
