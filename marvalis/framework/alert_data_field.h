// The field sets of the factories whose rows carry the entities' alert records (the defect factory,
// the business-process model, model-path and model-element factories).
#pragma once

#include "kx/windows.h"

class CBaseFactory;

namespace Global {

// The framework's field sets (CBaseFactory::FillKxFields) first; then "ALERT_DATA" into the set
// fetched with every row (set 0), once, which marks the set changed. The framework's result.
[[nodiscard]] HRESULT AddAlertDataField(CBaseFactory& factory);

}  // namespace Global
