// The composition of the entity levels on the test entity classes: what QueryInterface answers,
// the late-bound registration order and name precedence, the error-information lists, the
// marshaler and extension entries, and the members reaching the data object.
#include <gtest/gtest.h>


#include "composed_entities.h"
#include "connection/server_link.h"
#include "framework_seams_doubles.h"
#include "kx/com/combstr.h"
#include "kx/dispatch/dispatch_call.h"
#include "metadata/object_type_manager.h"
#include "support/com_text.h"

namespace {

using kxtest::MakeComposed;

// Fixture for entities that MakeComposed creates unbound. The helpers turn common COM queries into
// one value a test can compare, and Bind gives an entity its data object where a test needs one.
// Until then, calls that need data answer E_UNEXPECTED.
class EntityCompositionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Global::CreateObjectTypeManager();
    // The lookup needs the manager created on the line before. TearDown destroys that manager
    // again, so type_ is looked up afresh for each test and must not be kept beyond it.
    type_ = Global::GetObjectTypeManager().FindByTableName(u"BUG");
    ASSERT_NE(type_, nullptr);
  }
  void TearDown() override { Global::DestroyObjectTypeManager(); }

  // Binds a new data object of the test type to the entity, as its factory does.
  void Bind(IUnknown* entity) {
    // The data object gets the fixture's BUG type, so type name and type code read through the
    // entity later can be compared with type_.
    RefPtr<CKxBaseField> data(new kxtest::SimpleKeyEntityData(type_));
    ASSERT_EQ(Global::BindEntityData(entity, link_, data), S_OK);
  }
  // Returns the QueryInterface result and checks two COM rules on the way: the out pointer is set
  // exactly when the call succeeds, and the answered interface leads back to the same IUnknown.
  // The object passed in must therefore be the identity pointer itself, not some other interface
  // of it.
  static HRESULT Ask(IUnknown* object, const IID& iid) {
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
  // Asks the object whether it reports error information for the id: S_OK for yes, S_FALSE for no.
  // E_FAIL stands for an object without ISupportErrorInfo, so it cannot be mistaken for either
  // answer.
  static HRESULT ErrorInfoOf(IUnknown* object, const IID& iid) {
    CComPtr<ISupportErrorInfo> support;
    EXPECT_EQ(object->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&support)), S_OK);
    return support ? support->InterfaceSupportsErrorInfo(iid) : E_FAIL;
  }
  // Resolves one name to its DISPID. The high word is the index of the registered interface that
  // answered, which callers take with a shift by 16. The start value DISPID_UNKNOWN is negative,
  // so a failed lookup matches none of the expected indexes.
  static DISPID DispidOf(IUnknown* object, const char16_t* name) {
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    DISPID id = DISPID_UNKNOWN;
    EXPECT_EQ(dispatch->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    return id;
  }
  static CComPtr<IDispatch> Dispatch(IUnknown* object) {
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
    return dispatch;
  }

  const CObjectTypeInfo* type_ = nullptr;
  // Stays default-constructed in these tests; binding gets its address or the pointer itself, and
  // no server is logged in to.
  CRemApiLinkXPtr link_;
};

// One row of a QueryInterface table: the text for the failure message, the id asked for and the
// expected result.
struct Answer {
  const char* name;
  IID iid;
  HRESULT hr;
};

