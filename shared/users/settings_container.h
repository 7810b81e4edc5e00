// TSettingsContainer: setting objects kept by name for the UI context, in two lists whose entries
// own their objects, with a counter and one held interface reference. Clear frees the objects,
// empties both lists, sets the counter to 0 and drops the reference.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kx/com/comptr.h"
#include "kx/unknwn.h"

// The base of the objects a container owns.
class TSettingObject {
 public:
  virtual ~TSettingObject() = default;
};

class TSettingsContainer {
 public:
  using Entries = std::vector<std::pair<std::u16string, std::unique_ptr<TSettingObject>>>;

  Entries& FirstList() { return first_; }
  Entries& SecondList() { return second_; }
  int32_t Counter() const { return counter_; }
  void SetCounter(int32_t counter) { counter_ = counter; }
  IUnknown* Held() const { return held_; }
  void SetHeld(IUnknown* held) { held_ = held; }

  void Clear();

 private:
  Entries first_;
  Entries second_;
  int32_t counter_ = 0;
  CComPtr<IUnknown> held_;
};
