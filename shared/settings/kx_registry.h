// TKxRegistry: a registry object over one root key and at most one open key. It opens keys with
// the access it was made with, KEY_READ unless given (writers pass KEY_ALL_ACCESS). Reads of a
// missing value give "" (ReadString); ReadInteger of a missing or non-integer value, and a failed
// write, raise Exception. Not shared between threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/registry.h"

class TKxRegistry {
 public:
  explicit TKxRegistry(REGSAM access = KEY_READ);
  ~TKxRegistry();
  TKxRegistry(const TKxRegistry&) = delete;
  TKxRegistry& operator=(const TKxRegistry&) = delete;

  REGSAM Access() const { return access_; }
  HKEY RootKey() const { return root_; }
  // Closes the open key; later paths are taken from the new root. HKEY_CURRENT_USER at first.
  void SetRootKey(HKEY root);

  // Opens `path` under the root (a path starting with "\" also when a key is open; otherwise
  // under the open key), creating it when `create`. False when it cannot be opened.
  bool OpenKey(std::u16string_view path, bool create);
  void CloseKey();
  bool HasOpenKey() const { return key_ != nullptr; }

  bool ValueExists(std::u16string_view name) const;
  std::u16string ReadString(std::u16string_view name) const;
  int32_t ReadInteger(std::u16string_view name) const;
  void WriteString(std::u16string_view name, std::u16string_view value);
  void WriteInteger(std::u16string_view name, int32_t value);

 private:
  REGSAM access_;
  HKEY root_ = HKEY_CURRENT_USER;
  HKEY key_ = nullptr;
};
