// The entity-subtype view: the fields that apply to a subtype (cross-subtype ones and the ones its
// customization lists), made once in the factory's order; the members it asks of its
// customization subtype; how it keeps that subtype; loads that fail; and an entity id resolved
// through the factory of its type.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "entity_subtype_fixture.h"
#include "kx/codepage.h"
#include "runtime/ids/versioned_id.h"
#include "support/string_text.h"
#include "support/error_codes.h"

namespace subtypetest {
namespace {

using kxtest::kInvalidParam;

TEST_F(EntitySubtypeTest, FieldsAreTheCrossSubtypeAndListedOnesInTheFactoryOrderMadeOnce) {
  CComPtr<IEntitySubtype> view = View();
  CComPtr<IList> fields;
  ASSERT_EQ(view->get_Fields(&fields), S_OK);
  // TS_STATUS is left out since it is neither cross-subtype nor listed; the other three keep the
  // factory's order.
  EXPECT_EQ(NamesOf(fields), (std::vector<std::u16string>{u"TS_USER_01", u"TS_NAME", u"TS_STEPS"}));
  CComPtr<IList> again;
  ASSERT_EQ(view->get_Fields(&again), S_OK);
  EXPECT_EQ(again.get(), fields.get()) << "every call answers the same list";
  // The getter and the subtype were each asked once for two get_Fields calls, so the second answer
  // came from the kept list.
  EXPECT_EQ(factories_.asked, std::vector<std::u16string>{u"TEST"}) << "the list is made once";
  EXPECT_EQ(subtype_->fieldsAsked.load(), 1);

  // New field objects of the subtype, with the kind's types; a change to the list is seen later.
  _variant_t first;
  ASSERT_EQ(fields->get_Item(1, &first), S_OK);
  EXPECT_NE(first.pdispVal, static_cast<IDispatch*>(kindFields_[0].get()));
  CComPtr<IKxField> user;
  ASSERT_EQ(first.pdispVal->QueryInterface(KxIidOf<IKxField>(), reinterpret_cast<void**>(&user)), S_OK);
  LONG type = 0;
  ASSERT_EQ(user->get_Type(&type), S_OK);
  EXPECT_EQ(type, 8);
  // get_Fields hands out the view's own list and not a copy, so a client that removes an item
  // changes what later callers get.
  ASSERT_EQ(fields->Remove(1), S_OK);
  CComPtr<IList> third;
  ASSERT_EQ(view->get_Fields(&third), S_OK);
  EXPECT_EQ(NamesOf(third), (std::vector<std::u16string>{u"TS_NAME", u"TS_STEPS"}));
}

TEST_F(EntitySubtypeTest, RelevanceAndGetFieldMatchNamesWithLetterCase) {
  CComPtr<IEntitySubtype> view = View();
  const struct {
    const char16_t* name;
    VARIANT_BOOL relevant;
  } cases[] = {
      {u"TS_NAME", VARIANT_TRUE},       // cross-subtype
      {u"TS_USER_01", VARIANT_TRUE},    // listed by the subtype
      {u"TS_STATUS", VARIANT_FALSE},    // neither
      {u"ts_name", VARIANT_FALSE},      // another letter case
      {u"", VARIANT_FALSE},
  };
  for (const auto& c : cases) {
    VARIANT_BOOL relevant = VARIANT_FALSE;
    // An irrelevant name is a normal answer here, S_OK with false, while GetField below treats the
    // same name as an error.
    ASSERT_EQ(view->IsFieldRelevantToSubtype(kxtest::Bstr(c.name), &relevant), S_OK) << KxToUtf8(c.name);
    EXPECT_EQ(relevant, c.relevant) << KxToUtf8(c.name);
    CComPtr<IDispatch> field;
    if (c.relevant == VARIANT_TRUE) {
      EXPECT_EQ(view->GetField(kxtest::Bstr(c.name), &field), S_OK) << KxToUtf8(c.name);
      EXPECT_NE(field, nullptr);
    } else {
      EXPECT_EQ(view->GetField(kxtest::Bstr(c.name), &field), kInvalidParam) << KxToUtf8(c.name);
      EXPECT_EQ(field, nullptr);
      // TS_STATUS gets this text too, though the kind has such a field: the lookup goes by the
      // subtype's list alone.
      EXPECT_EQ(fieldtest::TakeErrorDescription(), u"The specified field does not exist.");
    }
  }
  // GetField answers the list's own object.
  CComPtr<IList> fields;
  ASSERT_EQ(view->get_Fields(&fields), S_OK);
  _variant_t second;
  ASSERT_EQ(fields->get_Item(2, &second), S_OK);
  CComPtr<IDispatch> name;
  ASSERT_EQ(view->GetField(kxtest::Bstr(u"TS_NAME"), &name), S_OK);
  EXPECT_EQ(name.get(), second.pdispVal);
}

TEST_F(EntitySubtypeTest, IdNameAndAttributesAreTheCustomizationSubtypes) {
  subtype_->attributesById[u"3"] = u"Yes";
  subtype_->attributesByName[u"Automated"] = u"No";
  CComPtr<IEntitySubtype> view = View();
  OutBstr id, name, byId, byName, missing;
  EXPECT_EQ(view->get_ID(&id), S_OK);
  EXPECT_EQ(id.Text(), u"MANUAL");
  EXPECT_EQ(view->get_Name(&name), S_OK);
  EXPECT_EQ(name.Text(), u"Manual");
  EXPECT_EQ(view->GetAttributeValue(kxtest::Bstr(u"3"), &byId), S_OK);
  EXPECT_EQ(byId.Text(), u"Yes");
  EXPECT_EQ(view->GetAttributeValueByName(kxtest::Bstr(u"Automated"), &byName), S_OK);
  EXPECT_EQ(byName.Text(), u"No");
  // No entry has the id 4. The double answers S_FALSE for that, and the view passes it on
  // unchanged instead of making it an error.
  EXPECT_EQ(view->GetAttributeValue(kxtest::Bstr(u"4"), &missing), S_FALSE);
  EXPECT_EQ(view->get_ID(nullptr), E_POINTER);
}

// The view holds its subtype counted, so a client's view answers after everyone else let the
// subtype go; ReleaseSubtype lets it go from the view's side.
TEST_F(EntitySubtypeTest, TheViewKeepsItsSubtypeUntilReleased) {
  CComPtr<IEntitySubtype> view = View();
  // The flag is shared with the double's destructor, so this copy can still be read once the
  // subtype is gone.
  std::shared_ptr<bool> gone = subtype_->gone;
  // Leaves the view as the only holder; the check on the flag would catch a view that kept an
  // uncounted pointer.
  subtype_ = nullptr;
  ASSERT_FALSE(*gone);
  OutBstr id;
  EXPECT_EQ(view->get_ID(&id), S_OK);
  EXPECT_EQ(id.Text(), u"MANUAL");

  CComPtr<_IEntitySubtypeBinding> binding;
  ASSERT_EQ(view->QueryInterface(KxIidOf<_IEntitySubtypeBinding>(), reinterpret_cast<void**>(&binding)), S_OK);
  ASSERT_EQ(binding->ReleaseSubtype(), S_OK);
  // True right after the call shows that the view's reference was the last one.
  EXPECT_TRUE(*gone);
  const struct {
    const char* member;
    HRESULT (*call)(IEntitySubtype*, BSTR*);
  } forwarders[] = {
      {"ID", [](IEntitySubtype* v, BSTR* out) { return v->get_ID(out); }},
      {"Name", [](IEntitySubtype* v, BSTR* out) { return v->get_Name(out); }},
      {"GetAttributeValue", [](IEntitySubtype* v, BSTR* out) { return v->GetAttributeValue(kxtest::Bstr(u"3"), out); }},
      {"GetAttributeValueByName",
       [](IEntitySubtype* v, BSTR* out) { return v->GetAttributeValueByName(kxtest::Bstr(u"A"), out); }},
  };
  for (const auto& f : forwarders) {
    OutBstr out;
    // With no subtype behind it the view still takes calls: each forwarder answers E_FAIL and
    // leaves the out string null.
    EXPECT_EQ(f.call(view, &out), E_FAIL) << f.member;
    EXPECT_EQ(out.Text(kxtest::kNull), kxtest::kNull) << f.member;
  }
}

TEST_F(EntitySubtypeTest, AViewThatWasNeverBoundHasNoSubtypeAndNoFactory) {
  // Made directly and not through MakeEntitySubtype, so no link, entity name or subtype was ever
  // set.
  CComObject<CEntitySubtype>* raw = nullptr;
  ASSERT_EQ(CComObject<CEntitySubtype>::CreateInstance(&raw), S_OK);
  CComPtr<IEntitySubtype> view(raw);
  OutBstr id;
  EXPECT_EQ(view->get_ID(&id), E_FAIL);
  CComPtr<IList> fields;
  // The factory is looked up before the subtype is needed, so the lookup's error comes back and
  // not the E_FAIL that get_ID gave.
  EXPECT_EQ(view->get_Fields(&fields), kNoSuchFactory) << "the factory lookup's error";
  EXPECT_EQ(fields, nullptr);

  CComPtr<IDispatch> made;
  EXPECT_EQ(Global::MakeEntitySubtype(ServerLink(), CBstr(u"TEST"), nullptr, &made), E_POINTER);
  EXPECT_EQ(Global::MakeEntitySubtype(ServerLink(), CBstr(u"TEST"), subtype_, nullptr), E_POINTER);
}

// A load that fails keeps nothing: the failure is answered and the next call loads again.
TEST_F(EntitySubtypeTest, AFailedLoadAnswersItsErrorAndKeepsNothing) {
  const HRESULT kSubtypeFields = KX_HR(0x80040BBB);
  // Each case breaks one step of the load and then mends it, since the doubles are shared with the
  // cases that follow.
  struct Case {
    const char* what;
    void (*breakIt)(EntitySubtypeTest&);
    void (*mendIt)(EntitySubtypeTest&);
    HRESULT expected;
  };
  const Case cases[] = {
      {"no factory of the kind", [](EntitySubtypeTest& t) { t.factories_.byName.erase(u"TEST"); },
       [](EntitySubtypeTest& t) {
         t.factories_.byName[u"TEST"] = static_cast<IDispatch*>(static_cast<IBaseFactory*>(t.factory_.get()));
       },
       kNoSuchFactory},
      {"the factory has no field list", [](EntitySubtypeTest& t) { t.saved_ = t.factory_->fields; t.factory_->fields = nullptr; },
       [](EntitySubtypeTest& t) { t.factory_->fields = t.saved_; }, E_FAIL},
      {"the subtype's fields fail", [](EntitySubtypeTest& t) { t.subtype_->fieldsResult = KX_HR(0x80040BBB); },
       [](EntitySubtypeTest& t) { t.subtype_->fieldsResult = S_OK; }, kSubtypeFields},
      {"a factory item that is no field object",
       [](EntitySubtypeTest& t) {
         // A text among the field objects makes the whole load fail; it is not skipped.
         VARIANT text;
         text.vt = VT_BSTR;
         text.bstrVal = SysAllocString(u"TS_ODD");
         t.factory_->fields->Add(text);
         VariantClear(&text);
       },
       [](EntitySubtypeTest& t) {
         // The text was added last and positions start at 1, so the count is its position.
         LONG count = 0;
         t.factory_->fields->get_Count(&count);
         t.factory_->fields->Remove(count);
       },
       E_FAIL},
  };
  for (const Case& c : cases) {
    // Each case needs a view that has loaded nothing yet: one with a kept list would answer from
    // it and the break would go unseen.
    CComPtr<IEntitySubtype> view = View();
    c.breakIt(*this);
    CComPtr<IList> fields;
    EXPECT_EQ(view->get_Fields(&fields), c.expected) << c.what;
    EXPECT_EQ(fields, nullptr) << c.what;
    VARIANT_BOOL relevant = VARIANT_TRUE;
    // Asks a second member while the double is still broken. The same error again shows that it
    // depends on the same load and that the first failure was not kept as an empty list.
    EXPECT_EQ(view->IsFieldRelevantToSubtype(kxtest::Bstr(u"TS_NAME"), &relevant), c.expected) << c.what;
    c.mendIt(*this);
    ASSERT_EQ(view->get_Fields(&fields), S_OK) << c.what;
    EXPECT_EQ(NamesOf(fields), (std::vector<std::u16string>{u"TS_USER_01", u"TS_NAME", u"TS_STEPS"})) << c.what;
  }
}

// An entity id resolves through the factory of its type, whose Item gets the id's whole text.
TEST_F(EntitySubtypeTest, AnIdResolvesThroughItsTypesFactoryWithItsWholeText) {
  // BUG shares the factory double of TEST, so its Item requests are recorded in factory_.
  factories_.byName[u"BUG"] = factories_.byName[u"TEST"];
  const CExtensibleID plain(CBstr(u"D"), CBstr(u"P"), 12, CBstr(u"BUG"));
  const CVersionedID versioned(CBstr(u"D"), CBstr(u"P"), 12, CBstr(u"BUG"), 3);
  // Pointers keep the versioned id whole; copying it into a CExtensibleID would cut off the
  // version, and the key would lose it.
  const std::pair<const CExtensibleID*, std::u16string> ids[] = {
      {&plain, u"DOMAIN:D~PROJECT:P~TYPE:BUG~ID:12"},
      {&versioned, kxtest::Text(versioned.ToString())},
  };
  for (const auto& [id, text] : ids) {
    SCOPED_TRACE(KxToUtf8(text));
    CComPtr<IDispatch> entity;
    ASSERT_EQ(CExtensibleID::ResolveEntity(*id, ServerLink(), &entity), S_OK);
    EXPECT_TRUE(entity);
    EXPECT_EQ(factories_.asked.back(), u"BUG");
    ASSERT_FALSE(factory_->itemRequests.empty());
    // The last request is this round's. Its key must be the id's whole text and not just the
    // number 12.
    const _variant_t& key = factory_->itemRequests.back();
    ASSERT_EQ(key.vt, VT_BSTR);
    EXPECT_EQ(kxtest::Text(key.bstrVal), text);
  }
  // Without this the versioned row could pass with a text that had lost its version, since its
  // expected text comes from ToString as well.
  EXPECT_NE(kxtest::Text(versioned.ToString()).find(u"VERSION:3"), std::u16string::npos);

  // A type without a factory answers the lookup's failure; Item is not asked.
  const size_t asked = factory_->itemRequests.size();
  CComPtr<IDispatch> none;
  EXPECT_EQ(CExtensibleID::ResolveEntity(CExtensibleID(CBstr(u"D"), CBstr(u"P"), 12, CBstr(u"NOPE")), ServerLink(), &none),
            kNoSuchFactory);
  EXPECT_FALSE(none);
  EXPECT_EQ(factories_.asked.back(), u"NOPE");
  EXPECT_EQ(factory_->itemRequests.size(), asked);
  // A null result pointer is refused before Item is asked, as the unchanged request count shows.
  EXPECT_EQ(CExtensibleID::ResolveEntity(plain, ServerLink(), nullptr), E_POINTER);
  EXPECT_EQ(factory_->itemRequests.size(), asked);
}

}  // namespace
}  // namespace subtypetest
