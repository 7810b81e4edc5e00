// The pilot entity class: a simple-key entity over the test entity's data class, made from its
// coclass's skeleton (idl/test/framework_pilot.idl) and nothing else.
#pragma once

#include "framework_pilot_classes.h"
#include "simple_key_entity.h"

namespace kxtest {

class CPilotBug : public KxImplements_PilotBug<CPilotBug> {};

}  // namespace kxtest
