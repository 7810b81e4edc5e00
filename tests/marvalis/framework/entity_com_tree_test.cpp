// Entity classes on the child and tree levels, declared with the composition rules, reach the
// child and tree kinds of their data objects through the generated forwarding: the name, the
// path, the children and the owner, early- and late-bound.
#include <gtest/gtest.h>

#include <functional>
#include <new>

#include "composed_entities.h"
#include "kinds_fixture.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "kx/dispatch/dispatch_call.h"
#include "runtime/ids/extensible_id.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "tree_folder_entities.h"

namespace kindtest {
namespace {

// Sets the type tag by hand, so the expected side of a comparison is VT_I4 whichever constructor a
// LONG would select.
_variant_t I4(LONG value) {
  _variant_t made;
  made.vt = VT_I4;
  made.lVal = value;
  return made;
}

// MakeEntity builds entities over data objects that all read the fixture's script_. They see
// changes made after they were built: tests set ownerFactory on a finished entity and the next
// read uses it.
class EntityTreeMembersTest : public KindsTest {
 protected:
  // A COM entity of class TCom bound to a new data object of class TData (a folder of ALL_LISTS
  // named `name` under father id `father`), initialised as a factory makes it.
  template <class TCom, class TData>
  // A virtual one (a new entity) has its fields loaded empty instead.
  CComPtr<IUnknown> MakeEntity(const char16_t* father, const char16_t* name, TData** data = nullptr,
                               bool isVirtual = false) {
    CComPtr<IUnknown> entity = kxtest::MakeComposed<TCom>();
    EXPECT_TRUE(entity);
    if (!entity) return nullptr;
    const CObjectTypeInfo* type = Global::GetObjectTypeManager().FindByTableName(u"ALL_LISTS");
    TData* made = new TData(type, script_);
    // Takes over the new object before binding. Once this reference goes at the return, the bound
    // entity keeps the data alive, so the pointer handed out through `data` should be used only
    // while the entity is held.
    RefPtr<CKxBaseField> held(made);
    EXPECT_EQ(Global::BindEntityData(entity, ServerLink(), held), S_OK);
    EXPECT_EQ(made->Initialize(ServerLink(), isVirtual, false, false, _variant_t(8)), S_OK);
    std::vector<CBstr> names = {CBstr(u"AL_DESCRIPTION"), CBstr(u"AL_FATHER_ID")};
    EXPECT_EQ(made->SetLevelFieldSet(RefPtr<CFieldSet>(new CFieldSet(names)), 0), S_OK);
    if (isVirtual) {
      // father and name are not used on this path: a virtual entity starts with both fields empty,
      // and a test sets them through the members.
      made->Fields().LoadAllEmpty();
    } else {
      made->Fields().StoreServerValue(u"AL_FATHER_ID", father);
      made->Fields().StoreServerValue(u"AL_DESCRIPTION", name);
    }
    if (data) *data = made;
    return entity;
  }
  static CComPtr<IDispatch> Dispatch(IUnknown* object) {
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
    return dispatch;
  }
  // A result of another type gives a marker that fails the comparison, instead of a read of the
  // wrong union member.
  static std::u16string TextOf(const _variant_t& value) { return value.vt == VT_BSTR ? value.bstrVal : u"<not text>"; }
  // The failure of a late-bound property read: its code and description.
  static std::pair<HRESULT, std::u16string> Failure(IUnknown* entity, const char16_t* name, LONG index) {
    // A read that does not fail gives S_OK and an empty text, so a missing refusal shows up as a
    // mismatch in the caller's comparison.
    try {
      KxDispatchCall(Dispatch(entity), name, DISPATCH_PROPERTYGET, {_variant_t(index)});
      return {S_OK, u""};
    } catch (const _com_error& error) {
      return {error.Error(), kxtest::Text(error.Description())};
    }
  }
};

TEST_F(EntityTreeMembersTest, AChildEntityAnswersItsNamePathAndLeafMembersLateBound) {
  CComPtr<IUnknown> folder = MakeEntity<CTestFolderEntity, FolderData>(u"0", u"Docs");
  ASSERT_TRUE(folder);
  CComPtr<IDispatch> dispatch = Dispatch(folder);
  EXPECT_EQ(TextOf(KxDispatchCall(dispatch, u"Name", DISPATCH_PROPERTYGET)), u"Docs");
  // Father id 0 means no parent, so the path is the bare name with nothing before it.
  EXPECT_EQ(TextOf(KxDispatchCall(dispatch, u"Path", DISPATCH_PROPERTYGET)), u"Docs");
  EXPECT_EQ(TextOf(KxDispatchCall(dispatch, u"ToString", DISPATCH_METHOD)), u"Docs");
  EXPECT_EQ(KxDispatchCall(dispatch, u"Count", DISPATCH_PROPERTYGET), I4(0));
  EXPECT_EQ(Failure(folder, u"Child", 1),
            (std::pair<HRESULT, std::u16string>{static_cast<HRESULT>(0x800403FFu), u"Node has no children."}));
  // A leaf still answers a list object, whose count is 0, while asking it for a child by index is
  // an error.
  _variant_t children = KxDispatchCall(dispatch, u"NewList", DISPATCH_METHOD);
  ASSERT_EQ(children.vt, VT_DISPATCH);
  EXPECT_EQ(KxDispatchCall(children.pdispVal, u"Count", DISPATCH_PROPERTYGET), I4(0));
  // Without an owner (owner id 0) the owner is none.
  CComPtr<IOwnedInternal> owned;
  ASSERT_EQ(folder->QueryInterface(KxIidOf<IOwnedInternal>(), reinterpret_cast<void**>(&owned)), S_OK);
  CComPtr<IDispatch> owner;
  EXPECT_EQ(owned->get_Owner(&owner), S_FALSE);
  EXPECT_EQ(owner, nullptr);
}

TEST_F(EntityTreeMembersTest, UnderAParentThePathAndTheOwnerComeFromTheOwnerFactory) {
  FolderData* data = nullptr;
  CComPtr<IUnknown> folder = MakeEntity<CTestFolderEntity, FolderData>(u"5", u"Docs", &data);
  ASSERT_TRUE(folder && data);
  auto factory = kxtest::MakeFake<FactoryDouble>();
  auto parent = MakeNode(u"Root\\Area");
  // The parent is found by key: the entity's own key with its number, 8, replaced by the father id
  // 5. The path is then the parent's path, a backslash and the name, so Root\Area and Docs give
  // Root\Area\Docs.
  factory->items[CExtensibleID::ReplaceNumericId(data->GetObjectKey(), 5, u"ALL_LISTS").GetString()] =
      static_cast<IDispatch*>(parent.p);
  script_.ownerFactory = factory.p;
  EXPECT_EQ(TextOf(KxDispatchCall(Dispatch(folder), u"Path", DISPATCH_PROPERTYGET)), u"Root\\Area\\Docs");
  CComPtr<IOwnedInternal> owned;
  ASSERT_EQ(folder->QueryInterface(KxIidOf<IOwnedInternal>(), reinterpret_cast<void**>(&owned)), S_OK);
  CComPtr<IDispatch> owner;
  ASSERT_EQ(owned->get_Owner(&owner), S_OK);
  EXPECT_EQ(owner.p, static_cast<IDispatch*>(parent.p));
}

TEST_F(EntityTreeMembersTest, ATreeEntityAnswersItsChildrenFromItsChildFactories) {
  auto childFactory = kxtest::MakeFake<FactoryDouble>();
  auto first = MakeNode(u"a");
  auto second = MakeNode(u"b");
  childFactory->listItems = {static_cast<IDispatch*>(first.p), static_cast<IDispatch*>(second.p)};
  script_.childFactories.emplace_back(childFactory.p);
  CComPtr<IUnknown> tree = MakeEntity<CTestTreeFolderEntity, TreeFolderData>(u"0", u"Top");
  ASSERT_TRUE(tree);
  EXPECT_EQ(KxDispatchCall(Dispatch(tree), u"Count", DISPATCH_PROPERTYGET), I4(2));
  CComPtr<ISysTreeNode> node;
  ASSERT_EQ(tree->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(&node)), S_OK);
  CComPtr<ISysTreeNode> child;
  // Indexes start at 1: with two items, 2 is `second`, 3 is past the end and gives 0x800403FF, and
  // 0 is refused as an invalid argument.
  ASSERT_EQ(node->get_Child(2, &child), S_OK);
  EXPECT_EQ(child.p, static_cast<ISysTreeNode*>(second.p));
  const struct {
    LONG index;
    HRESULT expected;
    std::u16string description;
  } refusals[] = {
      {3, static_cast<HRESULT>(0x800403FFu), u"Child node index out of range."},
      {0, E_INVALIDARG, u""},
  };
  for (const auto& refusal : refusals) {
    SCOPED_TRACE(refusal.index);
    const auto [code, description] = Failure(tree, u"Child", refusal.index);
    EXPECT_EQ(code, refusal.expected);
    // The empty text in the row for 0 means that the description is left unchecked, not that it
    // must be empty.
    if (!refusal.description.empty()) {
      EXPECT_EQ(description, refusal.description);
    }
  }
}

TEST_F(EntityTreeMembersTest, ANameSetThroughTheNodeIsTheEntitysNameField) {
  FolderData* data = nullptr;
  CComPtr<IUnknown> folder = MakeEntity<CTestFolderEntity, FolderData>(u"0", u"", &data, true);
  ASSERT_TRUE(folder && data);
  CComPtr<ISysTreeNode> node;
  ASSERT_EQ(folder->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(&node)), S_OK);
  // gtest evaluates the streamed text only when the comparison fails, so the error description is
  // not taken in the passing case.
  EXPECT_EQ(node->put_Name(CComBSTR(u"Papers")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // The field is read from the data object itself first, then through the node, to show that both
  // sides share one value.
  EXPECT_EQ(Current(*data, u"AL_DESCRIPTION"), u"Papers");
  BSTR name = nullptr;
  EXPECT_EQ(node->get_Name(&name), S_OK);
  EXPECT_EQ(kxtest::TakeText(name), u"Papers");
}

TEST_F(EntityTreeMembersTest, AFolderHasDepthTypeTwoAndANodesFatherIsItsParentNode) {
  FolderData* data = nullptr;
  CComPtr<IUnknown> leaf = MakeEntity<CTestFolderEntity, FolderData>(u"5", u"Docs", &data);
  ASSERT_TRUE(leaf && data);
  auto factory = kxtest::MakeFake<FactoryDouble>();
  auto parent = MakeNode(u"Root");
  factory->items[CExtensibleID::ReplaceNumericId(data->GetObjectKey(), 5, u"ALL_LISTS").GetString()] =
      static_cast<IDispatch*>(parent.p);
  script_.ownerFactory = factory.p;
  CComPtr<ISysTreeNode> node;
  ASSERT_EQ(leaf->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(&node)), S_OK);
  CComPtr<ISysTreeNode> father;
  EXPECT_EQ(node->get_Father(&father), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(father.p, static_cast<ISysTreeNode*>(parent.p));
  EXPECT_EQ(node->get_Father(nullptr), E_POINTER);
  // Starts at 7 so that the 2 checked further down has to come from the root's call; the leaf's
  // call is checked for its code only.
  SHORT depth = 7;
  EXPECT_EQ(node->get_DepthType(&depth), E_NOTIMPL) << "a leaf";
  LONG attribute = 7;
  EXPECT_EQ(node->get_Attribute(&attribute), E_NOTIMPL);

  // script_.ownerFactory is still set from the leaf's part, so it is father id 0 that leaves the
  // root without a father: S_FALSE, a success, with a null pointer.
  CComPtr<IUnknown> root = MakeEntity<CTestTreeFolderEntity, TreeFolderData>(u"0", u"Top");
  ASSERT_TRUE(root);
  CComPtr<ISysTreeNode> rootNode;
  ASSERT_EQ(root->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(&rootNode)), S_OK);
  CComPtr<ISysTreeNode> none;
  EXPECT_EQ(rootNode->get_Father(&none), S_FALSE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(rootNode->get_DepthType(&depth), S_OK);
  EXPECT_EQ(depth, 2);
  EXPECT_EQ(rootNode->get_DepthType(nullptr), E_POINTER);
  EXPECT_EQ(KxDispatchCall(Dispatch(root), u"DepthType", DISPATCH_PROPERTYGET).iVal, 2);
}

// An exception of the data object leaves no member: it is answered with error information.
TEST_F(EntityTreeMembersTest, AnExceptionOfTheDataObjectIsTheMembersAnswer) {
  // The entity is complete before any exception is scripted, so making it cannot be what throws.
  CComPtr<IUnknown> folder = MakeEntity<CTestFolderEntity, FolderData>(u"0", u"Docs");
  ASSERT_TRUE(folder);
  CComPtr<ISysTreeNode> node;
  ASSERT_EQ(folder->QueryInterface(KxIidOf<ISysTreeNode>(), reinterpret_cast<void**>(&node)), S_OK);
  struct Case {
    const char* name;
    std::function<void()> raise;
    HRESULT expected;
    std::u16string description;
  } cases[] = {
      {"an allocation failure", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, u"Out of memory."},
      {"a COM error", [] { _com_issue_error(E_ACCESSDENIED); }, E_ACCESSDENIED, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_.onNameField = c.raise;
    BSTR name = nullptr;
    // The C++ exception must not cross the COM call: bad_alloc becomes E_OUTOFMEMORY, a _com_error
    // keeps its own code, and the result stays null.
    EXPECT_EQ(node->get_Name(&name), c.expected);
    EXPECT_EQ(name, nullptr);
    CComPtr<IErrorInfo> info;
    // GetErrorInfo also clears the thread's error object, so each round sees the one left by its
    // own call.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    ASSERT_TRUE(info);
    CComBSTR description;
    EXPECT_EQ(info->GetDescription(&description), S_OK);
    // An empty description may come back as a null BSTR, which a string cannot be built from.
    const BSTR text = description;
    EXPECT_EQ(std::u16string(text ? text : u""), c.description);
  }
  // The entity is still alive here; without this reset, a later read of its name would raise the
  // last case's error again.
  script_.onNameField = nullptr;
}

}  // namespace
}  // namespace kindtest
