/*
 * Builds the project that link and change-set tests run in, on top of the defect tests' fixture.
 * Set-up creates the TEST double and then routes type names to it or to the real defect factory;
 * the field definitions add three tables to the base's. Tests then take factories, entities and
 * their data objects through the helpers, which record a failure and mostly hand back null.
 * Tear-down goes the other way: subscriptions, cached lists and objects are dropped while the
 * project still exists, then the base is torn down, and the double is released last.
 */
#include "link_change_fixture.h"

#include "connection/factory_by_type_name.h"
#include "connection/factory_getters.h"
#include "connection/user_session.h"
#include "framework/entity_data_creators.h"
#include "runtime/ids/extensible_id.h"
#include "support/error_text.h"

namespace linkchangetest {

// A global because FactoryByTypeName is installed as a plain function and has no fixture to ask.
// It is set in SetUp and released in TearDown.
CComPtr<TestFactoryDouble> g_tests;

// Converts the id to a number first, so the text "7" finds entry 7. An id that cannot be converted
// is E_INVALIDARG, a number without an entry E_FAIL; in both cases *item is already null.
HRESULT TestFactoryDouble::get_Item(VARIANT id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  _variant_t number;
  if (FAILED(VariantChangeType(&number, &id, 0, VT_I4))) return E_INVALIDARG;
  auto found = tests.find(number.lVal);
  if (found == tests.end()) return E_FAIL;
  // QueryInterface adds the reference that the caller then owns.
  return found->second->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(item));
}

namespace {

// BUG: the connection's defect factory; TEST: the tests' double; any other name E_NOTIMPL.
HRESULT FactoryByTypeName(const CRemApiLinkXPtr& link, const WCHAR* typeName, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // A null name becomes an empty one, which matches no kind and ends in E_NOTIMPL.
  const CBstr name(typeName ? typeName : u"");
  if (name.CompareNoCase(u"BUG") == 0) return LinkFactories::GetFactory(KxFactoryClass::kBug, link, factory);
  // Without a double, before SetUp or after TearDown, TEST is answered like an unknown name.
  if (name.CompareNoCase(u"TEST") == 0 && g_tests)
    return g_tests->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(factory));
  return E_NOTIMPL;
}

// One field definition row. By default it is a char column that is not a system field; every row
// is active and not virtual.
fieldtest::Definition Column(const char16_t* table, const char16_t* name, const char16_t* type = u"char",
                             bool system = false) {
  return {{u"SF_TABLE_NAME", table}, {u"SF_COLUMN_NAME", name}, {u"SF_COLUMN_TYPE", type},
          {u"SF_IS_SYSTEM", system ? u"Y" : u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
}

}  // namespace

// Appends to the base's definitions, so the defect fields remain. In each added table only the id
// column is a system field.
fieldtest::Definitions LinkChangeTest::Fields() const {
  fieldtest::Definitions fields = BugTest::Fields();
  for (const char16_t* name : {u"LN_BUG_ID", u"LN_ENTITY_TYPE", u"LN_ENTITY_ID", u"LN_CREATED_BY", u"LN_LINK_TYPE",
                               u"LN_LINK_COMMENT"})
    fields.push_back(Column(u"LINK", name));
  fields.push_back(Column(u"LINK", u"LN_LINK_ID", u"number", true));
  fields.push_back(Column(u"LINK", u"LN_CREATION_DATE", u"date"));
  fields.push_back(Column(u"CHANGE", u"CH_CHANGE_ID", u"number", true));
  for (const char16_t* name : {u"CH_DESCRIPTION", u"CH_COMMENTS", u"CH_CREATED_BY", u"CH_HUGH_LIST", u"CH_BUG_LINKS"})
    fields.push_back(Column(u"CHANGE", name));
  fields.push_back(Column(u"CHANGE", u"CH_CREATION_DATE", u"date"));
  fields.push_back(Column(u"CHANGE", u"CH_CLOSING_DATE", u"date"));
  fields.push_back(Column(u"CHANGE_ENTRY", u"CE_ENTRY_ID", u"number", true));
  for (const char16_t* name : {u"CE_CHANGE_ID", u"CE_FILE_NAME", u"CE_FILE_PATH", u"CE_START_VERSION",
                               u"CE_WORKING_VERSION", u"CE_END_VERSION", u"CE_CREATED_BY"})
    fields.push_back(Column(u"CHANGE_ENTRY", name));
  fields.push_back(Column(u"CHANGE_ENTRY", u"CE_CREATION_DATE", u"date"));
  return fields;
}

void LinkChangeTest::InstallBugClass() {
  // What the registries held before comes back after the test.
  seams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kChange, nullptr);
  // The null entries go in before the base's step, so they cannot overwrite a class that the base
  // installs.
  for (LONG code : {15, 16, 31}) seams_.Install(&Global::RegisterEntityDataCreator, code, nullptr);
  BugTest::InstallBugClass();
}

void LinkChangeTest::SetUp() {
  // The double exists before the base's set-up and before the getter that uses it is installed.
  g_tests = kxtest::MakeFake<TestFactoryDouble>();
  BugTest::SetUp();
  // A fatal failure in the base only returns from the base's SetUp, so it has to be asked for here
  // before going on.
  if (HasFatalFailure()) return;
  seams_.Install(&Global::SetFactoryByTypeNameGetter, &FactoryByTypeName);
}

