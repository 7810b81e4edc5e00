// The pilot factory class: the simple-key factory of the pilot entity, made from its coclass's
// skeleton (idl/test/framework_pilot.idl); its type code and table come from the Bug row of the
// factory classes (KxTableFactoryCreator, as the test classes' generated list installs it).
#pragma once

#include "framework_pilot_classes.h"
#include "pilot_bug.h"

namespace kxtest {

class CPilotBugFactory : public KxImplements_PilotBugFactory<CPilotBugFactory> {};

}  // namespace kxtest
