// The requirement factory's per-type caches: for each type name (exact, case-sensitive), the list
// of field objects of the type (fresh copies carrying the type's required flags) and the names of
// the fields that belong to it. A free-threaded factory is asked from many threads while a refill
// empties the caches, so one mutex guards both maps; it is never held while the customization is
// asked or field objects are made: a caller builds an entry aside and stores it with Store, where
// the first stored entry of a type wins and the caller drops its own.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "kx/com/comptr.h"
#include "kx/windows.h"

struct IList;

class CRequirementTypeCaches {
 public:
  using NameSet = std::set<std::u16string>;

  // The cached field list of the type, counted; null when none is cached.
  CComPtr<IList> Fields(const std::u16string& type);
  // Whether the type has an entry; when it has, `relevant` tells whether its names hold `field`.
  bool FindRelevance(const std::u16string& type, const std::u16string& field, bool& relevant);
  // Stores the entry unless the type has one; answers the type's stored list either way.
  CComPtr<IList> Store(const std::u16string& type, const CComPtr<IList>& fields, NameSet names);
  // Drops every entry; the lists are released after the mutex was left.
  void Clear();

 private:
  struct Entry {
    CComPtr<IList> fields;
    NameSet names;
  };

  std::mutex mutex_;
  std::map<std::u16string, Entry> entries_;
};
