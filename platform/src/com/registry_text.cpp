/*
 * Formats GUIDs and reads registry strings for the COM sources. ReadText asks for the size first,
 * then reads into a buffer of that size, and leaves the output unchanged on failure.
 */
#include "registry_text.h"

#include <vector>

#include "kx/guid.h"

namespace kx_com_detail {

std::u16string GuidText(REFGUID guid) {
  OLECHAR text[40] = {};
  // The braced form takes 38 characters plus a terminator, so 40 is enough.
  StringFromGUID2(guid, text, 40);
  return text;
}

bool ReadText(HKEY root, const std::u16string& subkey, const char16_t* value_name, std::u16string* text) {
  DWORD bytes = 0;
  DWORD type = 0;
  // With RRF_NOEXPAND, variables such as %SystemRoot% stay as stored.
  const DWORD flags = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
  if (RegGetValueW(root, subkey.c_str(), value_name, flags, &type, nullptr, &bytes) != ERROR_SUCCESS) return false;
  // A value that grows between the two reads is read again, a bounded number of times.
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::vector<char16_t> buffer(bytes / sizeof(char16_t) + 1, u'\0');
    DWORD size = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
    LSTATUS status = RegGetValueW(root, subkey.c_str(), value_name, flags, &type, buffer.data(), &size);
    if (status == ERROR_MORE_DATA) {
      bytes = size;
      continue;
    }
    if (status != ERROR_SUCCESS) return false;
    buffer.back() = u'\0';
    *text = buffer.data();
    return true;
  }
  return false;
}

}  // namespace kx_com_detail
