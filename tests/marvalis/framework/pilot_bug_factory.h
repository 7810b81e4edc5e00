// The pilot factory class: the simple-key factory of the pilot entity over the BUG table, made
// from its coclass's skeleton (idl/test/framework_pilot.idl).
#pragma once

#include "framework_pilot_classes.h"
#include "pilot_bug.h"

namespace kxtest {

class CPilotBugFactory : public KxImplements_PilotBugFactory<CPilotBugFactory> {
 public:
  CPilotBugFactory() : KxImplements_PilotBugFactory(2, u"BUG") {}
};

}  // namespace kxtest
