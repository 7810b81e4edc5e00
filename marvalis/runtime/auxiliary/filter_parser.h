// Reads filter texts: comma-separated entries, each of options ("-R", "-r", "-s", "-n", "-f")
// and a part, bare ("sub\*.txt") or bracketed ("<sub\*.txt>"), whose "-x " starts a list of
// names to leave out ("<*.* -x *.tmp,*.bak>"; in a bare part the list runs to the end of the
// text). A transfer entry may hold two bracketed parts, the client side and the server side.
// Every failure throws CServerException with E_INVALIDARG, the whole text and the position
// (in characters from the start) at which reading stopped.
#pragma once

#include <string>

#include "kx/types.h"

namespace NAuxiliary {

class CFileExploreFilter;

class CFilterParser {
 public:
  explicit CFilterParser(const WCHAR* text);  // null reads as empty

  // True when nothing but blanks is left.
  bool AtEnd();
  // One entry of a filter list: the filter's options, folder and pattern are replaced, and its
  // exclude list when the part has one. The entry's ',' is stepped over.
  void ReadFilter(CFileExploreFilter* filter);
  // One transfer entry. With one part both filters receive it; with two the first (which must
  // be bracketed) goes to first and the second to second, both taking the options. The exclude
  // list may stand in the source part only: the first on an upload (the second filter then gets
  // a copy), the second on a download.
  void ReadTransfer(CFileExploreFilter* first, CFileExploreFilter* second, bool upload);

  size_t GetPosition() const { return position_; }

 private:
  struct Part {
    bool bracketed = false;
    bool has_excludes = false;
    size_t exclude_position = 0;  // where "-x" stood
  };

  void SkipBlanks();
  bool AtEntryEnd() const;  // at ',' or the end
  uint32_t ReadOptions();
  Part ReadPart(CFileExploreFilter* filter, bool must_bracket);
  void FinishEntry();
  [[noreturn]] void Fail(const WCHAR* format, size_t position) const;
  [[noreturn]] void FailWithWord(const WCHAR* word, size_t position) const;

  std::u16string text_;
  size_t position_ = 0;
};

}  // namespace NAuxiliary
