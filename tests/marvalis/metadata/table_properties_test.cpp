// The table description object: its two texts, early and late bound, and the one interface whose
// errors it describes.
#include "metadata/table_properties.h"

#include <gtest/gtest.h>

#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "kx/dispatch/dispatch_call.h"
#include "support/com_text.h"

namespace {

// Creates a table description through Global::CreateTableProperties and reads it back through its
// getters, by name through IDispatch, and through ISupportErrorInfo. SetUp puts a new BUG and
// Defects object in table_ for each test, and the null text test makes a second one of its own.
class TablePropertiesTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Global::CreateTableProperties(u"BUG", u"Defects", &table_), S_OK); }
  CComPtr<ITableProperties> table_;
};

TEST_F(TablePropertiesTest, NameAndLabelAreNewCopies) {
  kxtest::OutBstr first, second;
  ASSERT_EQ(table_->get_Name(&first), S_OK);
  ASSERT_EQ(table_->get_Name(&second), S_OK);
  EXPECT_EQ(first.Text(), u"BUG");
  // Both strings are still held here, so different addresses prove separate allocations that each
  // caller frees for itself.
  EXPECT_NE(first.Get(), second.Get());
  ASSERT_EQ(table_->get_UserLabel(&first), S_OK);
  EXPECT_EQ(first.Text(), u"Defects");
  EXPECT_EQ(table_->get_Name(nullptr), E_POINTER);
  EXPECT_EQ(table_->get_UserLabel(nullptr), E_POINTER);
  // The lower-case name shows that late-bound lookup ignores case.
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(table_, u"userlabel", DISPATCH_PROPERTYGET)), u"Defects");
  EXPECT_EQ(kxtest::VariantText(KxDispatchCall(table_, u"Name", DISPATCH_PROPERTYGET)), u"BUG");
}

TEST_F(TablePropertiesTest, NullTextsAreEmpty) {
  CComPtr<ITableProperties> table;
  ASSERT_EQ(Global::CreateTableProperties(nullptr, nullptr, &table), S_OK);
  kxtest::OutBstr text;
  ASSERT_EQ(table->get_Name(&text), S_OK);
  EXPECT_EQ(text.Text(u"<null>"), u"");
  ASSERT_EQ(table->get_UserLabel(&text), S_OK);
  EXPECT_EQ(text.Text(u"<null>"), u"");
  // The out pointer is checked even when both texts are good.
  EXPECT_EQ(Global::CreateTableProperties(u"BUG", u"Defects", nullptr), E_POINTER);
}

TEST_F(TablePropertiesTest, ErrorInformationForITablePropertiesOnly) {
  CComPtr<ISupportErrorInfo> support;
  ASSERT_EQ(table_->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ITableProperties), S_OK);
  // S_FALSE is a success code, so SUCCEEDED could not tell yes from no and the exact value is
  // compared. ISupportErrorInfo gets it too, although the object has just handed out that
  // interface.
  for (const IID* other : {&IID_IDispatch, &IID_IUnknown, &IID_ISupportErrorInfo, &IID_IList}) {
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(*other), S_FALSE);
  }
}

}  // namespace
