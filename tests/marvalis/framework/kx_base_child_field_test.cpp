// The child and tree kinds as tree nodes: a child's path under its parent, a leaf's members, and
// a tree node's children gathered from its child factories with the errors of Child.
#include <gtest/gtest.h>

#include "framework_seams.h"
#include "kinds_fixture.h"
#include "kx/codepage.h"
#include "kx/errorinfo.h"
#include "runtime/ids/extensible_id.h"
#include "support/com_text.h"
#include "support/error_text.h"

namespace kindtest {
namespace {

// The source and description of the thread's error information; empties the slot.
std::pair<std::u16string, std::u16string> TakeSourceAndDescription() {
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return {u"<none>", u"<none>"};
  BSTR source = nullptr;
  BSTR description = nullptr;
  info->GetSource(&source);
  info->GetDescription(&description);
  info->Release();
  return {kxtest::TakeText(source), kxtest::TakeText(description)};
}

class ChildTest : public KindsTest {
 protected:
  // The father id and name go in as server values of a stored folder, id 8. Parent fills script_
  // only after the folder exists, so these tests count on the folder consulting script_ when its
  // path is asked for, not while it is constructed.
  FolderData& Folder(const std::u16string& father, const std::u16string& name) {
    auto& folder = Make<FolderData>(u"ALL_LISTS", 8, false, {u"AL_DESCRIPTION", u"AL_FATHER_ID"}, script_);
    folder.Fields().StoreServerValue(u"AL_FATHER_ID", father.c_str());
    folder.Fields().StoreServerValue(u"AL_DESCRIPTION", name.c_str());
    return folder;
  }
  // Makes the owner factory hand out the node as the folder's parent (father id 5).
  CComPtr<NodeDouble> Parent(FolderData& folder, const std::u16string& path) {
    // Call this after Folder, whose key it needs. One test drops the returned node, so the
    // factory's items must keep the node alive on their own.
    auto factory = kxtest::MakeFake<FactoryDouble>();
    auto node = MakeNode(path);
    // The lookup key is the folder's own key with the number 8 replaced by 5. A folder made with
    // any father other than "5" would not find this node.
    factory->items[CExtensibleID::ReplaceNumericId(folder.GetObjectKey(), 5, u"ALL_LISTS").GetString()] =
        static_cast<IDispatch*>(node.p);
    script_.ownerFactory = factory.p;
    return node;
  }
};

// With father "0" no owner factory is set, and the path is the description alone. With father "5"
// the node answers "Root\Area", and a backslash and "Docs" are appended.
TEST_F(ChildTest, APathIsTheNameUnderTheParentsPath) {
  struct Case {
    const char* name;
    std::u16string father;
    std::u16string parentPath;  // empty: no parent
    std::u16string expected;
  } cases[] = {
      {"owner id 0: own name", u"0", u"", u"Docs"},
      {"under a parent", u"5", u"Root\\Area", u"Root\\Area\\Docs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the previous case's owner factory, so that a case without a parent cannot find one
    // left behind.
    script_.ownerFactory.Release();
    auto& folder = Folder(c.father, u"Docs");
    if (!c.parentPath.empty()) Parent(folder, c.parentPath);
    BSTR path = nullptr;
    ASSERT_EQ(folder.get_Path(&path, ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(kxtest::TakeText(path), c.expected);
  }
}

TEST_F(ChildTest, AParentsFailureKeepsItsCodeAndNamesTheKindAsSource) {
  auto& folder = Folder(u"5", u"Docs");
  auto parent = Parent(folder, u"Root");
  parent->pathFailure = static_cast<HRESULT>(0x80040456u);
  // The start value is a non-null dummy, so the null check below proves that a failing call clears
  // the output.
  BSTR path = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(folder.get_Path(&path, ServerLink()), static_cast<HRESULT>(0x80040456u));
  EXPECT_EQ(path, nullptr);
  const auto [source, description] = TakeSourceAndDescription();
  // The source is spelled class, table, method, while the description stays the one that tells of
  // the parent's failure.
  EXPECT_EQ(source, u"CKxBaseChildField::ALL_LISTS::get_Path");
  EXPECT_EQ(description, u"The parent's path cannot be read.");
}

TEST_F(ChildTest, AParentThatIsNoNodeIsRefusedWithNoInterface) {
  auto& folder = Folder(u"5", u"Docs");
  auto factory = kxtest::MakeFake<FactoryDouble>();
  // The smart pointer MakeFake returns dies at the end of this statement, so the item map has to
  // take its own reference here. The lookup for father 5 does succeed; the refusal comes from the
  // found object not being a tree node.
  factory->items[CExtensibleID::ReplaceNumericId(folder.GetObjectKey(), 5, u"ALL_LISTS").GetString()] =
      static_cast<IDispatch*>(kxtest::MakeFake<kxtest::FakeOuter>().p);
  script_.ownerFactory = factory.p;
  BSTR path = nullptr;
  EXPECT_EQ(folder.get_Path(&path, ServerLink()), E_NOINTERFACE);
  EXPECT_EQ(TakeSourceAndDescription().first, u"CKxBaseChildField::ALL_LISTS::get_Path");
}

// A leaf answers an empty list rather than a null one. The count starts at -1 each time, so a 0
// must have been written by the call.
TEST_F(ChildTest, ALeafHasNoChildren) {
  auto& folder = Folder(u"0", u"Docs");
  CComPtr<IList> children;
  ASSERT_EQ(folder.NewList(&children, ServerLink()), S_OK);
  LONG count = -1;
  ASSERT_EQ(children->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  count = -1;
  EXPECT_EQ(folder.get_Count(&count, ServerLink()), S_OK);
  EXPECT_EQ(count, 0);
  CComPtr<ISysTreeNode> child;
  EXPECT_EQ(folder.get_Child(1, &child, ServerLink()), static_cast<HRESULT>(0x800403FFu));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Node has no children.");
  // A null output is answered with E_POINTER, ahead of the "no children" error that the same index
  // gives above.
  EXPECT_EQ(folder.get_Child(1, nullptr, ServerLink()), E_POINTER);
}

class TreeTest : public KindsTest {
 protected:
  TreeFolderData& Node() { return Make<TreeFolderData>(u"ALL_LISTS", 9, false, {u"AL_DESCRIPTION"}, script_); }
  // A child factory whose list holds the given nodes.
  CComPtr<FactoryDouble> ChildFactory(const std::vector<CComPtr<NodeDouble>>& nodes) {
    // Each call appends one more factory to script_, so the order of the calls decides the order
    // of the node's children.
    auto factory = kxtest::MakeFake<FactoryDouble>();
    for (const auto& node : nodes) factory->listItems.emplace_back(static_cast<IDispatch*>(node.p));
    script_.childFactories.emplace_back(factory.p);
    return factory;
  }
};

TEST_F(TreeTest, ChildrenComeFromEveryChildFactoryInOrder) {
  auto first = MakeNode(u"a");
  auto second = MakeNode(u"b");
  auto third = MakeNode(u"c");
  auto tests = ChildFactory({first, second});
  auto folders = ChildFactory({third});
  auto& node = Node();
  LONG count = 0;
  ASSERT_EQ(node.get_Count(&count, ServerLink()), S_OK);
  EXPECT_EQ(count, 3);
  // Child indexes start at 1 and run on across the factories: 1 and 2 are the first factory's
  // nodes, 3 is the only node of the second.
  const NodeDouble* expected[] = {first.p, second.p, third.p};
  for (LONG i = 1; i <= 3; ++i) {
    CComPtr<ISysTreeNode> child;
    ASSERT_EQ(node.get_Child(i, &child, ServerLink()), S_OK);
    EXPECT_EQ(child.p, static_cast<ISysTreeNode*>(const_cast<NodeDouble*>(expected[i - 1])));
  }
  // Every factory is asked for the list of an empty filter.
  EXPECT_EQ(tests->filtersAsked.front(), u"");
  EXPECT_EQ(folders->filtersAsked.front(), u"");
}

// An index below 1 is an invalid argument and leaves no error information. An index past the end
// gets 0x800403FF with a text that depends on whether there are children at all; the "no children"
// case has a factory, but its list is empty.
TEST_F(TreeTest, ChildRefusesWhatIsNotAChild) {
  struct Case {
    const char* name;
    int children;
    LONG index;
    HRESULT expected;
    std::u16string description;
  } cases[] = {
      {"no children", 0, 1, static_cast<HRESULT>(0x800403FFu), u"Node has no children."},
      {"past the last", 2, 3, static_cast<HRESULT>(0x800403FFu), u"Child node index out of range."},
      {"index 0", 2, 0, E_INVALIDARG, u"<none>"},
      {"negative index", 2, -1, E_INVALIDARG, u"<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the factories of earlier cases would add up, and the third case would have four
    // children instead of two.
    script_.childFactories.clear();
    std::vector<CComPtr<NodeDouble>> nodes;
    for (int i = 0; i < c.children; ++i) nodes.push_back(MakeNode(u"n"));
    ChildFactory(nodes);
    auto& node = Node();
    SetErrorInfo(0, nullptr);
    CComPtr<ISysTreeNode> child;
    EXPECT_EQ(node.get_Child(c.index, &child, ServerLink()), c.expected);
    EXPECT_EQ(child.p, nullptr);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.description);
  }
}

// One unsuitable item fails the whole list: it is not skipped, and the caller gets no partial
// list.
TEST_F(TreeTest, AChildThatIsNoNodeFailsTheList) {
  auto factory = kxtest::MakeFake<FactoryDouble>();
  factory->listItems.emplace_back(static_cast<IDispatch*>(kxtest::MakeFake<kxtest::FakeOuter>().p));
  script_.childFactories.emplace_back(factory.p);
  auto& node = Node();
  CComPtr<IList> children;
  EXPECT_EQ(node.NewList(&children, ServerLink()), E_NOINTERFACE);
  EXPECT_EQ(children.p, nullptr);
}

}  // namespace
}  // namespace kindtest
