/*
 * Expands the forwarding macros for the benchmark's entity class and its factory class.
 */
#include "bench_classes.h"

#include "framework_entities_forward.inl"
#include "framework_factories_forward.inl"
#include "framework_seams_forward.inl"

KX_SIMPLE_KEY_FORWARDING(factorybench::CBenchBug, IBaseField)
KX_FACTORY_FORWARDING(factorybench::CBenchBugFactory, IBaseFactoryEx)
