// The composition of the factory levels on the test factory classes: what QueryInterface answers,
// the late-bound registration order, the error-information lists, the stub map, the extension
// entry, the members reaching the CBaseFactory part, and the refused late-bound binding.
#include <gtest/gtest.h>

#include "composed_factories.h"
#include "kx/dispatch/dispatch_call.h"
#include "support/com_text.h"

namespace {

using kxtest::MakeComposed;

// Puts the same questions to three factory classes side by side: a root factory, a simple-key
// factory and a stub. Expectations that vary by class are rows of Answer, with one HRESULT column
// per class, and the loops feed each row to Ask or ErrorInfoOf. Late-bound questions go through
// Dispatch, either by name lookup or by KxDispatchCall, which reports a failing member as a
// _com_error. No factory here is bound to a project, so a member that needs one is expected to
// fail with its own message, which itself proves that the call arrived.
struct Answer {
  const char* name;
  IID iid;
  HRESULT root, simpleKey, stub;
};

// Returns the plain HRESULT for the caller to compare, and checks two COM rules on the way: the
// out pointer is set exactly when the call succeeds, and the interface found leads back to the
// same IUnknown. The object passed in must therefore be the identity IUnknown itself, because the
// pointers are compared directly.
HRESULT Ask(IUnknown* object, const IID& iid) {
  CComPtr<IUnknown> out;
  HRESULT hr = object->QueryInterface(iid, reinterpret_cast<void**>(&out));
  EXPECT_EQ(SUCCEEDED(hr), out != nullptr);
  if (SUCCEEDED(hr)) {
    CComPtr<IUnknown> identity;
    EXPECT_EQ(out->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.p, object);
  }
  return hr;
}

HRESULT ErrorInfoOf(IUnknown* object, const IID& iid) {
  CComPtr<ISupportErrorInfo> support;
  EXPECT_EQ(object->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&support)), S_OK);
  // S_FALSE means "no error information" and is still a success code, so callers compare the exact
  // value. E_FAIL marks a factory that did not even offer ISupportErrorInfo.
  return support ? support->InterfaceSupportsErrorInfo(iid) : E_FAIL;
}

