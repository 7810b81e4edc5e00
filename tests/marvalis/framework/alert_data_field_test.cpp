// The field sets of a factory whose rows carry the alert records: the framework's sets, then
// ALERT_DATA in the set fetched with every row, once however often the sets are filled.
#include "framework/alert_data_field.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base_factory_fixture.h"
#include "framework/field_set.h"

namespace factorytest {
namespace {

class AlertDataFieldTest : public FactoryTest {};

TEST_F(AlertDataFieldTest, TheAlertRecordsAreFetchedWithEveryRowOnce) {
  const auto countOf = [&](int set, const char16_t* name) {
    const std::vector<CBstr>& names = factory_->FieldSet(set)->Names();
    return std::count_if(names.begin(), names.end(), [&](const CBstr& held) { return held == CBstr(name); });
  };
  ASSERT_EQ(countOf(0, u"ALERT_DATA"), 0);
  const LONG before = factory_->FieldSet(0)->ChangeCount();
  ASSERT_EQ(Global::AddAlertDataField(*factory_), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(countOf(0, u"ALERT_DATA"), 1);
  EXPECT_EQ(countOf(0, u"BG_BUG_ID"), 1) << "the framework's sets come first";
  EXPECT_EQ(countOf(3, u"BG_VIRTUAL"), 1);
  EXPECT_EQ(countOf(3, u"ALERT_DATA"), 0) << "not a virtual field: it is asked for by name";
  EXPECT_GT(factory_->FieldSet(0)->ChangeCount(), before) << "the set is marked changed";

  ASSERT_EQ(Global::AddAlertDataField(*factory_), S_OK);
  EXPECT_EQ(countOf(0, u"ALERT_DATA"), 1);
}

}  // namespace
}  // namespace factorytest