void LinkChangeTest::TearDown() {
  for (const Subscription& subscription : subscriptions_)
    if (!project_.IsNull()) project_->Unsubscribe(subscription.key, subscription.listener);
  subscriptions_.clear();
  if (!project_.IsNull()) {
    for (const WCHAR* table : {u"LINK", u"CHANGE", u"CHANGE_ENTRY"}) {
      // Lists and single objects are cached apart, so both are emptied for each added table; a
      // table without an object cache is skipped.
      project_->RemoveCachedLists(CBstr(), 0, CBstr(table), 1);
      if (CDispCache* cache = project_->FindObjectCache(table)) cache->Empty();
    }
  }
  BugTest::TearDown();
  g_tests = nullptr;
}

// Takes domain and project from the session, so the key matches the one the logged-in project uses
// for the same entity.
std::u16string LinkChangeTest::KeyOf(const WCHAR* table, LONG id) {
  CKxUserSession* session = ServerLink().UserSession();
  return CExtensibleID(session->DomainName(), session->ProjectName(), id, CBstr(table)).ToString().GetString();
}

void LinkChangeTest::Listen(Listener& listener, LONG code, const WCHAR* table, LONG id) {
  const CEntityKey key(code, CBstr(KeyOf(table, id).c_str()));
  // A failed subscription returns here and is not noted, so TearDown unsubscribes only what was
  // really subscribed.
  ASSERT_EQ(project_->Subscribe(key, &listener, CEntityKey()), S_OK);
  subscriptions_.push_back({key, &listener});
}

// Goes from the defect through ILinkable to its link factory. A missing defect or interface gives
// null without a recorded failure; a failing getter is recorded.
CComPtr<IBaseFactory> LinkChangeTest::BugLinks(LONG id) {
  CComPtr<IBug2> bug = Defect(id);
  CComPtr<ILinkable> linkable;
  CComPtr<IDispatch> factory;
  CComPtr<IBaseFactory> links;
  if (!bug || FAILED(bug->QueryInterface(KxIidOf<ILinkable>(), reinterpret_cast<void**>(&linkable)))) return links;
  EXPECT_EQ(linkable->get_BugLinkFactory(&factory), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  if (factory) factory->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&links));
  return links;
}

// Accepts the null that BugLinks may return and passes it on as a null link.
CComPtr<ILink> LinkChangeTest::LinkOf(IBaseFactory* links, LONG linkId) {
  CComPtr<IDispatch> item;
  CComPtr<ILink> link;
  if (!links) return link;
  EXPECT_EQ(links->get_Item(_variant_t(linkId), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  if (item) item->QueryInterface(KxIidOf<ILink>(), reinterpret_cast<void**>(&link));
  return link;
}

// Reaches the data object behind the interface by way of the object's identity. The reference is
// valid only while the caller holds the link.
CKxBaseLink& LinkChangeTest::LinkData(IUnknown* link) {
  auto* object = dynamic_cast<CLink*>(Identity(link).p);
  EXPECT_NE(object, nullptr);
  auto* data = object ? dynamic_cast<CKxBaseLink*>(object->Data()) : nullptr;
  EXPECT_NE(data, nullptr);
  return *data;
}

// Asks the connection for the factory on each call; a failure is recorded and gives null.
CComPtr<IBaseFactory> LinkChangeTest::Changes() {
  CComPtr<IDispatch> made;
  CComPtr<IBaseFactory> changes;
  EXPECT_EQ(LinkFactories::GetFactory(KxFactoryClass::kChange, ServerLink(), &made), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  if (made) made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&changes));
  return changes;
}

// Taking a change set by id sends no GetChangeValue: tests that start here still count zero such
// calls later. They can therefore load its fields by hand.
CComPtr<IChange> LinkChangeTest::ChangeSet(LONG id) {
  CComPtr<IBaseFactory> changes = Changes();
  CComPtr<IDispatch> item;
  CComPtr<IChange> change;
  if (!changes) return change;
  EXPECT_EQ(changes->get_Item(_variant_t(id), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  if (item) item->QueryInterface(KxIidOf<IChange>(), reinterpret_cast<void**>(&change));
  return change;
}

// As with LinkData, the caller must hold the change set while using the reference.
CKxBaseChange& LinkChangeTest::ChangeData(IUnknown* change) {
  auto* object = dynamic_cast<CChange*>(Identity(change).p);
  EXPECT_NE(object, nullptr);
  auto* data = object ? dynamic_cast<CKxBaseChange*>(object->Data()) : nullptr;
  EXPECT_NE(data, nullptr);
  return *data;
}

// Numbers are converted, so an id of 15 reads as "15". Failures read as "<error>", which stays
// distinct from the "" of an empty field.
std::u16string LinkChangeTest::FieldText(IUnknown* entity, const WCHAR* name) {
  CComPtr<IBaseField> field;
  if (!entity || FAILED(entity->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&field))))
    return u"<error>";
  _variant_t value;
  if (FAILED(field->get_Field(CComBSTR(name), &value))) return u"<error>";
  _variant_t text;
  // Settled before the conversion, so a null or empty value reads as "" whatever the conversion
  // would make of it.
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return u"";
  if (FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return u"<error>";
  return text.bstrVal ? std::u16string(text.bstrVal) : std::u16string();
}

// COM gives one IUnknown pointer per object whichever interface is asked, so these pointers can be
// compared and cast to the object's class. Null in gives null out.
CComPtr<IUnknown> LinkChangeTest::Identity(IUnknown* object) {
  CComPtr<IUnknown> identity;
  if (object) object->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity));
  return identity;
}

}  // namespace linkchangetest
