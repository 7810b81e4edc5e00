/*
 * Overwrites the held characters with zeros before the text is emptied or replaced.
 */
#include "frame/stored_password.h"

namespace {

void Wipe(std::u16string& text) noexcept {
  volatile char16_t* characters = text.data();
  for (size_t i = 0; i < text.size(); ++i) characters[i] = 0;
  text.clear();
}

}  // namespace

void StoredPassword::Set(std::u16string_view password) {
  // Copied first, since the argument may view text_ itself and a failed allocation must leave the
  // old password.
  std::u16string next(password);
  Wipe(text_);
  text_.swap(next);
}

void StoredPassword::Clear() noexcept { Wipe(text_); }
