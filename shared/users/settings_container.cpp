/*
 * Returns a container to its freshly constructed state, releasing what it held.
 */
#include "users/settings_container.h"

void TSettingsContainer::Clear() {
  first_.clear();
  second_.clear();
  counter_ = 0;
  held_ = nullptr;
}
