// The lines of an ini file as the profile functions see them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx::sys {

struct ProfileLine {
  enum class Kind { kOther, kSection, kEntry };
  Kind kind = Kind::kOther;
  std::u16string_view name;   // section or key, trimmed
  std::u16string_view value;  // of an entry: trimmed, one pair of quotes removed
};

// What a line (without its line break) is.
ProfileLine ClassifyProfileLine(std::u16string_view line);
bool SameProfileName(std::u16string_view a, std::u16string_view b);

// An ini file's text split into lines (a trailing "\r" stays on its line), with its byte-order mark.
struct ProfileText {
  bool byte_order_mark = false;
  std::vector<std::u16string> lines;
};
ProfileText SplitProfileText(std::string_view bytes);
std::string JoinProfileText(const ProfileText& text);

// The value of a key, when the section and key exist.
std::optional<std::u16string> FindProfileValue(const ProfileText& text, std::u16string_view section,
                                               std::u16string_view key);
// The names of the sections, or of the keys of a section, in file order.
std::vector<std::u16string> ListProfileNames(const ProfileText& text, const std::u16string_view* section);
// Sets, or with a null value removes, a key; a null key removes the section.
void ChangeProfileText(ProfileText& text, std::u16string_view section, const std::u16string_view* key,
                       const std::u16string_view* value);

}  // namespace kx::sys
