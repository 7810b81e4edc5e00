// TKxDictionary: the translation dictionary of the client modules, read once from its file and
// only read afterwards (any thread). The file ("Zn_L10N.mld" in the module's folder) is UTF-8
// text of our own format, documented in README.md: a first line "KxDictionary 1", then one line
// per source text with its translations by language number. A file that is missing or does not
// begin with that line gives an empty dictionary; a malformed entry line is skipped. Lookup is
// exact and case-sensitive.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

inline constexpr char16_t kDictionaryFileName[] = u"Zn_L10N.mld";
inline constexpr char16_t kDictionaryComponentName[] = u"Kx_Dictionary";

class TKxDictionary {
 public:
  TKxDictionary() = default;

  // Reads a dictionary file (a Windows-form path); empty when it cannot be read.
  static TKxDictionary LoadFromFile(std::u16string_view path);
  // Reads the file's text; empty unless it begins with the header line.
  static TKxDictionary Parse(std::string_view utf8);

  // The translation of `text` into `language`, or nothing.
  std::optional<std::u16string> Translate(std::u16string_view text, int32_t language) const;
  bool Empty() const { return entries_.empty(); }

 private:
  std::map<std::pair<std::u16string, int32_t>, std::u16string, std::less<>> entries_;
};
