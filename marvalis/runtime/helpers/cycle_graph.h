// Graphs over cycle fields show the full path of each cycle.
#pragma once

#include "metadata_seams.h"
#include "framework_seams.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// A cycle field: a name that is not empty and is "CY_CYCLE" (in any case) or whose system-field
// property "SF_IS_BY_CODE" is "Y". System fields may be null (only the name then counts).
HRESULT IsCycleField(const CBstr& field, _IKxSystemFieldsAccess* systemFields, bool* cycle);

// Sets the graph's GRAPH_XAXIS_SHOW_FULL_PATH when the x-axis field is a cycle field and
// GRAPH_GROUP_BY_SHOW_FULL_PATH when the group-by field is one, each to VT_I2 -1. Returns the
// first failure (a property lookup's, a property's, E_POINTER for a null graph that is needed),
// else S_OK.
HRESULT SetCycleGraphProperties(const CBstr& xAxisField, IGraphDefinition* graph,
                                _IKxSystemFieldsAccess* systemFields, const CBstr& groupByField);

}  // namespace Global
