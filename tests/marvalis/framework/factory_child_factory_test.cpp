// CreateChildFactory of composed factories bound to the logged-in project: the parents it takes,
// the three kinds of child factory (none, bound to the owner, of the parent's extensible kind),
// the flag and link a child takes from its parent factory, and the binding's failures.
#include <gtest/gtest.h>

#include "child_factory_fixture.h"
#include "connection/remapi_context.h"
#include "connection/user_session.h"
#include "kx/com/module_lock.h"
#include "metadata/object_type_manager.h"
#include "support/marvalis/framework_fakes.h"
#include "support/marvalis/field_objects_fixture.h"

namespace factorytest {
namespace {

// An entity face whose members count their calls and answer `answer`.
class CountingParent : public kxtest::FakeRoot, public _IBaseFieldInternal2 {
 public:
  BEGIN_COM_MAP(CountingParent)
    COM_INTERFACE_ENTRY(_IBaseFieldInternal2)
  END_COM_MAP()
  HRESULT get_KeyString(BSTR* key) override {
    // Counting comes first, ahead of the null check and the scripted answer, so that a failing
    // call or one without an out pointer is seen too.
    ++calls;
    if (key) *key = SysAllocString(u"KEY");
    return answer;
  }
  HRESULT get_ObjectType(LONG* type) override {
    ++calls;
    if (type) *type = 7;
    return answer;
  }
  // Returned by both members. The out values are written even when this is a failure, so a caller
  // has to go by the result and not by what it finds in them.
  HRESULT answer = S_OK;
  int calls = 0;
};

using ChildFactoryTest = ChildFactoryFixture;

TEST_F(ChildFactoryTest, ANullOutIsRefusedBeforeTheParentIsTouched) {
  CComPtr<CountingParent> parent = kxtest::MakeFake<CountingParent>();
  // The null check on the out pointer has to come before the key and type are asked for; a count
  // of 0 shows that neither member was reached.
  EXPECT_EQ(ownerBound_->CreateChildFactory(parent->GetUnknown(), nullptr), E_POINTER);
  EXPECT_EQ(parent->calls, 0);
  // A parent whose members fail: their failure, nothing made.
  parent->answer = E_ACCESSDENIED;
  // The same parent now denies its key and type. The code must come through as it is, not turned
  // into the E_NOTIMPL that a parent without the interface gets.
  CComPtr<IDispatch> child;
  EXPECT_EQ(ownerBound_->CreateChildFactory(parent->GetUnknown(), &child), E_ACCESSDENIED);
  EXPECT_EQ(child, nullptr);
}

TEST_F(ChildFactoryTest, WhatIsNoEntityWithAKeyIsRefusedWithNotImplemented) {
  CComPtr<fakes::List> list = kxtest::MakeFake<fakes::List>();
  CComPtr<IUnknown> withoutKey = kxtest::MakeComposed<kxtest::CTestChildEntity>();
  ASSERT_TRUE(withoutKey);
  // Each parent lacks the interface that supplies the key and type. The last one is a real entity,
  // so being an entity is not enough: without _IBaseFieldInternal2 there is no owner key to bind a
  // child to.
  struct Case {
    const char* name;
    IUnknown* parent;
  } cases[] = {
      {"no parent", nullptr},
      {"a list", list->GetUnknown()},
      {"a factory", hold_.p},
      {"an entity without _IBaseFieldInternal2", withoutKey.p},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a bogus non-null address, so the null check below proves that a refusal clears the
    // out pointer. It has to be a raw pointer, since a smart pointer would try to release that
    // address.
    IDispatch* child = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(ownerBound_->CreateChildFactory(c.parent, &child), E_NOTIMPL);
    EXPECT_EQ(child, nullptr);
  }
}

TEST_F(ChildFactoryTest, AFactoryWithoutChildFactoriesRefusesAndDestroysWhatItMade) {
  CComPtr<IDispatch> parent = Parent(3);
  ASSERT_TRUE(parent);
  // Counted after the parent exists, so that only objects made by the call itself can change the
  // number. A factory left behind by the refusal would make the later count higher.
  const LONG objects = KxModuleLockCount();
  CComPtr<IDispatch> child;
  EXPECT_EQ(composed_->CreateChildFactory(parent, &child), E_NOTIMPL);
  EXPECT_EQ(child, nullptr);
  kxtest::TakeErrorDescription();  // the refusal's error information is an object too
  EXPECT_EQ(KxModuleLockCount(), objects) << "the factory made for the call is left alive";
}

TEST_F(ChildFactoryTest, AnOwnerBoundFactoryMakesANewFactoryOfItsClassOwnedByTheParent) {
  CComPtr<IDispatch> parent = Parent(3);
  ASSERT_TRUE(parent);
  CComPtr<_IBaseFieldInternal2> keyed;
  // The expected key and type are read from the parent through the interface the factory itself
  // needs, so the test does not depend on how a key is spelled.
  ASSERT_EQ(parent->QueryInterface(KxIidOf<_IBaseFieldInternal2>(), reinterpret_cast<void**>(&keyed)), S_OK);
  CComBSTR key;
  ASSERT_EQ(keyed->get_KeyString(&key), S_OK);
  LONG type = 0;
  ASSERT_EQ(keyed->get_ObjectType(&type), S_OK);

  CComPtr<IDispatch> first, second;
  ASSERT_EQ(ownerBound_->CreateChildFactory(parent, &first), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(ownerBound_->CreateChildFactory(parent, &second), S_OK);
  // Two calls for one parent give two objects, so children are not shared or cached between calls.
  // The next line rules out that the asking factory hands out itself.
  EXPECT_FALSE(CComPtr<IUnknown>(first).IsEqualObject(second));
  EXPECT_FALSE(CComPtr<IUnknown>(first).IsEqualObject(ownerBoundHold_));
  for (IDispatch* made : {first.p, second.p}) {
    // The cast checks the concrete class: a child of another factory class gives null here and
    // stops the test before its members are read.
    auto* child = dynamic_cast<kxtest::CTestOwnerBoundFactory*>(made);
    ASSERT_NE(child, nullptr) << "a factory of the asking factory's class";
    EXPECT_EQ(child->OwnerKey().code, type);
    EXPECT_EQ(Text(child->OwnerKey().id), Text(static_cast<BSTR>(key)));
    EXPECT_EQ(Text(child->TableName()), u"BUG");
    EXPECT_FALSE(child->OwnerVirtual());
    EXPECT_FALSE(child->ProjectData().IsNull()) << "bound to the parent factory's project";
  }
}

TEST_F(ChildFactoryTest, TheChildOfAFactoryWithAVirtualFatherMakesEntitiesThatAreNotPosted) {
  CComPtr<IDispatch> parent = Parent(3);
  ASSERT_TRUE(parent);
  _variant_t owner(static_cast<LONG>(-1));
  // The third argument marks the owner as virtual. The factory was bound without it by the
  // fixture, so it is initialized again before the child is made.
  ASSERT_EQ(ownerBound_->InitializeFactory(-1, owner, true, ServerLink()), S_OK);
  CComPtr<IDispatch> made;
  ASSERT_EQ(ownerBound_->CreateChildFactory(parent, &made), S_OK);
  auto* child = dynamic_cast<kxtest::CTestOwnerBoundFactory*>(made.p);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(child->OwnerVirtual());
  CComPtr<IBaseFactory> children;
  ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&children)), S_OK);
  _variant_t none;
  // A fresh _variant_t is VT_EMPTY, so the null type has to be set explicitly for AddItem.
  none.vt = VT_NULL;
  CComPtr<IDispatch> item;
  ASSERT_EQ(children->AddItem(none, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IBaseField> entity;
  ASSERT_EQ(item->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity)), S_OK);
  // The flag travels from the asking factory to the child and from there to the entity, whose Post
  // then refuses with its own code and text.
  EXPECT_EQ(entity->Post(), static_cast<HRESULT>(0x8004177Au));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"No post allowed for object that has virtual father.");
}

