// The key-field stubs and their entity-form extension objects: which ids the stubs answer
// themselves and which they leave to the extensions (asked last), the extensions' members reached
// late-bound through the stub, where DISPID 0 goes, and the dependent stub's construction.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kx/com/combstr.h"
#include "kx/comutil.h"
#include "stub_entity_com_fixture.h"

namespace stubtest {
namespace {

// An id no class of the object model answers.
constexpr IID kOnlyTheExtension = {0x2b6e11d4, 0x93c0, 0x4f1e, {0xa7, 0x45, 0x61, 0x0c, 0x3d, 0x9e, 0x20, 0x5b}};

// Searches the ids the scripted extension has recorded so far. The answer covers every query since
// the list was last cleared, so a caller clears `asked` or resets the script just before the query
// it wants to judge; otherwise an earlier query for the same id would count too.
bool WasAsked(REFIID iid) {
  for (const IID& asked : EntityScript().asked) {
    if (asked == iid) return true;
  }
  return false;
}

// Relies on the COM rule that QueryInterface for IUnknown gives the same pointer from every
// interface of one object. Other interface pointers of that object may differ in address, so tests
// compare objects through this helper and not by the raw pointers. The object must not be null. A
// failed query is recorded as a test failure, but the calling test runs on.
CComPtr<IUnknown> IdentityOf(IUnknown* object) {
  CComPtr<IUnknown> identity;
  EXPECT_EQ(object->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  return identity;
}

// The simple-key stub's own ids: answered by the stub, never offered to the extension objects.
const kxtest::NamedIid kSimpleKeyStubOwn[] = {
    KX_NAMED_IID(_IBaseField),        KX_NAMED_IID(_IBaseFieldInternal), KX_NAMED_IID(IBaseField),
    KX_NAMED_IID(IBaseFieldEx),       KX_NAMED_IID(IBaseFieldExMail),    KX_NAMED_IID(IMailableEntity),
    KX_NAMED_IID(IBaseField2),        KX_NAMED_IID(IBaseField3),         KX_NAMED_IID(IBaseField4),
    KX_NAMED_IID(IDispatch),          KX_NAMED_IID(ISupportErrorInfo),   KX_NAMED_IID(IObjectLockingSupport),
    KX_NAMED_IID(ISubtypedEntity),    KX_NAMED_IID(IVersionedEntity),    KX_NAMED_IID(_IBaseFieldInternal2),
};

// Works in two halves. The first queries the fifteen ids in kSimpleKeyStubOwn and expects that
// none of them shows up in the extension's record. The second queries three other ids, once with
// the extension refusing and once with it answering, and expects the stub to pass on whichever
// result the extension gave.
TEST_F(StubEntityComTest, TheSimpleKeyStubAnswersItsFifteenIdsItselfAndOffersEveryOtherIdToItsExtensions) {
  KxSimpleKeyFieldStub& stub = Bound<KxSimpleKeyFieldStub, ExtensibleSimpleKeyFieldStubData>();
  // Stops the test if no extension is attached: the WasAsked checks in the first loop would then
  // hold for any stub, as nothing would be there to record a query.
  ASSERT_EQ(stub.ExtensionCount(), 1u) << "the entity-form extension of the stub's type code";
  IUnknown* identity = stub.GetUnknown();
  for (const kxtest::NamedIid& own : kSimpleKeyStubOwn) {
    SCOPED_TRACE(own.name);
    // Cleared in each pass, so that neither the queries made while binding nor those of the
    // previous id are taken for this one.
    EntityScript().asked.clear();
    CComPtr<IUnknown> answer;
    ASSERT_EQ(identity->QueryInterface(own.iid, reinterpret_cast<void**>(&answer)), S_OK);
    EXPECT_FALSE(WasAsked(own.iid)) << "answered before the extensions are asked";
    EXPECT_EQ(IdentityOf(answer), identity);
  }
  // Not the stub's: offered to the extension, which answers some of them.
  const struct {
    kxtest::NamedIid iid;
    bool listed;  // the script lets the extension answer it
    HRESULT expected;
  } offered[] = {
      {KX_NAMED_IID(ISimpleKeyFieldStub), false, E_NOINTERFACE},
      {KX_NAMED_IID(IObjectLockingSupport2), false, E_NOINTERFACE},
      {{"an id no one answers", kOnlyTheExtension}, false, E_NOINTERFACE},
      {KX_NAMED_IID(ISimpleKeyFieldStub), true, S_OK},
      {KX_NAMED_IID(IObjectLockingSupport2), true, S_OK},
      {{"an id only the extension answers", kOnlyTheExtension}, true, S_OK},
  };
  // Each id comes up twice, first unlisted and then listed, so the change from E_NOINTERFACE to
  // S_OK can only come from the extension. ISimpleKeyFieldStub is among them although the stub
  // class derives from it: the stub does not answer that id by itself.
  for (const auto& c : offered) {
    SCOPED_TRACE(std::string(c.iid.name) + (c.listed ? " (the extension answers it)" : ""));
    // The reset comes before the id is listed, so that each row starts from the script's initial
    // state and only its own id is added.
    ResetEntityScript();
    if (c.listed) EntityScript().alsoAnswers.push_back(c.iid.iid);
    // Starts at a non-null marker, so that the null check after a refusal proves the stub wrote to
    // the out parameter, as COM asks of a failed QueryInterface. It is a plain pointer because a
    // smart pointer would try to release the marker.
    void* answer = reinterpret_cast<void*>(1);
    EXPECT_EQ(identity->QueryInterface(c.iid.iid, &answer), c.expected);
    EXPECT_TRUE(WasAsked(c.iid.iid));
    if (c.expected == S_OK) {
      // Checked first because the comparison below would also hold if both pointers were null.
      ASSERT_NE(EntityScript().answered, nullptr);
      EXPECT_EQ(answer, EntityScript().answered) << "the extension's own answer";
      // The successful query handed over a reference that no smart pointer owns, so it is given
      // back by hand.
      static_cast<IUnknown*>(answer)->Release();
    } else {
      EXPECT_EQ(answer, nullptr);
    }
  }
}

// Asks one stub object for the same id twice, before and after the script lets the extension
// answer. The second query succeeding shows that the extension is asked anew each time and that an
// earlier refusal is not remembered.
TEST_F(StubEntityComTest, EachKeyFieldStubLeavesAnIdOnlyItsExtensionAnswersToIt) {
  const struct {
    const char* name;
    // A function and not a ready stub, so that each stub is made inside its own pass, after the
    // script is reset and under its trace name. The pointer it returns is borrowed: the fixture's
    // stubs_ holds the reference until TearDown.
    std::function<IUnknown*()> make;
  } stubs[] = {
      {"simple key", [this] { return Bound<KxSimpleKeyFieldStub, ExtensibleSimpleKeyFieldStubData>().GetUnknown(); }},
      {"dependent", [this] { return Bound<KxDependentFieldStub, ExtensibleDependentFieldStubData>().GetUnknown(); }},
      {"child", [this] { return Bound<KxChildFieldStub, ExtensibleChildFieldStubData>().GetUnknown(); }},
      {"tree", [this] { return Bound<KxTreeFieldStub, ExtensibleTreeFieldStubData>().GetUnknown(); }},
  };
  for (const auto& s : stubs) {
    SCOPED_TRACE(s.name);
    ResetEntityScript();
    IUnknown* stub = s.make();
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(kxtest::AskInterface(stub, kOnlyTheExtension), E_NOINTERFACE);
    EXPECT_TRUE(WasAsked(kOnlyTheExtension));
    EntityScript().alsoAnswers.push_back(kOnlyTheExtension);
    CComPtr<IUnknown> answer;
    ASSERT_EQ(stub->QueryInterface(kOnlyTheExtension, reinterpret_cast<void**>(&answer)), S_OK);
    EXPECT_EQ(answer.p, EntityScript().answered);
    // The stub's own IDispatch stays its own, though the extension answers IDispatch too.
    EntityScript().asked.clear();
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(stub->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
    EXPECT_FALSE(WasAsked(KxIidOf<IDispatch>()));
    // GetUnknown gave the stub's identity pointer, so it can be compared directly.
    EXPECT_EQ(IdentityOf(dispatch), stub);
  }
}

// Beyond the answers themselves, this counts the queries that got through to the extension, which
// catches an id that the stub answers only after offering it round.
TEST_F(StubEntityComTest, EveryKeyFieldStubAnswersTheStubTemplatesIdsItself) {
  const kxtest::NamedIid common[] = {
      KX_NAMED_IID(IBaseFieldExMail), KX_NAMED_IID(IBaseFieldEx),        KX_NAMED_IID(IBaseField),
      KX_NAMED_IID(IObjectLockingSupport), KX_NAMED_IID(_IBaseFieldInternal2), KX_NAMED_IID(_IBaseFieldInternal),
      KX_NAMED_IID(IMailableEntity),  KX_NAMED_IID(ISubtypedEntity),     KX_NAMED_IID(IVersionedEntity),
      KX_NAMED_IID(IBaseField2),      KX_NAMED_IID(IBaseField4),         KX_NAMED_IID(ISupportErrorInfo),
  };
  const struct {
    const char* name;
    std::function<IUnknown*()> make;
    IID own;  // the stub's own dual interface; the simple-key stub leaves it to its extensions
    HRESULT ownAnswer;
  } stubs[] = {
      {"simple key", [this] { return Bound<KxSimpleKeyFieldStub, ExtensibleSimpleKeyFieldStubData>().GetUnknown(); },
       KxIidOf<ISimpleKeyFieldStub>(), E_NOINTERFACE},
      {"dependent", [this] { return Bound<KxDependentFieldStub, ExtensibleDependentFieldStubData>().GetUnknown(); },
       KxIidOf<IDependentFieldStub>(), S_OK},
      {"child", [this] { return Bound<KxChildFieldStub, ExtensibleChildFieldStubData>().GetUnknown(); },
       KxIidOf<IChildFieldStub>(), S_OK},
      {"tree", [this] { return Bound<KxTreeFieldStub, ExtensibleTreeFieldStubData>().GetUnknown(); },
       KxIidOf<ITreeFieldStub>(), S_OK},
  };
  for (const auto& s : stubs) {
    SCOPED_TRACE(s.name);
    IUnknown* stub = s.make();
    ASSERT_NE(stub, nullptr);
    // Cleared once per stub and not per id, because the size check at the end counts over all the
    // queries of the pass. The twelve common ids should add nothing, the stub's own dual adds one
    // only where it is refused, and IObjectLockingSupport2 adds one. That makes 0 + 1 + 1 = 2 for
    // the simple-key stub and 0 + 0 + 1 = 1 for the others. Another query for an id the stub
    // lacks, placed before the check, would change the totals.
    EntityScript().asked.clear();
    for (const kxtest::NamedIid& id : common) {
      SCOPED_TRACE(id.name);
      EXPECT_EQ(kxtest::AskInterface(stub, id.iid), S_OK);
    }
    EXPECT_EQ(kxtest::AskInterface(stub, s.own), s.ownAnswer);
    EXPECT_EQ(kxtest::AskInterface(stub, KxIidOf<IObjectLockingSupport2>()), E_NOINTERFACE);
    // Only the ids the stub does not answer reached the extension.
    EXPECT_EQ(EntityScript().asked.size(), s.ownAnswer == S_OK ? 1u : 2u);
  }
}

// Needs no fixture, as the registration order is read from the class alone and no stub is bound.
// The order matters to late-bound callers: the first entry is position 0, where the tests below
// expect the member ID and DISPID 0 to land.
TEST(KeyFieldStubLateBoundTest, TheSimpleKeyStubRegistersItsInterfaceAndTheThreeBaseFieldDualsInOrder) {
  const std::vector<kxtest::NamedIid> known = {KX_NAMED_IID(ISimpleKeyFieldStub), KX_NAMED_IID(IBaseField2),
                                               KX_NAMED_IID(IBaseField3), KX_NAMED_IID(IBaseField4)};
  EXPECT_EQ(kxtest::LateBoundOrder<KxSimpleKeyFieldStub>(known), kxtest::Names(known));
}

// An aggregated object must pass its interfaces' IUnknown calls to the outer object. The test
// therefore goes back from the extension's IStringRepresentation to IUnknown and expects the stub.
// The count of one call then shows that ToString ran in the extension, and that the query alone
// did not run it.
TEST_F(StubEntityComTest, WhatAnExtensionAnswersBelongsToTheStubsIdentity) {
  KxSimpleKeyFieldStub& stub = Bound<KxSimpleKeyFieldStub, ExtensibleSimpleKeyFieldStubData>();
  CComPtr<IStringRepresentation> text;
  ASSERT_EQ(stub.GetUnknown()->QueryInterface(KxIidOf<IStringRepresentation>(), reinterpret_cast<void**>(&text)),
            S_OK);
  EXPECT_EQ(IdentityOf(text), stub.GetUnknown()) << "aggregated under the stub";
  CComBSTR value;
  ASSERT_EQ(text->ToString(&value), S_OK);
  EXPECT_EQ(std::u16string(static_cast<BSTR>(value)), u"extension text");
  EXPECT_EQ(EntityScript().toStringCalls, 1);
}

// Follows the two steps of a late-bound call: the name is turned into a DISPID through the stub's
// IDispatch, and that DISPID is given back to the same IDispatch. The DISPID must not be altered
// in between, since its high word tells the stub which part the member belongs to.
TEST_F(StubEntityComTest, AnExtensionsMemberHelloIsReachedLateBoundThroughTheStub) {
  KxSimpleKeyFieldStub& stub = Bound<KxSimpleKeyFieldStub, ExtensibleSimpleKeyFieldStubData>();
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(stub.GetUnknown()->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  // GetIDsOfNames takes non-const strings although it only reads them, hence the cast.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"Hello")};
  DISPID id = 0;
  ASSERT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
  // The high word is what is compared: an id of 0x40000003 shifts to 0x4000 and passes, while
  // 0x00010003 shifts to 1 and fails. The cast to unsigned keeps the shift from copying a sign bit
  // into the result.
  EXPECT_GE(static_cast<unsigned>(id) >> 16, 0x4000u) << "an extension's member, after the stub's own";
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  _variant_t result;
  ASSERT_EQ(dispatch->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr), S_OK);
  // Must hold before bstrVal is read, because that union member is meaningful only for VT_BSTR.
  ASSERT_EQ(result.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(result.bstrVal), u"Hello from the extension");
  EXPECT_EQ(EntityScript().helloCalls, 1);
  // A stub without the extension does not know the name.
  provider_->entityCodes.clear();
  // Bound after the provider's codes were cleared, so no extension is offered for it. The first
  // stub stays alive beside it, and its reference remains valid when stubs_ grows, since that
  // refers to the object and not to the vector's element.
  KxSimpleKeyFieldStub& bare = Bound<KxSimpleKeyFieldStub, ExtensibleSimpleKeyFieldStubData>();
  EXPECT_EQ(bare.ExtensionCount(), 0u);
  CComPtr<IDispatch> bareDispatch;
  ASSERT_EQ(bare.GetUnknown()->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&bareDispatch)), S_OK);
  EXPECT_EQ(bareDispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

// Invokes DISPID 0 twice with the same arguments, once directly on the ISimpleKeyFieldStub part
// and once through the IDispatch that QueryInterface gives. Only agreement between the two is
// required, so the test does not fix what the default member answers.
TEST_F(StubEntityComTest, DispidZeroAndTheLowWordIdsReachTheSimpleKeyStubsOwnInterface) {
  KxSimpleKeyFieldStub& stub = Bound<KxSimpleKeyFieldStub, ExtensibleSimpleKeyFieldStubData>();
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(stub.GetUnknown()->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  // The ISimpleKeyFieldStub part, which QueryInterface does not hand out.
  IDispatch* own = static_cast<ISimpleKeyFieldStub*>(&stub);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // Both flags are set, so the call fits whether the default member is a method or a property
  // getter.
  const WORD get = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  _variant_t ownResult;
  const HRESULT ownAnswer = own->Invoke(DISPID_VALUE, GUID_NULL, 0, get, &none, &ownResult, nullptr, nullptr);
  _variant_t result;
  EXPECT_EQ(dispatch->Invoke(DISPID_VALUE, GUID_NULL, 0, get, &none, &result, nullptr, nullptr), ownAnswer);
  EXPECT_EQ(result.vt, ownResult.vt);
  EXPECT_EQ(EntityScript().helloCalls, 0) << "the extension's DISPID 0 is not the stub's";
  // A member of the interface resolves to position 0 and its own DISPID reaches it.
  EXPECT_EQ(kxtest::LateBoundPosition(stub.GetUnknown(), u"ID"), 0);
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"ID")};
  // Starts at -1, which is DISPID_UNKNOWN, so a lookup that wrote nothing would not leave a usable
  // id behind.
  DISPID ownId = -1;
  ASSERT_EQ(own->GetIDsOfNames(GUID_NULL, names, 1, 0, &ownId), S_OK);
  _variant_t id;
  // The DISPID comes from the interface's own lookup and carries no added position, yet the stub's
  // IDispatch accepts it as it is, because that interface sits at position 0.
  ASSERT_EQ(dispatch->Invoke(ownId, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &id, nullptr, nullptr), S_OK);
  // Bound makes a stored data object with id 7 unless told otherwise. The cast converts the
  // variant, so this checks the value and not the variant's type.
  EXPECT_EQ(static_cast<LONG>(id), 7);
}

// ---- the dependent stub ----

TEST_F(StubEntityComTest, TheDependentStubRegistersItsFourDualsInOrderAndAnswersAsTheStubTemplateDoes) {
  const std::vector<kxtest::NamedIid> known = {KX_NAMED_IID(IDependentFieldStub), KX_NAMED_IID(IBaseField2),
                                               KX_NAMED_IID(IBaseField3), KX_NAMED_IID(IBaseField4)};
  EXPECT_EQ(kxtest::LateBoundOrder<KxDependentFieldStub>(known), kxtest::Names(known));
  KxDependentFieldStub& stub = Bound<KxDependentFieldStub, ExtensibleDependentFieldStubData>();
  EXPECT_EQ(kxtest::LateBoundPosition(stub.GetUnknown(), u"ID"), 0) << "the default member is IDependentFieldStub's";
  EXPECT_EQ(stub.ExtensionCount(), 1u);
  const kxtest::NamedIid answered[] = {
      KX_NAMED_IID(IDependentFieldStub), KX_NAMED_IID(IOwnedInternal), KX_NAMED_IID(_IBaseField),
      KX_NAMED_IID(_IBaseFieldInternal), KX_NAMED_IID(IBaseField), KX_NAMED_IID(IBaseFieldEx),
      KX_NAMED_IID(IBaseFieldExMail), KX_NAMED_IID(IMailableEntity), KX_NAMED_IID(IBaseField2),
      KX_NAMED_IID(IBaseField3), KX_NAMED_IID(IBaseField4), KX_NAMED_IID(IDispatch),
      KX_NAMED_IID(ISupportErrorInfo), KX_NAMED_IID(IObjectLockingSupport), KX_NAMED_IID(ISubtypedEntity),
      KX_NAMED_IID(IVersionedEntity), KX_NAMED_IID(_IBaseFieldInternal2),
  };
  // Unlike the simple-key stub, this one answers its own dual interface itself, so
  // IDependentFieldStub belongs in the table.
  for (const kxtest::NamedIid& own : answered) {
    SCOPED_TRACE(own.name);
    EntityScript().asked.clear();
    EXPECT_EQ(kxtest::AskInterface(stub.GetUnknown(), own.iid), S_OK);
    EXPECT_FALSE(WasAsked(own.iid));
  }
  // The counter-check to the loop: an id the stub lacks does reach the extension, so the false
  // results above were not due to an extension that records nothing.
  EXPECT_EQ(kxtest::AskInterface(stub.GetUnknown(), KxIidOf<IObjectLockingSupport2>()), E_NOINTERFACE);
  EXPECT_TRUE(WasAsked(KxIidOf<IObjectLockingSupport2>()));
}

// Compares a static function by class, so no stub object is needed. Asking through the level's
// type leaves out anything the stub class might declare over it; the two answers would then differ
// for some id.
TEST(KeyFieldStubErrorInfoTest, TheStubsAnswerErrorInformationAsTheirLevelsDo) {
  typedef CKxSimpleKeyField<KxSimpleKeyFieldStub, KxRegisteredEntityData<u"KxBaseSimpleKeyFieldStub">,
                            ISimpleKeyFieldStub>
      SimpleKeyLevel;
  typedef CKxDependentField<KxDependentFieldStub, KxRegisteredEntityData<u"KxBaseDependentFieldStub">,
                            IDependentFieldStub>
      DependentLevel;
  const kxtest::NamedIid ids[] = {
      KX_NAMED_IID(IBaseField),       KX_NAMED_IID(IBaseField2),   KX_NAMED_IID(IBaseField4),
      KX_NAMED_IID(ISimpleKeyFieldStub), KX_NAMED_IID(IDependentFieldStub), KX_NAMED_IID(_IBaseField),
      KX_NAMED_IID(IOwnedInternal),   KX_NAMED_IID(IVersionedEntity), {"an id no one answers", kOnlyTheExtension},
  };
  // Guards against an empty comparison: if each side said no to every id, all the equalities would
  // hold and prove nothing. Only the simple-key level feeds it.
  bool anyListed = false;
  for (const kxtest::NamedIid& id : ids) {
    SCOPED_TRACE(id.name);
    EXPECT_EQ(KxSimpleKeyFieldStub::KxSupportsErrorInfo(id.iid), SimpleKeyLevel::KxSupportsErrorInfo(id.iid));
    EXPECT_EQ(KxDependentFieldStub::KxSupportsErrorInfo(id.iid), DependentLevel::KxSupportsErrorInfo(id.iid));
    anyListed = anyListed || SimpleKeyLevel::KxSupportsErrorInfo(id.iid);
  }
  EXPECT_TRUE(anyListed) << "the level lists some of the ids";
}

}  // namespace
}  // namespace stubtest