TEST_F(EntityCompositionTest, TheSimpleKeyEntityAnswersTheBaseSetItsOwnEntriesAndTheMarshaler) {
  CComPtr<IUnknown> entity = MakeComposed<kxtest::CTestSimpleKeyEntity>();
  ASSERT_TRUE(entity);
  // The last three rows are as important as the others: they prove that interfaces of the owned
  // and child levels, and those of the extensible stubs, do not leak into the simple-key level.
  const Answer answers[] = {
      {"own interface", KxIidOf<IBaseFieldExMail>(), S_OK},
      {"IBaseField", KxIidOf<IBaseField>(), S_OK},
      {"IBaseField2", KxIidOf<IBaseField2>(), S_OK},
      {"IBaseField3", KxIidOf<IBaseField3>(), S_OK},
      {"IBaseField4", KxIidOf<IBaseField4>(), S_OK},
      {"_IBaseField", KxIidOf<_IBaseField>(), S_OK},
      {"IDispatch", KxIidOf<IDispatch>(), S_OK},
      {"ISupportErrorInfo", KxIidOf<ISupportErrorInfo>(), S_OK},
      {"class entry IObjectLockingSupport", KxIidOf<IObjectLockingSupport>(), S_OK},
      {"class entry _IBaseFieldInternal", KxIidOf<_IBaseFieldInternal>(), S_OK},
      {"aggregated marshaler", KxIidOf<IMarshal>(), S_OK},
      {"owned level only", KxIidOf<IOwnedInternal>(), E_NOINTERFACE},
      {"child level only", KxIidOf<ISysTreeNode2>(), E_NOINTERFACE},
      {"carried by the stubs", KxIidOf<IMailableEntity>(), E_NOINTERFACE},
  };
  // Ask also verifies the identity of each interface that is answered. For IMarshal this shows
  // that the marshaler is really aggregated, since a separate object would lead to an IUnknown of
  // its own.
  for (const Answer& a : answers) EXPECT_EQ(Ask(entity, a.iid), a.hr) << a.name;
}

TEST_F(EntityCompositionTest, ErrorInformationIsTheUnionOfTheLevelsLists) {
  // The three classes are asked the same ids side by side, so a row shows at which level an id
  // enters the list. IStringRepresentation, for example, is S_FALSE for the simple-key entity and
  // S_OK for the child entity.
  CComPtr<IUnknown> simple = MakeComposed<kxtest::CTestSimpleKeyEntity>();
  CComPtr<IUnknown> child = MakeComposed<kxtest::CTestChildEntity>();
  CComPtr<IUnknown> stub = MakeComposed<kxtest::CTestExtensibleEntity>();
  struct Case {
    const char* name;
    IID iid;
    // Expected answers in the order of the three entities above. The stub column is S_OK in each
    // row, even for IList, which the stub does not implement: its answer does not depend on a list
    // as that of the other two does.
    HRESULT simple, child, stub;
  } cases[] = {
      {"own interface", KxIidOf<IBaseFieldExMail>(), S_OK, S_OK, S_OK},
      {"IBaseField", KxIidOf<IBaseField>(), S_OK, S_OK, S_OK},
      {"IBaseField3", KxIidOf<IBaseField3>(), S_OK, S_OK, S_OK},
      {"_IBaseField", KxIidOf<_IBaseField>(), S_OK, S_OK, S_OK},
      {"IObjectLockingSupport", KxIidOf<IObjectLockingSupport>(), S_OK, S_OK, S_OK},
      {"IBaseFieldEx", KxIidOf<IBaseFieldEx>(), S_OK, S_OK, S_OK},
      {"IBaseField4 is in no list", KxIidOf<IBaseField4>(), S_FALSE, S_FALSE, S_OK},
      {"owned level adds IStringRepresentation", KxIidOf<IStringRepresentation>(), S_FALSE, S_OK, S_OK},
      {"child level adds ISysTreeNode2", KxIidOf<ISysTreeNode2>(), S_FALSE, S_OK, S_OK},
      {"an id nobody has", KxIidOf<IList>(), S_FALSE, S_FALSE, S_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorInfoOf(simple, c.iid), c.simple) << c.name;
    EXPECT_EQ(ErrorInfoOf(child, c.iid), c.child) << c.name;
    EXPECT_EQ(ErrorInfoOf(stub, c.iid), c.stub) << c.name;
  }
}

