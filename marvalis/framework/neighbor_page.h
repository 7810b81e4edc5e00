// The ids of the list page around an entity (its neighbourhood, sent as IDS by the entity's later
// fetch). Entities read one after another from one page share one counted copy of it instead of
// each copying the page.
#pragma once

#include <memory>
#include <vector>

#include "kx/comutil.h"

typedef std::vector<_variant_t> CNeighborPage;

namespace Global {

// The ids [first, end) of `ids`: the page the calling thread made last when it holds the same ids
// (numbers and texts compared exactly), else a new page.
std::shared_ptr<const CNeighborPage> SharedNeighborPage(const VARIANT* ids, LONG first, LONG end);

}  // namespace Global
