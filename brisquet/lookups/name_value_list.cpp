/*
 * Keeps a name-to-value map in a plain list of texts, searched from the front and split at the
 * first "=".
 */
#include "lookups/name_value_list.h"

#include "kx/codepage.h"
#include "text/string_methods.h"

std::u16string NumberText(int32_t number) { return KxFromUtf8(std::to_string(number)); }

size_t IndexOfName(const StringList& list, std::u16string_view name) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (SameText(NameOfEntry(list[i]), name)) return i;
  }
  return std::u16string::npos;
}

std::u16string NameOfEntry(std::u16string_view entry) {
  const size_t equals = entry.find(u'=');
  return std::u16string(equals == std::u16string_view::npos ? entry : entry.substr(0, equals));
}

std::u16string ValueOfEntry(std::u16string_view entry) {
  // Just the first "=" separates, so "a=b=c" has the name "a" and the value "b=c".
  const size_t equals = entry.find(u'=');
  return equals == std::u16string_view::npos ? std::u16string() : std::u16string(entry.substr(equals + 1));
}

std::optional<std::u16string> ValueOfName(const StringList& list, std::u16string_view name) {
  const size_t index = IndexOfName(list, name);
  // No entry gives nothing, while an entry without "=" gives an empty text.
  if (index == std::u16string::npos) return std::nullopt;
  return ValueOfEntry(list[index]);
}

void SetValueOfName(StringList& list, std::u16string_view name, std::u16string_view value) {
  // The entry is built before the list changes. A replaced entry keeps its position and takes the
  // new spelling of the name; later duplicates stay as they are.
  std::u16string entry = std::u16string(name) + u"=" + std::u16string(value);
  const size_t index = IndexOfName(list, name);
  if (index == std::u16string::npos) {
    list.push_back(std::move(entry));
  } else {
    list[index] = std::move(entry);
  }
}
