// A list of transfer filters resolved against a base folder, as the file walk takes them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kx/types.h"
#include "runtime/auxiliary/transfer_filter.h"

namespace NAuxiliary {

class IAbsoluteFilePath;

class IFileExploreFilterList {
 public:
  virtual ~IFileExploreFilterList() = default;
  virtual size_t Count() const = 0;
  // Throws CServerException (E_INVALIDARG) for an index out of range.
  virtual IFileExploreFilter& Item(size_t index) = 0;
  virtual const IFileExploreFilter& Item(size_t index) const = 0;
  // Every filter's text, joined by ",".
  virtual std::u16string ToString() const = 0;
};

class CFileExploreFilterList : public IFileExploreFilterList, public std::vector<CFileExploreFilter> {
 public:
  CFileExploreFilterList();
  // Reads the text's entries and resolves each against base. Entries whose folder does not
  // exist, or names no folder, are left out; so is a plain name that names nothing, unless it is
  // recursive. An entry that does not lie below base throws CServerException (E_INVALIDARG,
  // "The filter '...' is not valid given the base path '...'"); so does a text that cannot be
  // read (see CFilterParser). An empty text gives an empty list.
  CFileExploreFilterList(const IAbsoluteFilePath& base, const WCHAR* text);

  size_t Count() const override { return size(); }
  IFileExploreFilter& Item(size_t index) override;
  const IFileExploreFilter& Item(size_t index) const override;
  std::u16string ToString() const override;

  // Appends a filter. A filter that named the whole base folder and carries only names to leave
  // out (as "-x *.tmp" after other entries) is not added: its names join the exclude lists of
  // the wildcard filters of the base folder already in the list.
  void AddFilter(CFileExploreFilter filter);
};

}  // namespace NAuxiliary
