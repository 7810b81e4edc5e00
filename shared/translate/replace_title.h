// TKxReplaceTitleObject: replaces product titles in texts by their replacements. Two lists of
// equal length, paired by index; entries 2k and 2k+1 are two related replacements (two forms of
// one name). A title counts only as a word: its first occurrence ends the text or is followed by a
// tab, LF, CR or a character from the blank (32) to "@" (64); the character before it is not
// looked at. TitleReplacer() is the module's one instance, emptied at module start and end;
// nothing in the system adds pairs, a host may (AddPair). Safe for use from several threads.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "text/string_list.h"

class TKxReplaceTitleObject {
 public:
  void AddPair(std::u16string_view title, std::u16string_view replacement);
  void Clear();
  bool Empty() const;

  std::u16string Replace(std::u16string_view text) const;

 private:
  mutable std::mutex lock_;
  StringList titles_;
  StringList replacements_;
};

TKxReplaceTitleObject& TitleReplacer();

// Whether the first occurrence of `title` in `text` counts as a word.
bool HoldsTitleAsWord(std::u16string_view text, std::u16string_view title);
