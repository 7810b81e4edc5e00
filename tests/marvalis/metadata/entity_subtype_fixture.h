// The entity-subtype view's fixture: the field objects' fixture with the TEST kind's fields, a
// factory double answering them in its order, and a customization subtype double "MANUAL" that
// lists TS_USER_01.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "entity_subtype_doubles.h"
#include "metadata/entity_subtype.h"
#include "support/com_text.h"
#include "support/marvalis/field_objects_fixture.h"
#include "support/marvalis/framework_fakes.h"

namespace subtypetest {

using kxtest::OutBstr;

class EntitySubtypeTest : public fieldtest::FieldObjectsTest {
 protected:
  // The TEST kind's fields: two cross-subtype fields, two that belong to subtypes listing them.
  fieldtest::Definitions Fields() const override {
    // TS_USER_01 comes in through the subtype's list, TS_NAME and TS_STEPS by their flag, and
    // TS_STATUS by neither. The lower-case y checks that the flag is read without regard to letter
    // case.
    return {
        {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", u"TS_USER_01"}, {u"SF_IS_CROSS_SUBTYPE", u"N"}},
        {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", u"TS_NAME"}, {u"SF_IS_CROSS_SUBTYPE", u"Y"}},
        {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", u"TS_STATUS"}, {u"SF_IS_CROSS_SUBTYPE", u"N"}},
        {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", u"TS_STEPS"}, {u"SF_IS_CROSS_SUBTYPE", u"y"}},
    };
  }

  void SetUp() override {
    fieldtest::FieldObjectsTest::SetUp();
    factory_ = fakes::MakeFake<fakes::Factory>();
    CComPtr<IList> list;
    ASSERT_EQ(Global::CreatePlainList(&list), S_OK);
    // The types all differ, so a field that took another one's type would be noticed. The order
    // here is the order the factory answers in.
    const std::pair<const char16_t*, LONG> kindFields[] = {
        {u"TS_USER_01", 8}, {u"TS_NAME", 3}, {u"TS_STATUS", 5}, {u"TS_STEPS", 9}};
    for (const auto& [name, type] : kindFields) {
      CComPtr<IKxField> field = Field(name, false, type);
      ASSERT_NE(field, nullptr);
      kindFields_.push_back(field);
      VARIANT item;
      item.vt = VT_DISPATCH;
      item.pdispVal = field;
      ASSERT_EQ(list->Add(item), S_OK);
    }
    factory_->fields = list;
    // The cast goes by way of IBaseFactory so that the stored pointer is that interface's
    // IDispatch.
    factories_.byName[u"TEST"] = static_cast<IDispatch*>(static_cast<IBaseFactory*>(factory_.get()));
    subtype_ = kxtest::MakeFake<Subtype>([](Subtype& s) { s.columns = {u"TS_USER_01"}; });
  }

  // The fields and doubles a test may have kept are let go before the base fixture's own TearDown
  // runs.
  void TearDown() override {
    kindFields_.clear();
    saved_ = nullptr;
    factories_.byName.clear();
    factory_ = nullptr;
    subtype_ = nullptr;
    fieldtest::FieldObjectsTest::TearDown();
  }

  // Making the view loads no fields; that waits for the first call that needs them, so a test can
  // still change the doubles afterwards.
  CComPtr<IEntitySubtype> View(const char16_t* entity = u"TEST") {
    CComPtr<IDispatch> made;
    EXPECT_EQ(Global::MakeEntitySubtype(ServerLink(), CBstr(entity), subtype_, &made), S_OK);
    CComPtr<IEntitySubtype> view;
    if (made) made->QueryInterface(KxIidOf<IEntitySubtype>(), reinterpret_cast<void**>(&view));
    EXPECT_NE(view, nullptr);
    return view;
  }

  static std::vector<std::u16string> NamesOf(IList* list) {
    std::vector<std::u16string> names;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      CComPtr<IKxField> field;
      // The type test comes first because pdispVal has a meaning only for VT_DISPATCH. A wrong
      // item fails the test, but the rest are still named.
      if (item.vt != VT_DISPATCH || FAILED(item.pdispVal->QueryInterface(KxIidOf<IKxField>(), reinterpret_cast<void**>(&field)))) {
        ADD_FAILURE() << "item " << i << " is no field object";
        continue;
      }
      OutBstr name;
      EXPECT_EQ(field->get_Name(&name), S_OK);
      names.push_back(name.Text());
    }
    return names;
  }

  // Open to the cases' helpers.
 public:
  Factories factories_;
  // Declared after factories_, so it is built on a finished object and destroyed first, putting
  // the getter back while the map still exists.
  FactoryGetterScope getter_{factories_};
  CComPtr<IList> saved_;
  CComPtr<fakes::Factory> factory_;
  std::vector<CComPtr<IKxField>> kindFields_;
  CComPtr<Subtype> subtype_;
};

}  // namespace subtypetest