TEST_F(EntityCompositionTest, LateBoundNamesResolveInRegistrationOrderAndTheFirstRegisteredWins) {
  CComPtr<IUnknown> simple = MakeComposed<kxtest::CTestSimpleKeyEntity>();
  CComPtr<IUnknown> child = MakeComposed<kxtest::CTestChildEntity>();
  // A name and the interface expected to resolve it. Several interfaces may declare the same name,
  // so the index, not the mere success of the lookup, shows which one won.
  struct Case {
    const char16_t* name;
    int index;  // of the registered interface that answers (the DISPID's high word)
  } cases[] = {
      {u"ID", 0},
      {u"Mail", 0},
      {u"IsLocked", 0},
      {u"AutoUnlock", 1},
      {u"FieldMultiValue", 1},
      {u"TypeName", 3},
      {u"GetLockParams", 3},
      // Declared by the entity's own interface (through IBaseField) and by IBaseField3: the
      // entity's own interface was registered first.
      {u"post", 0},
  };
  for (const Case& c : cases) {
    // A failure is identified by the row's position, from 0 for ID to 7 for post.
    SCOPED_TRACE(&c - cases);
    // A DISPID of the form 0x0003nnnn gives 3, the fourth registered interface. The low word
    // belongs to the member within that interface and is not compared.
    EXPECT_EQ(DispidOf(simple, c.name) >> 16, c.index);
    // The child entity must give the same indexes, because its level registers after the
    // simple-key level and so cannot shift or hide the names registered there.
    EXPECT_EQ(DispidOf(child, c.name) >> 16, c.index);
  }
  // The child level registers its two interfaces after the four of the simple-key level.
  EXPECT_EQ(DispidOf(child, u"Path") >> 16, 4);
  EXPECT_EQ(DispidOf(child, u"ToString") >> 16, 5);
  // Members of interfaces that are not registered are not reached by name.
  LPOLESTR names[] = {const_cast<LPOLESTR>(u"_BeforePost_")};
  DISPID id = 0;
  EXPECT_EQ(Dispatch(simple)->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
  names[0] = const_cast<LPOLESTR>(u"Path");
  // The child entity resolved the same name to index 4 above. Here it has to stay unknown, since
  // the simple-key entity does not register the interface that declares it.
  EXPECT_EQ(Dispatch(simple)->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(EntityCompositionTest, MembersReachTheBoundDataObjectAndFailClearlyBeforeBinding) {
  CComPtr<IUnknown> entity = MakeComposed<kxtest::CTestSimpleKeyEntity>();
  // Obtained before binding and used again after it: the interface pointer stays valid, and only
  // the result of its members changes.
  CComPtr<IDispatch> dispatch = Dispatch(entity);
  try {
    // A failing call reaches the test as a _com_error, so the line after it runs only if the
    // unbound entity wrongly gave an answer.
    KxDispatchCall(dispatch, u"TypeName", DISPATCH_PROPERTYGET);
    ADD_FAILURE() << "an unbound entity answered";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_UNEXPECTED);
    EXPECT_EQ(kxtest::Text(error.Description()), u"The entity is not bound to its data.");
  }
  Bind(entity);
  // BUG is the table name under which SetUp found type_, so the text can only have come through
  // the bound data object.
  EXPECT_EQ(kxtest::Text(KxDispatchCall(dispatch, u"TypeName", DISPATCH_PROPERTYGET).bstrVal), u"BUG");
  // AutoPost through the entity's own interface, AutoUnlock through IBaseField2: both are the
  // data object's flags.
  KxDispatchCall(dispatch, u"AutoPost", DISPATCH_PROPERTYPUT, {_variant_t(true)});
  // The two flags are set to opposite values by name and read back below through the vtable
  // interfaces. An entity that kept its own copy for one of the routes, or mixed up the two flags,
  // would fail.
  KxDispatchCall(dispatch, u"AutoUnlock", DISPATCH_PROPERTYPUT, {_variant_t(false)});
  CComPtr<IBaseField> field;
  ASSERT_EQ(entity->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&field)), S_OK);
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(field->get_AutoPost(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  CComPtr<IBaseField2> field2;
  ASSERT_EQ(entity->QueryInterface(KxIidOf<IBaseField2>(), reinterpret_cast<void**>(&field2)), S_OK);
  // The variable still holds VARIANT_TRUE from AutoPost, so the expected VARIANT_FALSE proves that
  // this call wrote it.
  ASSERT_EQ(field2->get_AutoUnlock(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  // The neighbourhood checks of the data object answer through _IBaseField.
  CComPtr<_IBaseField> internal;
  ASSERT_EQ(entity->QueryInterface(KxIidOf<_IBaseField>(), reinterpret_cast<void**>(&internal)), S_OK);
  // A null array is refused with E_POINTER even though the count is 0.
  EXPECT_EQ(internal->_SetNeighborhood_(nullptr, 0, 0), E_POINTER);
  VARIANT ids[1];
  ids[0].vt = VT_I4;
  ids[0].lVal = 5;
  // Array and count are valid here, one id of type VT_I4, so the -1 in the last argument is what
  // leads to E_INVALIDARG.
  EXPECT_EQ(internal->_SetNeighborhood_(ids, 1, -1), E_INVALIDARG);
  // The object key and type code of the bound data object.
  CComPtr<_IBaseFieldInternal2> keys;
  ASSERT_EQ(entity->QueryInterface(KxIidOf<_IBaseFieldInternal2>(), reinterpret_cast<void**>(&keys)), S_OK);
  // Starts at -1 so that a call which succeeds without writing the value does not go unnoticed.
  LONG typeCode = -1;
  ASSERT_EQ(keys->get_ObjectType(&typeCode), S_OK);
  EXPECT_EQ(typeCode, type_->entityType_);
}

TEST_F(EntityCompositionTest, BindingTakesOnlyByReferencePointers) {
  CComPtr<IUnknown> entity = MakeComposed<kxtest::CTestSimpleKeyEntity>();
  CComPtr<_IBaseFieldInternal> internal;
  ASSERT_EQ(entity->QueryInterface(KxIidOf<_IBaseFieldInternal>(), reinterpret_cast<void**>(&internal)), S_OK);
  RefPtr<CKxBaseField> data(new kxtest::SimpleKeyEntityData(type_));
  // Plain VARIANTs without VariantClear: they hold a number or the address of a local or member
  // and own nothing. The variables they refer to must outlive the BindData calls.
  VARIANT linkRef, dataRef, number;
  linkRef.vt = VT_BYREF | VT_VOID;
  // The address of the smart pointer itself, not of the object behind it. The data reference below
  // is made the same way, from the address of the RefPtr.
  linkRef.byref = &link_;
  dataRef.vt = VT_BYREF | VT_VOID;
  dataRef.byref = &data;
  number.vt = VT_I4;
  number.lVal = 4096;
  // Keeps the valid address and changes only the element type, so the refusal can come from
  // nothing but the type tag.
  VARIANT otherRef = dataRef;
  otherRef.vt = VT_BYREF | VT_I4;
  // The reverse case: the type tag is right and the address is null. It gives E_POINTER where the
  // wrong element type gives E_INVALIDARG.
  VARIANT nullRef = dataRef;
  nullRef.byref = nullptr;
  // One row for each way to pass a bad argument. The number 4096 shares its storage with the
  // reference in the VARIANT, so without a check of the type it would be read as an address.
  struct Case {
    const char* name;
    VARIANT* link;
    VARIANT* data;
    HRESULT hr;
  } cases[] = {
      {"null link", nullptr, &dataRef, E_POINTER},
      {"a number as the data", &linkRef, &number, E_POINTER},
      {"a null reference", &linkRef, &nullRef, E_POINTER},
      {"a reference to a number", &linkRef, &otherRef, E_INVALIDARG},
  };
  for (const Case& c : cases) EXPECT_EQ(internal->BindData(c.link, c.data), c.hr) << c.name;
  // None of them bound anything.
  CComPtr<IBaseField> field;
  ASSERT_EQ(entity->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&field)), S_OK);
  _variant_t id;
  // E_UNEXPECTED is the answer of an unbound entity, so it shows that the refused calls left no
  // partial binding behind.
  EXPECT_EQ(field->get_ID(&id), E_UNEXPECTED);
  EXPECT_EQ(internal->BindData(&linkRef, &dataRef), S_OK);
  // The same field pointer now answers: the earlier refusals did not spoil the entity for a
  // correct binding.
  EXPECT_EQ(field->get_ID(&id), S_OK);
}

TEST_F(EntityCompositionTest, TheChildLevelAnswersTreeInterfacesAndItsMembersRefuseDataOfAnotherKind) {
  CComPtr<IUnknown> child = MakeComposed<kxtest::CTestChildEntity>();
  const Answer answers[] = {
      {"IOwnedInternal", KxIidOf<IOwnedInternal>(), S_OK},
      {"ISysTreeNode2", KxIidOf<ISysTreeNode2>(), S_OK},
      {"ISysTreeNode", KxIidOf<ISysTreeNode>(), S_OK},
      {"IStringRepresentation", KxIidOf<IStringRepresentation>(), S_OK},
      {"IBaseField", KxIidOf<IBaseField>(), S_OK},
  };
  // The tree interfaces are answered before any data is bound. What an entity offers follows from
  // its class, and whether a member works follows from the data, as the rest of the test shows.
  for (const Answer& a : answers) EXPECT_EQ(Ask(child, a.iid), a.hr) << a.name;
  Bind(child);
  try {
    // The name resolves, because the child level registers it, and the entity is bound. The error
    // therefore comes from the member itself finding data of another kind.
    KxDispatchCall(Dispatch(child), u"Path", DISPATCH_PROPERTYGET);
    ADD_FAILURE() << "Path answered";
  } catch (const _com_error& error) {
    // The test class binds simple-key data, which is no child kind.
    EXPECT_EQ(error.Error(), E_NOTIMPL);
    EXPECT_EQ(kxtest::Text(error.Description()), u"Path is not available for this kind of entity.");
  }
  CComPtr<ISysTreeNode> node;
  ASSERT_EQ(child->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(&node)), S_OK);
  CComPtr<ISysTreeNode> added;
  // Called through the vtable, so the refusal arrives as a plain HRESULT and not as an exception.
  EXPECT_EQ(node->AddNode(CComBSTR(u"x"), &added), E_NOTIMPL);
  // A VT_EMPTY id is no 4-byte number.
  LONG nodeId = 0;
  // The bound data has no id yet. The member reports E_FAIL instead of passing off an empty id as
  // node 0.
  EXPECT_EQ(node->get_NodeID(&nodeId), E_FAIL);
}

// An extension that answers IList (any interface the entity's map does not know).
class Extension : public KxNotImplemented<IList, KxNotImplemented<IDispatch, IList>>,
                  public CComObjectRootEx<CComSingleThreadModel> {
 public:
  // IList is the only entry, so this object answers no IDispatch even though IList derives from
  // it. The stub methods come from KxNotImplemented, and get_Count alone has a real body.
  BEGIN_COM_MAP(Extension)
    COM_INTERFACE_ENTRY(IList)
  END_COM_MAP()
  HRESULT get_Count(LONG* count) override { return *count = 42, S_OK; }
};

TEST_F(EntityCompositionTest, TheExtensibleStubAsksItsExtensionsLastAndRegistersItsOwnOrder) {
  CComObject<kxtest::CTestExtensibleEntity>* made = nullptr;
  // CreateInstance hands out an object with a reference count of zero. The CComPtr made from
  // GetUnknown on the next line takes the first reference; made is a plain pointer that is valid
  // as long as stub holds the object.
  ASSERT_EQ(CComObject<kxtest::CTestExtensibleEntity>::CreateInstance(&made), S_OK);
  CComPtr<IUnknown> stub(made->GetUnknown());
  // The refusal before registration is the baseline: when the same id is answered later, the
  // answer must come from the extension.
  EXPECT_EQ(Ask(stub, KxIidOf<IList>()), E_NOINTERFACE);
  CComObject<Extension>* extension = nullptr;
  ASSERT_EQ(CComObject<Extension>::CreateInstance(&extension), S_OK);
  CComPtr<IUnknown> hold(extension->GetUnknown());
  ASSERT_EQ(made->RegisterExtensions({hold}), S_OK);
  CComPtr<IList> list;
  // Asked directly and not through Ask, because this extension is not aggregated. Its IUnknown is
  // its own, so the identity check in Ask would fail.
  ASSERT_EQ(stub->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list)), S_OK);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  // The value only Extension::get_Count returns, which confirms whose IList was handed out.
  EXPECT_EQ(count, 42);
  // The map's own entries still answer first; the stub has no _IBaseFieldInternal.
  EXPECT_EQ(Ask(stub, KxIidOf<_IBaseFieldInternal2>()), S_OK);
  EXPECT_EQ(Ask(stub, KxIidOf<_IBaseFieldInternal>()), E_NOINTERFACE);
  // The stub's own order differs from that of the simple-key entity: MailEx answers from index 1,
  // so AutoUnlock moves from 1 to 2 and TypeName from 3 to 4.
  struct Case {
    const char16_t* name;
    int index;
  } cases[] = {{u"Mail", 0}, {u"MailEx", 1}, {u"AutoUnlock", 2}, {u"TypeName", 4}, {u"AuditRecordFactory", 5},
               {u"EntitySubtype", 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    EXPECT_EQ(DispidOf(stub, c.name) >> 16, c.index);
  }
}

}  // namespace
