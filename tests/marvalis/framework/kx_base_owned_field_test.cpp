// The owned kind: a new entity takes the owner id its factory hands over, a stored one keeps its
// own; its parent is asked of the owner factory under the owner's extensible id, and an owner id
// not above the root's means no parent.
#include <gtest/gtest.h>

#include "connection/factory_by_type_name.h"
#include "kinds_fixture.h"
#include "kx/codepage.h"
#include "runtime/ids/extensible_id.h"
#include "support/error_text.h"
#include "support/seam_guard.h"

namespace kindtest {
namespace {

// Drives owned entities through InitNewItem and GetParentObject and watches what reaches the
// factory of their owners. Page objects take that factory from script_.ownerFactory, while the
// dependent criterion gets it through the Global getter that a test function replaces. The factory
// double hands out the objects put into its items map and records the ids it was asked for, with
// their variant types. A test therefore has to file the owner under exactly the key the entity
// will ask with, before it calls GetParentObject.
class OwnedTest : public KindsTest {};

TEST_F(OwnedTest, ANewEntityTakesTheOwnerIdItsFactoryHandsOver) {
  struct Case {
    const char* name;
    _variant_t given;
    HRESULT expected;
    std::u16string ownerField;  // afterwards
  } cases[] = {
      {"a number", _variant_t(12), S_OK, u"12"},
      {"a number as text", _variant_t(u"13"), S_OK, u"13"},
      {"an extensible id text", _variant_t(u"DOMAIN:d~PROJECT:p~TYPE:DASHBOARD_FOLDERS~ID:14"), S_OK, u"14"},
      {"nothing handed over", _variant_t(), S_OK, u""},
      {"not an id", _variant_t(u"folder"), E_INVALIDARG, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& page = Make<PageData>(u"DASHBOARD_PAGES", 0, true, {u"DP_NAME", u"DP_FOLDER_ID"}, script_);
    EXPECT_EQ(page.InitNewItem(c.given, ServerLink()), c.expected);
    EXPECT_EQ(Current(page, u"DP_FOLDER_ID"), c.ownerField);
  }
}

TEST_F(OwnedTest, AStoredEntityKeepsItsOwner) {
  auto& page = Make<PageData>(u"DASHBOARD_PAGES", 7, false, {u"DP_NAME", u"DP_FOLDER_ID"}, script_);
  // StoreServerValue puts the value in as the server's, not as a user's change, so the IsModified
  // check below would show any write by InitNewItem.
  page.Fields().StoreServerValue(u"DP_FOLDER_ID", u"3");
  // The 12 is ignored rather than refused, so the call still answers S_OK.
  EXPECT_EQ(page.InitNewItem(_variant_t(12), ServerLink()), S_OK);
  EXPECT_EQ(Current(page, u"DP_FOLDER_ID"), u"3");
  EXPECT_FALSE(page.IsModified());
}

TEST_F(OwnedTest, TheParentIsAskedOfTheOwnerFactoryUnderTheOwnersExtensibleId) {
  auto factory = kxtest::MakeFake<FactoryDouble>();
  auto folder = MakeNode(u"Main");
  script_.ownerFactory = factory.p;
  auto& page = Make<PageData>(u"DASHBOARD_PAGES", 7, false, {u"DP_NAME", u"DP_FOLDER_ID"}, script_);
  page.Fields().StoreServerValue(u"DP_FOLDER_ID", u"12");
  // The owner's key is the page's own key with the number replaced by 12 and the type by
  // DASHBOARD_FOLDERS. The remaining parts stay the page's.
  const CBstr ownerKey = CExtensibleID::ReplaceNumericId(page.GetObjectKey(), 12, u"DASHBOARD_FOLDERS");
  factory->items[ownerKey.GetString()] = static_cast<IDispatch*>(folder.p);

  CComPtr<IDispatch> parent;
  ASSERT_EQ(page.GetParentObject(&parent, ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(parent.p, static_cast<IDispatch*>(folder.p));
  ASSERT_EQ(factory->idTypesAsked.size(), 1u);
  // The id goes over as text, because a bare number could not carry the owner's type and the other
  // parts of the key.
  EXPECT_EQ(factory->idTypesAsked[0], VT_BSTR);
  EXPECT_EQ(CExtensibleID::ParseNumericId(CBstr(factory->idsAsked[0].c_str())), 12);
  EXPECT_EQ(CExtensibleID::GetTaggedPart(CBstr(factory->idsAsked[0].c_str()), u"TYPE:"), CBstr(u"DASHBOARD_FOLDERS"));
}

// Reading one field of the owner shows whether it still exists: the factory can hand out an object
// for an id whose record is gone, and the failure appears at the first read. DF_ID in the first
// case stays unread because DF_NAME before it was enough.
TEST_F(OwnedTest, TheOwnersFirstFieldOtherThanTheOwnerIdIsReadAndItsFailureIsTheAnswer) {
  struct Case {
    const char* name;
    std::vector<std::u16string> factoryFields;
    HRESULT readFailure;
    HRESULT expected;
    std::vector<std::u16string> read;
  } cases[] = {
      {"the owner-id field is passed over", {u"DP_FOLDER_ID", u"DF_NAME", u"DF_ID"}, S_OK, S_OK, {u"DF_NAME"}},
      {"an owner the server no longer has", {u"DF_NAME"}, static_cast<HRESULT>(0x8004058Cu),
       static_cast<HRESULT>(0x8004058Cu), {u"DF_NAME"}},
      {"no fields: nothing read", {}, S_OK, S_OK, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto factory = kxtest::MakeFake<FactoryDouble>();
    auto owner = kxtest::MakeFake<OwnerDouble>();
    owner->fieldFailure = c.readFailure;
    factory->fieldNames = c.factoryFields;
    script_.ownerFactory = factory.p;
    auto& page = Make<PageData>(u"DASHBOARD_PAGES", 7, false, {u"DP_FOLDER_ID"}, script_);
    page.Fields().StoreServerValue(u"DP_FOLDER_ID", u"12");
    factory->items[CExtensibleID::ReplaceNumericId(page.GetObjectKey(), 12, u"DASHBOARD_FOLDERS").GetString()] =
        static_cast<IDispatch*>(owner.p);
    CComPtr<IDispatch> parent;
    EXPECT_EQ(page.GetParentObject(&parent, ServerLink()), c.expected);
    // On a failed read the caller gets a null pointer, although the factory did hand out an owner.
    EXPECT_EQ(parent.p, SUCCEEDED(c.expected) ? static_cast<IDispatch*>(owner.p) : nullptr);
    EXPECT_EQ(owner->fieldsRead, c.read);
  }
}

TEST_F(OwnedTest, AnOwnerIdNotAboveTheRootsMeansNoParentAndNoFactoryCall) {
  auto factory = kxtest::MakeFake<FactoryDouble>();
  script_.ownerFactory = factory.p;
  // The empty text counts as no owner, just like 0 and -3.
  for (const char16_t* owner : {u"0", u"-3", u""}) {
    SCOPED_TRACE(KxToUtf8(owner));
    auto& page = Make<PageData>(u"DASHBOARD_PAGES", 7, false, {u"DP_FOLDER_ID"}, script_);
    page.Fields().StoreServerValue(u"DP_FOLDER_ID", owner);
    CComPtr<IDispatch> parent;
    // S_FALSE passes SUCCEEDED(), so a caller has to look at the pointer or the exact code before
    // using the parent.
    EXPECT_EQ(page.GetParentObject(&parent, ServerLink()), S_FALSE);
    EXPECT_EQ(parent.p, nullptr);
  }
  EXPECT_TRUE(factory->idsAsked.empty());
}

// A dependent entity's owner factory is the factory of its owner's table; it is asked for the
// plain number.
CComPtr<FactoryDouble> ownersFactory;
std::u16string typeNameAsked;
// Stands in for the lookup of a factory by type name. It is a plain function that can capture
// nothing, so the factory and the name asked for live in namespace variables; QueryInterface gives
// the caller a reference of its own.
HRESULT OwnersFactory(const CRemApiLinkXPtr&, const WCHAR* typeName, IDispatch** factory) {
  typeNameAsked = typeName;
  return ownersFactory->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(factory));
}

TEST_F(OwnedTest, ADependentEntitysParentComesFromTheFactoryOfItsOwnersTable) {
  ownersFactory = kxtest::MakeFake<FactoryDouble>();
  auto owner = MakeNode(u"REQ 44");
  // The key is the bare number 44, where the page tests file the owner under an extensible id.
  ownersFactory->items[u"44"] = static_cast<IDispatch*>(owner.p);
  kxtest::SeamGuard factories(&Global::SetFactoryByTypeNameGetter, &OwnersFactory);
  auto& criterion = Make<CriterionData>(u"TEST_CRITERIA", 3, false, {u"TCR_OWNER_ID"}, false);
  criterion.Fields().StoreServerValue(u"TCR_OWNER_ID", u"44");
  // The owner's table name set here is what the factory lookup later receives as its type name.
  criterion.SetOwnerTableFromObject(u"REQ");
  EXPECT_EQ(criterion.InitNewItem(_variant_t(), ServerLink()), S_OK);

  CComPtr<IDispatch> parent;
  EXPECT_EQ(criterion.GetParentObject(&parent, ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(parent.p, static_cast<IDispatch*>(owner.p));
  EXPECT_EQ(typeNameAsked, u"REQ");
  // One request, with the id as a 32-bit integer and not as text.
  EXPECT_EQ(ownersFactory->idTypesAsked, std::vector<VARTYPE>{VT_I4});
  // The variable outlives the test, so the reference is given up here instead of at program exit.
  ownersFactory.Release();
}

// The owner id 44 is valid, so the failure comes from the table alone: SetOwnerTableFromObject was
// not called.
TEST_F(OwnedTest, ADependentEntityWithoutAKnownOwnerTableHasNoOwnerFactory) {
  auto& criterion = Make<CriterionData>(u"TEST_CRITERIA", 3, false, {u"TCR_OWNER_ID"}, false);
  criterion.Fields().StoreServerValue(u"TCR_OWNER_ID", u"44");
  CComPtr<IDispatch> parent;
  EXPECT_EQ(criterion.GetParentObject(&parent, ServerLink()), E_FAIL);
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The owner's table of the entity is not known.");
  EXPECT_EQ(parent.p, nullptr);
}

}  // namespace
}  // namespace kindtest
