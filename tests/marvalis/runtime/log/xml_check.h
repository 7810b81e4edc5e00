// A strict check of the XML log file for the tests: the bytes are UTF-8, every character is one
// that XML 1.0 allows, every "&" starts a known reference, and pugixml parses the document.
#pragma once

#include <pugixml.hpp>

#include <string>

namespace xml_check {

inline bool AllowedCodePoint(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Empty when the text passes, else what is wrong.
inline std::string Problems(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char lead = static_cast<unsigned char>(bytes[i]);
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= bytes.size() + (extra == 0 ? 1 : 0)) return "bad UTF-8 at " + std::to_string(i);
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return "bad UTF-8 at " + std::to_string(i);
      c = (c << 6) | (next & 0x3F);
    }
    if (!AllowedCodePoint(c)) return "character U+" + std::to_string(static_cast<unsigned>(c)) + " at " + std::to_string(i);
    if (c == U'&') {
      const size_t end = bytes.find(';', i);
      const std::string ref = end == std::string::npos ? bytes.substr(i) : bytes.substr(i, end - i + 1);
      const bool known = ref == "&amp;" || ref == "&lt;" || ref == "&gt;" || ref == "&quot;" || ref == "&apos;" ||
                         (ref.size() > 3 && ref[1] == '#' && ref.find_first_not_of("0123456789", 2) == ref.size() - 1);
      if (!known) return "bare & at " + std::to_string(i);
    }
    i += extra + 1;
  }
  pugi::xml_document document;
  const pugi::xml_parse_result result = document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default,
                                                             pugi::encoding_utf8);
  if (!result) return std::string("pugixml: ") + result.description();
  return std::string();
}

}  // namespace xml_check
