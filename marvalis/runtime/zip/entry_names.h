// The names an archive may give its entries. A name comes from outside (a server, a file that
// was handed over), so before anything is written every name is checked to stay inside the folder
// it is unpacked into.
#pragma once

#include <string>
#include <string_view>

#include "runtime/auxiliary/server_exception.h"

// An entry whose name would land outside the target folder: the archive is refused. Carries the
// entry's name (as the archive holds it, decoded from UTF-8) as its text; callers word their own
// message around it.
class CZipPathError : public NAuxiliary::exception_t {
 public:
  explicit CZipPathError(const std::u16string& name);
  const std::u16string& Name() const { return name_; }

 private:
  std::u16string name_;
};

// True for a relative name with "\" as its separator that stays below the folder it is joined
// to: not empty, no leading "\" (absolute), no drive ("C:"), no "." or ".." component, no
// character below U+0020 (NUL included).
bool IsSafeEntryName(std::u16string_view name);

// Refuses (CZipPathError naming `entry`) a path below `folder` that passes through a symbolic
// link: each existing component of `relative` ("\"-separated, from the folder down) is looked
// at without following it. `folder` has no trailing "\". Components that do not exist yet end
// the search: what is created below them is created here.
void CheckNoLinkBelow(const std::u16string& folder, std::u16string_view relative, const std::u16string& entry);
