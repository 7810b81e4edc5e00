#include <gtest/gtest.h>

#include "connection/project_data.h"
#include "metadata/object_type_manager.h"
#include "test_factory.h"

namespace {

TEST(BaseFactoryConstruction, StartsUnboundWithFourEmptySets) {
  CObjectTypeInfo type(2, u"BUG", u"BG_ATTACHMENT", 30, 3, GUID_NULL, u"BG_BUG_ID", u"", 2, u"", false);
  kxtest::TestFactoryData factory(&type);
  EXPECT_EQ(factory.TableName(), CBstr(u"BUG"));
  EXPECT_EQ(factory.EntityType(), 2);
  EXPECT_EQ(factory.OwnerKey().code, -1);
  EXPECT_EQ(factory.SubscriptionKey().code, -1);
  for (int i = 0; i < CBaseFactory::kFieldSetCount; ++i) {
    ASSERT_FALSE(factory.FieldSet(i).IsNull());
    EXPECT_FALSE(factory.FieldSet(i)->IsFilled());
    EXPECT_EQ(factory.FieldSet(i)->ChangeCount(), 0);
  }
}

}  // namespace