// The caller gets its own reference; used as a temporary, it lasts until the end of the full
// expression, which is enough for one call.
CComPtr<IDispatch> Dispatch(IUnknown* object) {
  CComPtr<IDispatch> dispatch;
  EXPECT_EQ(object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  return dispatch;
}

// The index of the registered interface that answers a name (the DISPID's high word).
int IndexOf(IUnknown* object, const char16_t* name) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(Dispatch(object)->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  // A DISPID of 0x00030002, for example, gives 3, the fourth registered interface.
  return id >> 16;
}

// The test framework builds a new fixture object for each test, so extensions or state given to a
// factory in one test do not carry over to another.
class FactoryCompositionTest : public ::testing::Test {
 protected:
  CComPtr<IUnknown> root_ = MakeComposed<kxtest::CTestRootFactory>();
  CComPtr<IUnknown> simpleKey_ = MakeComposed<kxtest::CTestSimpleKeyFactory>();
  CComPtr<IUnknown> stub_ = MakeComposed<kxtest::CTestStubFactory>();
};

TEST_F(FactoryCompositionTest, QueryInterfaceAnswersTheLevelsMapsAndTheStubsOwnMap) {
  // Ask calls through these pointers without checking them, so a failed creation has to stop the
  // test here.
  ASSERT_TRUE(root_ && simpleKey_ && stub_);
  // The columns are root, simple key and stub, in that order. ISupportCopyPaste4, for example, is
  // answered by the first two and refused by the stub, whose own map replaces those of the levels;
  // an interface added to a level therefore does not appear on the stub by itself.
  const Answer answers[] = {
      {"IBaseFactory", KxIidOf<IBaseFactory>(), S_OK, S_OK, S_OK},
      {"IBaseFactory2", KxIidOf<IBaseFactory2>(), S_OK, S_OK, S_OK},
      {"IBaseFactory3", KxIidOf<IBaseFactory3>(), S_OK, S_OK, S_OK},
      {"ISupportCopyPaste", KxIidOf<ISupportCopyPaste>(), S_OK, S_OK, S_OK},
      {"ISupportCopyPaste2", KxIidOf<ISupportCopyPaste2>(), S_OK, S_OK, S_OK},
      {"ISupportCopyPaste3", KxIidOf<ISupportCopyPaste3>(), S_OK, S_OK, S_OK},
      {"ISupportCopyPaste4: not in the stub map", KxIidOf<ISupportCopyPaste4>(), S_OK, S_OK, E_NOINTERFACE},
      {"IBaseFactoryInternal2", KxIidOf<IBaseFactoryInternal2>(), S_OK, S_OK, S_OK},
      {"IDispatch", KxIidOf<IDispatch>(), S_OK, S_OK, S_OK},
      {"_IBaseFactory", KxIidOf<_IBaseFactory>(), S_OK, S_OK, S_OK},
      {"ISupportErrorInfo", KxIidOf<ISupportErrorInfo>(), S_OK, S_OK, S_OK},
      {"_ISupportGetAncestors", KxIidOf<_ISupportGetAncestors>(), S_OK, S_OK, S_OK},
      {"the connection's binding", KxIidOf<IKxFactoryLinkBinding>(), S_OK, S_OK, S_OK},
      {"IBaseFactoryEx: the Ex level adds it, the stub map not", KxIidOf<IBaseFactoryEx>(), E_NOINTERFACE, S_OK,
       E_NOINTERFACE},
      {"ISupportEntitySubtypes: only where the class's map names it", KxIidOf<ISupportEntitySubtypes>(),
       E_NOINTERFACE, S_OK, S_OK},
      {"_ISupportGetChildrenLists: carried, answered by the stub map", KxIidOf<_ISupportGetChildrenLists>(),
       E_NOINTERFACE, E_NOINTERFACE, S_OK},
      {"_IFactorySupportBatchLock: carried, never answered here", KxIidOf<_IFactorySupportBatchLock>(),
       E_NOINTERFACE, E_NOINTERFACE, E_NOINTERFACE},
      {"IKxBaseFactoryServices: the stub map only", KxIidOf<IKxBaseFactoryServices>(), E_NOINTERFACE,
       E_NOINTERFACE, S_OK},
      {"IMailableFactory: the stub's further interface", KxIidOf<IMailableFactory>(), E_NOINTERFACE,
       E_NOINTERFACE, S_OK},
  };
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(Ask(root_, a.iid), a.root);
    EXPECT_EQ(Ask(simpleKey_, a.iid), a.simpleKey);
    EXPECT_EQ(Ask(stub_, a.iid), a.stub);
  }
}

TEST_F(FactoryCompositionTest, ErrorInformationIsTheUnionOfTheLevelsListsAndEveryIdForStubs) {
  // This list is independent of QueryInterface. _IFactorySupportBatchLock is S_OK here although
  // all three classes refuse the interface itself, and ISupportCopyPaste4 is S_FALSE for the root
  // factory, which does answer it. The stub says S_OK even for IList, which it does not have.
  const Answer answers[] = {
      {"own interface", KxIidOf<IBaseFactory>(), S_OK, S_OK, S_OK},
      {"ISupportCopyPaste3", KxIidOf<ISupportCopyPaste3>(), S_OK, S_OK, S_OK},
      {"IBaseFactory3", KxIidOf<IBaseFactory3>(), S_OK, S_OK, S_OK},
      {"_IBaseFactory", KxIidOf<_IBaseFactory>(), S_OK, S_OK, S_OK},
      {"_IFactorySupportBatchLock", KxIidOf<_IFactorySupportBatchLock>(), S_OK, S_OK, S_OK},
      {"ISupportCopyPaste4 is in no level's list", KxIidOf<ISupportCopyPaste4>(), S_FALSE, S_FALSE, S_OK},
      {"ISupportEntitySubtypes", KxIidOf<ISupportEntitySubtypes>(), S_FALSE, S_FALSE, S_OK},
      {"_ISupportGetAncestors", KxIidOf<_ISupportGetAncestors>(), S_FALSE, S_FALSE, S_OK},
      {"IBaseFactoryEx: the Ex level's", KxIidOf<IBaseFactoryEx>(), S_FALSE, S_OK, S_OK},
      {"IMailableFactory: the Ex level's", KxIidOf<IMailableFactory>(), S_FALSE, S_OK, S_OK},
      {"an id no factory has", KxIidOf<IList>(), S_FALSE, S_FALSE, S_OK},
  };
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.name);
    EXPECT_EQ(ErrorInfoOf(root_, a.iid), a.root);
    EXPECT_EQ(ErrorInfoOf(simpleKey_, a.iid), a.simpleKey);
    EXPECT_EQ(ErrorInfoOf(stub_, a.iid), a.stub);
  }
}

