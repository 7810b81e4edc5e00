// The field objects of an object-mode factory list: its table's list from the project's system
// fields, over a small Fields section.
#include <gtest/gtest.h>

#include "entity_post_fixture.h"
#include "factory_list_fixture.h"
#include "framework/list.h"
#include "metadata/project_system_fields.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/error_text.h"

namespace {

using posttest::EntityPostTest;

class FactoryListFieldsTest : public EntityPostTest {
 protected:
  void SetUp() override {
    EntityPostTest::SetUp();
    // Field objects need a column type.
    for (sf_doubles::Row& row : sf_doubles::section.rows) row.columns.emplace(u"SF_COLUMN_TYPE", u"char");
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
  }
};

TEST_F(FactoryListFieldsTest, AnObjectModeListAnswersTheFieldObjectsOfItsTable) {
  CComPtr<listfakes::Factory> factory = kxtest::MakeFake<listfakes::Factory>();
  CComPtr<IFactoryList> list = listfakes::As<IFactoryList>(listfakes::MakeList(factory, ServerLink(), {}, true));
  CComPtr<IList> fields;
  ASSERT_EQ(list->get_Fields(&fields), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());

  // The system fields' own list of the table (cached per table), not the factory's.
  CComPtr<CSystemFields> systemFields;
  ASSERT_EQ(Global::GetProjectSystemFields(ServerLink(), systemFields), S_OK);
  CComPtr<IList> tableFields;
  ASSERT_EQ(systemFields->GetFieldsList(u"BUG", ServerLink(), &tableFields), S_OK);
  EXPECT_EQ(fields.get(), tableFields.get());
  LONG count = 0;
  EXPECT_EQ(fields->get_Count(&count), S_OK);
  EXPECT_EQ(count, 6);
}

}  // namespace
