// The by-reference VARIANT wrappers followed to the value they stand for, as a view.
#include <gtest/gtest.h>

#include "kx/comutil.h"
#include "runtime/values/variant_chain.h"

namespace {

TEST(VariantChainTest, WrappersAreFollowedAndOtherValuesReturnedAsTheyAre) {
  VARIANT number;
  number.vt = VT_I4;
  number.lVal = 42;
  VARIANT inner;
  inner.vt = VT_BYREF | VT_VARIANT;
  inner.pvarVal = &number;
  VARIANT outer;
  outer.vt = VT_BYREF | VT_VARIANT;
  outer.pvarVal = &inner;
  const VARIANT& found = Global::CopyVariantChain(outer);
  EXPECT_EQ(&found, static_cast<const VARIANT*>(&number)) << "a view, not a copy";
  EXPECT_EQ(found.vt, VT_I4);
  EXPECT_EQ(found.lVal, 42);

  LONG value = 7;
  VARIANT byRefNumber;
  byRefNumber.vt = VT_BYREF | VT_I4;
  byRefNumber.plVal = &value;
  EXPECT_EQ(&Global::CopyVariantChain(byRefNumber), &byRefNumber);

  VARIANT object;
  object.vt = VT_DISPATCH;
  object.pdispVal = nullptr;
  EXPECT_EQ(&Global::CopyVariantChain(object), &object);

  // A wrapper without its pointer is the wrapper itself.
  VARIANT dangling;
  dangling.vt = VT_BYREF | VT_VARIANT;
  dangling.pvarVal = nullptr;
  EXPECT_EQ(&Global::CopyVariantChain(dangling), &dangling);
}

}  // namespace