TEST_F(FactoryCompositionTest, LateBoundRegistrationOrderIsOwnInterfaceThenTheThreeSharedOnes) {
  // The index is part of the DISPID a late-bound client gets, so registering the interfaces in
  // another order would renumber the members. Index 0 is the class's own interface, and 1 to 3 are
  // the shared ones, the same for all three classes.
  struct Case {
    const char16_t* name;
    int index;
  } cases[] = {{u"Item", 0},          {u"FetchLevel", 0},   {u"GroupingManager", 1},
               {u"InitializeFactoryEx", 1}, {u"Subtypes", 2}, {u"CopyToClipBoard", 3},
               {u"PasteToCurrentProject", 3}};
  for (IUnknown* factory : {root_.p, simpleKey_.p, stub_.p}) {
    for (const Case& c : cases) {
      // The trace shows the row's position in the table, such as 4 for Subtypes.
      SCOPED_TRACE(&c - cases);
      EXPECT_EQ(IndexOf(factory, c.name), c.index);
    }
  }
  // Hidden interfaces are not reached by name.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"ListRefresh")};
  DISPID id = 0;
  EXPECT_EQ(Dispatch(root_)->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(FactoryCompositionTest, SubtypesIsReachedLateBoundWhereQueryInterfaceRefusesIt) {
  // Establishes that the interface cannot be had directly, so the answer below can only have come
  // through the dispatch table.
  ASSERT_EQ(Ask(root_, KxIidOf<ISupportEntitySubtypes>()), E_NOINTERFACE);
  try {
    KxDispatchCall(Dispatch(root_), u"Subtypes", DISPATCH_PROPERTYGET);
    // Reached only if the call returned normally, since a failing member arrives as an exception.
    ADD_FAILURE() << "an unbound factory gave subtypes";
  } catch (const _com_error& error) {
    // The member answered: the factory is not bound to a project.
    EXPECT_EQ(error.Error(), E_FAIL);
    // The text tells the member's own refusal from a failed name lookup, which would have ended
    // before the member ran.
    EXPECT_EQ(kxtest::Text(error.Description()), u"The factory is not bound to a project.");
  }
}

TEST_F(FactoryCompositionTest, LateBoundInitializeFactoryExRefusesWhatItIsGiven) {
  CComObject<kxtest::CTestRootFactory>* made = nullptr;
  ASSERT_EQ(CComObject<kxtest::CTestRootFactory>::CreateInstance(&made), S_OK);
  // Takes the first reference; the raw pointer stays usable for ProjectData below only as long as
  // this one holds the object.
  CComPtr<IUnknown> factory(made->GetUnknown());
  _variant_t number;
  number.vt = VT_I4;
  number.lVal = 4096;
  // Integers, an empty VARIANT and a live object, here the factory's own dispatch, must all be
  // refused in the same way.
  const _variant_t given[] = {number, _variant_t(4096L), _variant_t(),
                              _variant_t(static_cast<IDispatch*>(Dispatch(factory)))};
  for (const _variant_t& binding : given) {
    SCOPED_TRACE(binding.vt);
    try {
      KxDispatchCall(Dispatch(factory), u"InitializeFactoryEx", DISPATCH_METHOD, {binding});
      ADD_FAILURE() << "a VARIANT bound the factory";
    } catch (const _com_error& error) {
      EXPECT_EQ(error.Error(), E_INVALIDARG);
      EXPECT_EQ(kxtest::Text(error.Description()),
                u"A factory is bound to its project by its connection; InitializeFactoryEx binds nothing.");
    }
    // Checked after each refusal on the same factory, so an attempt that left a partial binding
    // behind would show at once.
    EXPECT_TRUE(made->ProjectData().IsNull());
  }
}

TEST_F(FactoryCompositionTest, MembersReachTheFactoryPartsOperationsAndTheOwnedLevelHasNoOwner) {
  // Without a project there is no server or database to compare with, so plain words take the
  // place of a clipboard record. Two different answers show that the argument reaches the
  // operation and the result comes back.
  for (IUnknown* factory : {root_.p, stub_.p}) {
    EXPECT_EQ(KxDispatchCall(Dispatch(factory), u"PasteToCurrentProject", DISPATCH_PROPERTYGET, {_variant_t(u"here")}),
              _variant_t(true));
    EXPECT_EQ(KxDispatchCall(Dispatch(factory), u"PasteToCurrentProject", DISPATCH_PROPERTYGET, {_variant_t(u"there")}),
              _variant_t(false));
  }
  // The stub is an owned factory: a factory obtained directly has the owner id -1.
  CComObject<kxtest::CTestStubFactory>* stub = nullptr;
  ASSERT_EQ(CComObject<kxtest::CTestStubFactory>::CreateInstance(&stub), S_OK);
  CComPtr<IUnknown> hold(stub->GetUnknown());
  // The id "-1" marks an owned factory that has no owner, while the root factory below, which has
  // no owned level, leaves the id empty. Code that tests for an owner has to keep the two apart.
  EXPECT_EQ(std::u16string(stub->OwnerKey().id.GetString()), u"-1");
  EXPECT_EQ(std::u16string(stub->TableName().GetString()), u"");
  EXPECT_EQ(stub->EntityType(), 0);
  CComObject<kxtest::CTestRootFactory>* plain = nullptr;
  ASSERT_EQ(CComObject<kxtest::CTestRootFactory>::CreateInstance(&plain), S_OK);
  CComPtr<IUnknown> holdPlain(plain->GetUnknown());
  EXPECT_EQ(std::u16string(plain->OwnerKey().id.GetString()), u"");
  // The root factory knows its table before any binding, unlike the stub, whose table name is
  // empty and whose entity type is 0.
  EXPECT_EQ(std::u16string(plain->TableName().GetString()), u"BUG");
}

TEST_F(FactoryCompositionTest, TheStubAsksItsExtensionsForWhatItsMapDoesNotAnswer) {
  CComObject<kxtest::CTestStubFactory>* stub = nullptr;
  ASSERT_EQ(CComObject<kxtest::CTestStubFactory>::CreateInstance(&stub), S_OK);
  CComPtr<IUnknown> hold(stub->GetUnknown());
  // Asked before anything is registered, so the later success can only be due to the extension.
  EXPECT_EQ(Ask(hold, KxIidOf<IBaseField>()), E_NOINTERFACE);
  // An entity as the extension: it answers IBaseField, which no factory map has.
  CComPtr<IUnknown> extension = MakeComposed<kxtest::CTestSimpleKeyEntity>();
  ASSERT_EQ(stub->RegisterExtensions({extension}), S_OK);
  CComPtr<IBaseField> field;
  // Ask is not used here because its identity check would fail: the interface belongs to the
  // extension, and its IUnknown is the extension's, not the factory's. A client cannot get back to
  // the factory from this pointer by comparing identities.
  ASSERT_EQ(hold->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&field)), S_OK);
  EXPECT_TRUE(field.IsEqualObject(extension));
  // The map answers before the extensions: IDispatch is still the factory's.
  CComPtr<IDispatch> dispatch = Dispatch(hold);
  EXPECT_FALSE(CComPtr<IUnknown>(dispatch).IsEqualObject(extension));
}

}  // namespace
