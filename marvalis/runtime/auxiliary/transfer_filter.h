// One transfer filter: a folder relative to a base folder, a name pattern, options and names to
// leave out. Its text form is "[options] <folder pattern [-x exclude,exclude]>", for example
// "-R <docs\*.*>" or "<sub\*.txt -x a*.txt,b.txt>".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kx/types.h"

namespace NAuxiliary {

// Option bits; the letters are those of the text form.
constexpr uint32_t FILTER_RECURSIVE = 0x01;           // "-r": the pattern applies in every folder below
constexpr uint32_t FILTER_WILDCARD = 0x02;            // the pattern holds '*' or '?' (no letter)
constexpr uint32_t FILTER_MARK_S = 0x04;              // "-s": records get bit 0x08; a client entry that
                                                      // names no folder may still take part in a transfer
constexpr uint32_t FILTER_MARK_N = 0x08;              // "-n": records get bit 0x40
constexpr uint32_t FILTER_MATCHED_FOLDER_ALL = 0x10;  // with FILTER_RECURSIVE ("-R"): everything inside a
                                                      // folder whose name matches is taken
constexpr uint32_t FILTER_SKIP_EMPTY_FOLDERS = 0x20;  // "-f": a matched folder in which nothing was taken
                                                      // is not reported itself
constexpr uint32_t FILTER_WHOLE_BASE = 0x40;          // the entry named the base folder itself (only
                                                      // while a list is built)

// One row of the option letters, in the order in which they are read and written.
struct FilterOptionLetter {
  WCHAR letter;
  uint32_t bits;
};
extern const FilterOptionLetter kFilterOptionLetters[5];  // R, r, s, n, f

// The folder (nothing when it is ".\"), the pattern and a backslash.
std::u16string JoinFolderAndPattern(const std::u16string& folder, const std::u16string& pattern);

class IFileExploreFilter {
 public:
  virtual ~IFileExploreFilter() = default;
  virtual uint32_t GetFlags() const = 0;
  virtual const std::u16string& GetFolder() const = 0;
  virtual const std::u16string& GetPattern() const = 0;
  // Sets the pattern and replaces the options.
  virtual void SetPattern(const std::u16string& pattern, uint32_t options) = 0;
  // The folder becomes the folder joined with the old pattern; then as SetPattern.
  virtual void Descend(const std::u16string& pattern, uint32_t options) = 0;
  virtual bool IsExcluded(const WCHAR* name) const = 0;
  virtual const std::vector<std::u16string>& GetExcludeList() const = 0;
  virtual std::u16string ToString() const = 0;
};

class CFileExploreFilter : public IFileExploreFilter {
 public:
  // Folder ".\", pattern "*.*", no excludes, options 0.
  CFileExploreFilter();
  CFileExploreFilter(std::u16string folder, std::u16string pattern, uint32_t options,
                     std::vector<std::u16string> excludes = {});
  // Folder, pattern and excludes empty, options 0: what a reading starts from.
  static CFileExploreFilter Empty();

  uint32_t GetFlags() const override { return options_; }
  const std::u16string& GetFolder() const override { return folder_; }
  const std::u16string& GetPattern() const override { return pattern_; }
  void SetPattern(const std::u16string& pattern, uint32_t options) override;
  void Descend(const std::u16string& pattern, uint32_t options) override;
  bool IsExcluded(const WCHAR* name) const override;
  const std::vector<std::u16string>& GetExcludeList() const override { return excludes_; }
  // Option letters ("-R " for 0x11, never "-R -r"), then "<", folder, pattern, the exclude list
  // as " -x a,b" (no blank when folder and pattern are empty), then ">".
  std::u16string ToString() const override;

  void SetFolder(std::u16string folder) { folder_ = std::move(folder); }
  void SetFlags(uint32_t options) { options_ = options; }
  void AddFlags(uint32_t options) { options_ |= options; }
  void ClearFlags(uint32_t options) { options_ &= ~options; }
  void SetExcludeList(std::vector<std::u16string> excludes) { excludes_ = std::move(excludes); }
  void AppendExcludes(const std::vector<std::u16string>& excludes);

 private:
  std::u16string folder_;
  std::u16string pattern_;
  std::vector<std::u16string> excludes_;
  uint32_t options_ = 0;
};

// IsAllFilesPattern (filter_wildcard.h) of the filter's pattern.
bool IsAllFilesPattern(const IFileExploreFilter& filter);

}  // namespace NAuxiliary
