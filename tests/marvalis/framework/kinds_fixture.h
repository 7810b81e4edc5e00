// The fixture of the entity-kind tests: the field-value fixture's project (its customization
// double answers the permission questions) with the definitions of the kinds' tables added, and
// test entities of the kind classes made and initialised as a factory makes them.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "entity_fields_fixture.h"
#include "kind_entities.h"
#include "metadata/object_type_manager.h"
#include "support/server/field_record.h"
#include "support/string_text.h"

namespace kindtest {

class KindsTest : public fieldvalues::EntityFieldsTest {
 protected:
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions all = fieldvalues::EntityFieldsTest::Fields();
    const std::pair<const char16_t*, const char16_t*> columns[] = {
        {u"DASHBOARD_PAGES", u"DP_ID"},          {u"DASHBOARD_PAGES", u"DP_NAME"},
        {u"DASHBOARD_PAGES", u"DP_FOLDER_ID"},   {u"ALL_LISTS", u"AL_ITEM_ID"},
        {u"ALL_LISTS", u"AL_DESCRIPTION"},       {u"ALL_LISTS", u"AL_FATHER_ID"},
        {u"TEST_CRITERIA", u"TCR_ID"},           {u"TEST_CRITERIA", u"TCR_NAME"},
        {u"TEST_CRITERIA", u"TCR_OWNER_ID"},     {u"TEST_CRITERIA", u"TCR_OWNER_TYPE"},
        {u"DASHBOARD_PAGE_ITEMS", u"DPI_ID"},    {u"DASHBOARD_PAGE_ITEMS", u"DPI_NAME"},
        {u"PUBLIC_ENTITY_KEYS", u"PEK_ID"},      {u"PUBLIC_ENTITY_KEYS", u"PEK_RESOURCE_TYPE"},
        {u"PUBLIC_ENTITY_KEYS", u"PEK_OWNER_ID"},
    };
    for (const auto& [table, column] : columns) {
      const std::u16string name(column);
      const bool number = name.ends_with(u"_ID");
      all.push_back({{u"SF_TABLE_NAME", table}, {u"SF_COLUMN_NAME", column},
                     {u"SF_COLUMN_TYPE", number ? u"number" : u"char"}});
    }
    return all;
  }
  void TearDown() override {
    kinds_.clear();
    fieldvalues::EntityFieldsTest::TearDown();
  }

  // A test entity of the class, initialised on the fixture's link with level 0 naming the fields;
  // a virtual one gets a temporary id and its fields loaded empty, a stored one the id.
  template <class Data, class... Arguments>
  Data& Make(const char16_t* table, LONG id, bool isVirtual, const std::vector<std::u16string>& level0,
             Arguments&&... arguments) {
    const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(table);
    EXPECT_NE(type, nullptr);
    auto data = std::make_unique<Data>(type, std::forward<Arguments>(arguments)...);
    Data& entity = *data;
    kinds_.push_back(kxtest::MakeFake<KindEntity>());
    kinds_.back()->Bind(std::move(data));
    EXPECT_EQ(entity.Initialize(ServerLink(), isVirtual, false, false, _variant_t(static_cast<int>(id))), S_OK);
    std::vector<CBstr> names;
    for (const auto& name : level0) names.emplace_back(name.c_str());
    EXPECT_EQ(entity.SetLevelFieldSet(RefPtr<CFieldSet>(new CFieldSet(names)), 0), S_OK);
    if (isVirtual) entity.Fields().LoadAllEmpty();
    return entity;
  }
  IDispatch* ItemOf(const CKxBaseField& entity) {
    for (auto& held : kinds_)
      if (&held->Data() == &entity) return held.p;
    return nullptr;
  }

  // The record of the n-th "PostSimpleKeyEntity" call; empty when there is none.
  kxtest::FieldItems Posted(size_t n = 0) {
    std::vector<kxtest::ServerCall> calls = Server().CallsOf("PostSimpleKeyEntity");
    if (calls.size() <= n) return {};
    for (const auto& argument : calls[n].arguments)
      if (!argument.value.empty() && argument.value[0] == '{') return kxtest::ReadFieldRecord(argument.value);
    return {};
  }
  static std::string ValueOf(const kxtest::FieldItems& items, const std::string& name) {
    for (const auto& [item, value] : items)
      if (item == name) return value;
    return "<absent>";
  }
  static std::u16string Current(CKxBaseField& entity, const char16_t* name) {
    CBstr value(u"<not loaded>");
    entity.Fields().CurrentValue(name, value);
    return kxtest::Text(value);
  }

  KindScript script_;
  std::vector<CComPtr<KindEntity>> kinds_;
};

}  // namespace kindtest