TEST_F(ChildFactoryTest, AnExtensibleFactoryPassesItsFieldTypeOrItsOwnTableOn) {
  CComPtr<IDispatch> parent = Parent(3);
  ASSERT_TRUE(parent);
  // Without a field type: the parent factory's own table and type code.
  CComPtr<IDispatch> made;
  ASSERT_EQ(extensible_->CreateChildFactory(parent, &made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  auto* child = dynamic_cast<kxtest::CTestExtensibleFactory*>(made.p);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Text(child->TableName()), u"BUG");
  EXPECT_EQ(child->EntityType(), 2);
  // No descriptor is made up for the child: table and type code come straight from the parent
  // factory, and the pointer stays null.
  EXPECT_EQ(child->TypeDescriptor(), nullptr);
  EXPECT_FALSE(child->ProjectData().IsNull());

  // With one: its table and type code.
  const CObjectTypeInfo* test = Global::GetObjectTypeManager().FindByTableName(u"TEST");
  ASSERT_NE(test, nullptr);
  ASSERT_EQ(extensible_->SetFieldType(test), S_OK);
  // The first child is released before the pointer is reused as an out argument; otherwise the
  // call would overwrite a reference that is still held.
  made = nullptr;
  ASSERT_EQ(extensible_->CreateChildFactory(parent, &made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  child = dynamic_cast<kxtest::CTestExtensibleFactory*>(made.p);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Text(child->TableName()), u"TEST");
  EXPECT_EQ(child->EntityType(), test->entityType_);
  // Compared by address: the child points to the same descriptor that was set on its parent
  // factory, so that descriptor has to outlive both.
  EXPECT_EQ(child->TypeDescriptor(), test);
}

TEST_F(ChildFactoryTest, TheChildTakesItsParentFactorysLinkAndFailsWhereThatLinkCannotBind) {
  CComPtr<IDispatch> parent = Parent(3);
  ASSERT_TRUE(parent);
  // A parent factory never bound: no session.
  CComPtr<IUnknown> unboundHold = kxtest::MakeComposed<kxtest::CTestOwnerBoundFactory>();
  auto* unbound = dynamic_cast<kxtest::CTestOwnerBoundFactory*>(unboundHold.p);
  ASSERT_NE(unbound, nullptr);
  CComPtr<IDispatch> child;
  EXPECT_EQ(unbound->CreateChildFactory(parent, &child), static_cast<HRESULT>(0x800403FDu));  // 1021
  EXPECT_EQ(child, nullptr);

  // A parent factory whose link names a project the process has not entered.
  CRemApiLinkXPtr elsewhere = fieldtest::SecondLink(link_, 0, u"1");
  // The session is put straight into the second link's context, with no login, so the link looks
  // connected while its project was never entered.
  elsewhere.Context()->SetUserSession(new CKxUserSession(elsewhere.LoginInfo(), u"9", u"localhost", u"DEFAULT",
                                                         u"Elsewhere", u"demo_db", u"1", u"", false, u""));
  _variant_t owner(static_cast<LONG>(-1));
  // Initialization fails, yet the factory keeps the link. That is why the next CreateChildFactory
  // answers 5010 and no longer the 1021 it gave without a session.
  EXPECT_EQ(unbound->InitializeFactory(-1, owner, false, elsewhere), static_cast<HRESULT>(0x80041392u));
  // Takes the description left by the failed initialization, so that the text checked below can
  // only come from CreateChildFactory.
  kxtest::TakeErrorDescription();
  EXPECT_EQ(unbound->CreateChildFactory(parent, &child), static_cast<HRESULT>(0x80041392u));  // 5010
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Invalid project data pointer.");
  EXPECT_EQ(child, nullptr);
}

}  // namespace
}  // namespace factorytest
