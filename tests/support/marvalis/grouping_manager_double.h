// A grouping manager double: an object answering IGroupingManager (and IDispatch), which the list
// operations hand on to the fetch unchanged and never call.
#pragma once

#include "kx/dispatch/dispatch_impl.h"
#include "metadata_grouping.h"
#include "support/fake_object.h"

namespace kxtest {

class GroupingManagerDouble : public FakeRoot, public IDispatchImpl<IGroupingManager> {
 public:
  BEGIN_COM_MAP(GroupingManagerDouble)
    COM_INTERFACE_ENTRY(IGroupingManager)
    COM_INTERFACE_ENTRY2(IDispatch, IGroupingManager)
  END_COM_MAP()
};

}  // namespace kxtest
