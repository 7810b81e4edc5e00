// The folder a walk is in: a full folder text that always ends with a backslash, and a stack of
// the characters each entered folder added, so that leaving pops exactly what entering pushed.
#pragma once

#include <string>
#include <vector>

#include "runtime/auxiliary/file_path.h"

namespace NAuxiliary {

class CCurrentDirectory : public IAbsoluteFilePath {
 public:
  CCurrentDirectory();  // "C:\TEMP\", root length 3

  std::u16string GetString() const override { return text_; }
  int GetRootLength() const override { return root_length_; }
  const std::u16string& Text() const { return text_; }
  size_t Depth() const { return pushed_.size(); }

  // Takes the text and root length of path; the stack is emptied.
  void Set(const IAbsoluteFilePath& path);
  // Appends name and a backslash (none when name ends with one). An empty name and ".\" add
  // nothing but still count as an entry.
  void Pushd(const std::u16string& name);
  // Pops up to n entries. Throws CServerException (code 161) when the text is too short for what
  // they added or would not be cut after a backslash; the text is then unchanged.
  void TrivialPopd(size_t n);

 private:
  std::u16string text_;
  int root_length_;
  std::vector<size_t> pushed_;
};

}  // namespace NAuxiliary
