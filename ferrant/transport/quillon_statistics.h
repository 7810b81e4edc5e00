// TQuillonStatistics: the call statistics of one transport object, one entry per server
// function name (names unique, compared without regard to case), plus a default entry for
// calls that name no function.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "transport/function_statistics.h"

class TQuillonStatistics {
 public:
  TQuillonStatistics() = default;
  TQuillonStatistics(const TQuillonStatistics&) = delete;
  TQuillonStatistics& operator=(const TQuillonStatistics&) = delete;

  // The entry of the name, made when missing; an empty name gives the default entry. The
  // reference stays valid until Clear.
  TFunctionStatistics& Lookup(std::u16string_view functionName);
  int Count() const { return static_cast<int>(entries_.size()); }
  // Entries in name order; out of range gives the default entry.
  TFunctionStatistics& Item(int index);
  void Clear();

 private:
  struct Entry {
    std::u16string key;  // the name folded to lower case, which orders the entries
    std::unique_ptr<TFunctionStatistics> statistics;
  };
  std::vector<Entry> entries_;
  TFunctionStatistics default_;
};
