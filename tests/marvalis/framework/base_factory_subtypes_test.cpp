// The factory's default subtype of its table from the customization's types section, and the
// item lookup of the host tables, which key a plain id by its full key before making the entity.
#include <gtest/gtest.h>

#include "base_factory_fixture.h"
#include "kx/com/combstr.h"
#include "subtype_doubles.h"
#include "support/error_text.h"

namespace factorytest {
namespace {

class FactorySubtypeTest : public FactoryTest {};

TEST_F(FactorySubtypeTest, TheDefaultSubtypeIdComesFromTheTypesSection) {
  struct Case {
    const char* name;
    const char16_t* defaultOfBug;  // nullptr: BUG has no default subtype
    bool typesSection;             // the customization hands out a types section
    bool answersTypes;             // ... that answers the types interface
    HRESULT expected;
    std::u16string id;
  } cases[] = {
      {"the table's default", u"7", true, true, S_OK, u"7"},
      {"no default subtype", nullptr, true, true, S_OK, u""},
      {"a section that is no types section", u"7", true, false, E_POINTER, u""},
      {"no types section", u"7", false, false, E_NOTIMPL, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<fieldvalues::TypesDouble> section = kxtest::MakeFake<fieldvalues::TypesDouble>();
    if (c.defaultOfBug) section->defaults[u"BUG"] = c.defaultOfBug;
    section->defaults[u"TEST"] = u"99";
    CComPtr<fieldvalues::SubtypeDouble> notTypes = kxtest::MakeFake<fieldvalues::SubtypeDouble>();
    fieldvalues::EntityFieldsTest::types = nullptr;
    if (c.typesSection) {
      fieldvalues::EntityFieldsTest::types =
          c.answersTypes ? static_cast<IDispatch*>(static_cast<IDispatchImpl<ICustomizationTypes>*>(section.p))
                              : static_cast<IDispatch*>(static_cast<IDispatchImpl<ICustomizationSubtype>*>(notTypes.p));
    }
    CBstr id(u"<untouched>");
    EXPECT_EQ(factory_->GetDefaultSubtypeId(ServerLink(), id), c.expected);
    EXPECT_EQ(Text(id), c.id);
  }
  // An unbound factory has no project to ask.
  kxtest::TestFactoryData unbound(bug_);
  CBstr id;
  EXPECT_EQ(unbound.GetDefaultSubtypeId(ServerLink(), id), static_cast<HRESULT>(0x800403FDu));  // 1021
}

// Records the id each new entity is initialised with.
class RecordingFactory : public kxtest::TestFactoryData {
 public:
  using kxtest::TestFactoryData::TestFactoryData;
  HRESULT InitNewItem(CKxBaseField* entity, const VARIANT& id, const CRemApiLinkXPtr& link) override {
    initialisedWith.emplace_back(id);
    return kxtest::TestFactoryData::InitNewItem(entity, id, link);
  }
  std::vector<_variant_t> initialisedWith;
};

class HostItemTest : public FactoryTest {
 protected:
  // A factory of `table` bound to the project.
  std::unique_ptr<RecordingFactory> FactoryOf(const char16_t* table) {
    const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(table);
    EXPECT_NE(type, nullptr);
    if (!type) return nullptr;
    auto factory = std::make_unique<RecordingFactory>(type);
    EXPECT_EQ(factory->BindToLink(ServerLink()), S_OK);
    return factory;
  }
  void TearDown() override {
    for (const char16_t* table : {u"HOSTS", u"HOST_GROUP"}) {
      if (!project_.IsNull()) {
        if (CDispCache* cache = project_->FindObjectCache(table)) cache->Empty();
      }
    }
    factories_.clear();
    FactoryTest::TearDown();
  }
  std::vector<std::unique_ptr<RecordingFactory>> factories_;
};

TEST_F(HostItemTest, AHostTableMakesItsEntityOfAnIdOfAnotherTypeUnderTheIdsKeyText) {
  // A numeric id that is no VT_I4 is not keyed by the extensible-id rule; the host tables still
  // key it by its IdToKey text before the lookup and the new entity.
  struct Case {
    const char16_t* table;
    bool keyedId;  // the entity was made with the id's key text instead of the id as given
  } cases[] = {{u"HOSTS", true}, {u"HOST_GROUP", true}, {u"BUG", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.table));
    factories_.push_back(FactoryOf(c.table));
    RecordingFactory& factory = *factories_.back();
    _variant_t five;
    five.vt = VT_I2;
    five.iVal = 5;
    CBstr key;
    ASSERT_EQ(factory.IdToKey(five, key), S_OK);
    RefPtr<CKxBaseField> entity;
    ASSERT_EQ(factory.GetItem(five, &entity), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    ASSERT_FALSE(entity.IsNull());
    ASSERT_EQ(factory.initialisedWith.size(), 1u);
    if (c.keyedId) {
      ASSERT_EQ(factory.initialisedWith[0].vt, VT_BSTR);
      EXPECT_EQ(std::u16string(factory.initialisedWith[0].bstrVal), Text(key));
    } else {
      EXPECT_EQ(factory.initialisedWith[0].vt, VT_I2);
    }
    // The key text finds the same entity again.
    RefPtr<CKxBaseField> byKey;
    ASSERT_EQ(factory.GetItem(_variant_t(key.GetString()), &byKey), S_OK);
    EXPECT_EQ(byKey.Get(), entity.Get());
  }
}

}  // namespace
}  // namespace factorytest
