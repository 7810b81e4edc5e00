// The factory list benchmark's entity and factory classes, declared as the object model's
// simple-key classes are: an entity class on the simple-key level whose data object is the
// simple-key kind, and its factory on the simple-key factory level (table BUG). Both are made from
// their coclasses' skeletons (idl/test/factory_bench.idl), which bring their levels, descriptions
// and forwarding instantiations.
#pragma once

#include "factory_bench_classes.h"
#include "framework/kx_base_simple_key_field.h"

namespace factorybench {

class CBenchBug : public KxImplements_BenchBug<CBenchBug> {};

class CBenchBugFactory : public KxImplements_BenchBugFactory<CBenchBugFactory> {
 public:
  CBenchBugFactory() : KxImplements_BenchBugFactory(2, u"BUG") {}
};

}  // namespace factorybench
