// The object model's string table: the texts that the module loads by id (LoadStringW on the
// module's own handle). Every subsystem adds its entries to the one table in module_strings.cpp.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

// A CBstr holding the module's string of an id; empty when the id has no string.
class CBstrFromResourceId : public CBstr {
 public:
  explicit CBstrFromResourceId(UINT id);
};
