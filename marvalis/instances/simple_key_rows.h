// The simple-key and owned factory and entity classes: their maps, late-bound orders and
// error-information lists come from their coclasses (idl/marvalis/instances_rows_simple_key.idl),
// their tables and type codes from their rows of the factory classes.
#pragma once

#include "instances_rows_simple_key_classes.h"

class CAnalysisSegment : public KxImplements_AnalysisSegment<CAnalysisSegment> {};
class CAnalysisSegmentFactory : public KxImplements_AnalysisSegmentFactory<CAnalysisSegmentFactory> {};
