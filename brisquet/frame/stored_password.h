// A password kept in the module state: its characters are overwritten when it is replaced or
// cleared, and it never appears in a log line.
#pragma once

#include <string>
#include <string_view>

class StoredPassword {
 public:
  StoredPassword() = default;
  StoredPassword(const StoredPassword&) = delete;
  StoredPassword& operator=(const StoredPassword&) = delete;
  ~StoredPassword() { Clear(); }

  void Set(std::u16string_view password);
  void Clear() noexcept;
  const std::u16string& Text() const noexcept { return text_; }

 private:
  std::u16string text_;
};
