// The framework's plain lists for the whole test program: the sections' list getters make theirs
// through the installed maker.
#pragma once

#include "framework/list.h"
#include "runtime/containers/plain_list_maker.h"

namespace custtest {

inline const bool kFrameworkListsInstalled = [] {
  Global::SetPlainListMaker(&Global::MakeFrameworkPlainList);
  return true;
}();

}  // namespace custtest
