// The lists section: reading the lists text, the lists and nodes, node edits with their refusals,
// moves, the changes text, the commit reply and the new-id counter.
#include "customization/lists_section.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "connection/temporary_ids.h"
#include "customization/list_node_ids.h"
#include "framework/list.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "lists_fixture.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/records/cfrec.h"
#include "support/error_text.h"
#include "support/seam_guard.h"

namespace {

using kxtest::ListRecord;
using kxtest::ListsText;
using kxtest::PriorityNodes;
using kxtest::Record;

// The tests edit a small tree through its COM interfaces and check the answers, the changes text
// and the effect of the server's reply. The loaded list has the root "Priority" (100) with the
// children "Low" (102) and "High" (101), and "Urgent" (103) under "High". An edit marks nodes,
// GetChangesText writes the marked ones as records, and ApplyCommitReply swaps temporary ids for
// server ids and clears the marks. Temporary ids come from one counter shared by the whole
// process, so tests that expect exact negative numbers reset it first.
class ListsSectionTest : public LoadedListsTest {
 protected:
  CComPtr<ICustomizationList> List(const char16_t* name) {
    CComPtr<ICustomizationList> list;
    EXPECT_EQ(lists_->get_List(_variant_t(name), &list), S_OK);
    return list;
  }
  // The key can be a name or an id, since Find takes both. A node that is not found gives a null
  // pointer, which the tests check where it matters.
  CComPtr<ICustomizationListNode3> Node(const _variant_t& key) {
    CComPtr<ICustomizationListNode> node;
    EXPECT_EQ(List(u"Priority")->Find(key, &node), S_OK);
    CComPtr<ICustomizationListNode3> node3;
    if (node) node.QueryInterface(&node3);
    return node3;
  }
  static std::vector<std::u16string> ChildNames(ICustomizationListNode* node) {
    CComPtr<IList> children;
    EXPECT_EQ(node->get_Children(&children), S_OK);
    std::vector<std::u16string> names;
    LONG count = 0;
    children->get_Count(&count);
    // The list counts its items from 1, so two children are read as items 1 and 2.
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      children->get_Item(i, &item);
      CComPtr<ICustomizationListNode> child;
      // The variant releases its object at the end of each pass, so the child pointer takes a
      // reference of its own.
      item.pdispVal->QueryInterface(KxIidOf<ICustomizationListNode>(), reinterpret_cast<void**>(&child));
      CComBSTR name;
      child->get_Name(&name);
      const BSTR text = name;
      // An empty BSTR may be null, and a string cannot be built from a null pointer.
      names.emplace_back(text ? text : u"");
    }
    return names;
  }
  static LONG IdOf(ICustomizationListNode* node) {
    LONG id = 0;
    EXPECT_EQ(node->get_ID(&id), S_OK);
    return id;
  }
  static bool IsDeleted(ICustomizationListNode* node) {
    VARIANT_BOOL deleted = VARIANT_FALSE;
    EXPECT_EQ(node->get_Deleted(&deleted), S_OK);
    return deleted != VARIANT_FALSE;
  }
  CComPtr<ICustomizationListNode> Root() {
    CComPtr<ICustomizationListNode> root;
    EXPECT_EQ(List(u"Priority")->get_RootNode(&root), S_OK);
    return root;
  }

};

TEST_F(ListsSectionTest, TheLoadedTreeAnswersByNameIdOrderAndDepth) {
  CComPtr<ICustomizationList> byName = List(u"priority");
  CComPtr<ICustomizationList> byNode;
  // 103 is the id of "Urgent", two levels below the root, so a list can be looked up by the id of
  // a node inside it and not only by its name.
  ASSERT_EQ(lists_->get_List(_variant_t(static_cast<LONG>(103)), &byNode), S_OK);
  EXPECT_EQ(byName, byNode);
  EXPECT_EQ(ChildNames(Root()), (std::vector<std::u16string>{u"Low", u"High"}));
  CComPtr<ICustomizationListNode3> urgent = Node(_variant_t(u"URGENT"));
  ASSERT_NE(urgent, nullptr);
  EXPECT_EQ(IdOf(urgent), 103);
  // The depth counts the levels below a node: "Low" has none and gives 0, "High" has "Urgent" and
  // gives 1, and "Priority" reaches "Urgent" through "High" and gives 2.
  const struct {
    const char16_t* node;
    SHORT depth;
  } depths[] = {{u"Priority", 2}, {u"High", 1}, {u"Low", 0}};
  for (const auto& expected : depths) {
    CComPtr<ISysTreeNode> tree;
    ASSERT_EQ(Node(_variant_t(expected.node)).QueryInterface(&tree), S_OK);
    SHORT depth = -1;
    EXPECT_EQ(tree->get_DepthType(&depth), S_OK);
    // The first four characters are narrowed for the failure message. The shortest name, "Low",
    // has exactly four with its terminator, so the range stays inside the literal; a shorter name
    // in the table would break this.
    EXPECT_EQ(depth, expected.depth) << std::string(expected.node, expected.node + 4);
  }
}

TEST_F(ListsSectionTest, LookUpsRefuseWithTheirCodesAndTexts) {
  CComPtr<ISysTreeNode> low, root;
  ASSERT_EQ(Node(_variant_t(u"Low")).QueryInterface(&low), S_OK);
  ASSERT_EQ(Root().QueryInterface(&root), S_OK);
  // A null text means that only the code is checked for that case.
  const struct {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT code;
    const char16_t* text;
  } cases[] = {
      {"unknown list name", [&] { CComPtr<ICustomizationList> l; return lists_->get_List(_variant_t(u"Nope"), &l); },
       KX_HR(0x800403EAu), u"The specified customization list doesn't exist."},
      {"list by a double", [&] { CComPtr<ICustomizationList> l; return lists_->get_List(_variant_t(1.5), &l); },
       E_INVALIDARG, nullptr},
      {"child of a leaf", [&] { CComPtr<ISysTreeNode> c; return low->get_Child(1, &c); }, KX_HR(0x800403FFu),
       u"Node has no children."},
      {"child past the end", [&] { CComPtr<ISysTreeNode> c; return root->get_Child(3, &c); }, KX_HR(0x800403FFu),
       u"Child node index out of range."},
      {"child zero", [&] { CComPtr<ISysTreeNode> c; return root->get_Child(0, &c); }, E_INVALIDARG, nullptr},
  };
  // The root has two children, so index 3 is out of range and gets the section's own code, while 0
  // is below the first valid index and is refused as a bad argument. The double 1.5 is neither a
  // name nor an id.
  for (const auto& c : cases) {
    // Clears the thread's error object, so a text read afterwards can only come from this call and
    // not from the case before.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(c.call(), c.code) << c.what;
    if (c.text) { EXPECT_EQ(kxtest::TakeErrorDescription(), c.text) << c.what; }
  }
}

TEST_F(ListsSectionTest, NodeNamesFollowTheNameRuleAndDuplicatesAreRefused) {
  CComPtr<ICustomizationListNode> root = Root();
  CComPtr<ICustomizationListNode> added;
  // "high" collides with "High" because case is ignored. The backslash is refused here since no
  // site parameter allows it, and a name made of blanks counts as empty.
  const struct {
    const char16_t* name;
    HRESULT code;
    const char16_t* text;
  } cases[] = {
      {u"high", KX_HR(0x80040438u), u"Multiple nodes with the same name."},
      {u"a\\b", KX_HR(0x80040519u), u"The characters \\^* are not allowed."},
      {u"a*b", KX_HR(0x80040519u), u"The characters \\^* are not allowed."},
      {u"   ", KX_HR(0x80040519u), u"Invalid  name. Empty name is not allowed"},
  };
  for (const auto& c : cases) {
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(root->AddChild(_variant_t(c.name), &added), c.code);
    EXPECT_EQ(kxtest::TakeErrorDescription(), c.text);
    // A refused call leaves the out pointer null, which also lets the next pass hand it out again.
    EXPECT_EQ(added, nullptr);
  }
}

// A NUL inside an item's name cannot travel in the commit record: adding or renaming with one is
// refused with E_INVALIDARG, early or late bound, and leaves nothing to send.
TEST_F(ListsSectionTest, ANameHoldingANulIsRefusedOnEveryRoadAndLeavesNothingToSend) {
  CComPtr<ICustomizationListNode> root = Root();
  CComPtr<ICustomizationListNode3> high = Node(_variant_t(u"High"));
  ASSERT_TRUE(high);
  _variant_t name;
  name.vt = VT_BSTR;
  // The length is given because text measured up to its terminator would end after "Low". That
  // shortened name already exists under the root, so it would be refused as a duplicate and the
  // NUL check would not be reached.
  name.bstrVal = SysAllocStringLen(u"Low\0er", 7);
  CComPtr<IDispatch> dispatch = root.try_as<IDispatch>();
  ASSERT_TRUE(dispatch);
  const struct {
    const char* road;
    std::function<HRESULT()> call;
  } roads[] = {
      {"AddChild", [&] {
         CComPtr<ICustomizationListNode> added;
         const HRESULT hr = root->AddChild(name, &added);
         EXPECT_EQ(added, nullptr);
         return hr;
       }},
      {"Name put", [&] { return high->put_Name(name.bstrVal); }},
      {"AddChild, late bound", [&] {
         // The late-bound call reports a failure by throwing, so the exception is turned back into
         // its HRESULT and all three roads can be compared with the same code.
         try {
           KxDispatchCall(dispatch, u"AddChild", DISPATCH_METHOD, {name});
           return S_OK;
         } catch (const _com_error& error) {
           return error.Error();
         }
       }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.road);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(road.call(), E_INVALIDARG);
  }
  SetErrorInfo(0, nullptr);
  CComPtr<ICustomizationListNode> added;
  // The loop compares only the codes; this further call checks the text that goes with the
  // refusal.
  EXPECT_EQ(root->AddChild(name, &added), E_INVALIDARG);
  EXPECT_EQ(kxtest::TakeErrorDescription(),
            u"The list item's name holds a NUL character, which the server cannot receive.");
  CBstr changes;
  ASSERT_EQ(lists_->GetChangesText(changes), S_OK);
  // An empty text shows that the refusals came before any mark was set: no half-made child, no
  // renamed "High" and no changed root.
  EXPECT_TRUE(changes.IsEmpty());
}

TEST_F(ListsSectionTest, RemovingMarksTheSubtreeAndAddingTheNameUndeletesOnlyTheNode) {
  CComPtr<ICustomizationListNode> root = Root();
  CComPtr<ICustomizationListNode3> high = Node(_variant_t(u"High"));
  CComPtr<ICustomizationListNode3> urgent = Node(_variant_t(u"Urgent"));
  ASSERT_EQ(root->RemoveChild(_variant_t(u"High")), S_OK);
  EXPECT_TRUE(IsDeleted(high));
  EXPECT_TRUE(IsDeleted(urgent));
  SetErrorInfo(0, nullptr);
  // A node cannot be brought back while its father is still deleted, so "Urgent" is refused as
  // long as "High" is marked.
  EXPECT_EQ(urgent->put_Deleted(VARIANT_FALSE), KX_HR(0x800403EAu));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Illegal action performed.");
  // A deleted node also refuses a new name, with a code of its own.
  EXPECT_EQ(high->put_Name(CComBSTR(u"Higher")), KX_HR(0x80041772u));
  CComPtr<ICustomizationListNode> again;
  ASSERT_EQ(root->AddChild(_variant_t(u"High"), &again), S_OK);
  // Adding the name of a deleted child returns the very same object undeleted, not a second node
  // with a temporary id.
  EXPECT_EQ(again, static_cast<ICustomizationListNode*>(high.p));
  EXPECT_FALSE(IsDeleted(high));
  // The marks below are left alone, so a caller who wants the whole subtree back must restore its
  // nodes one by one.
  EXPECT_TRUE(IsDeleted(urgent));
}

TEST_F(ListsSectionTest, DeletedListsExistButAreNotFoundByNameAndComeBackWhenAdded) {
  ASSERT_EQ(lists_->RemoveList(CComBSTR(u"PRIORITY")), S_OK);
  VARIANT_BOOL exists = VARIANT_FALSE;
  // The existence check ignores case and the blanks around the name, and it counts deleted lists,
  // unlike get_List below.
  ASSERT_EQ(lists_->get_IsListExist(CComBSTR(u" Priority "), &exists), S_OK);
  EXPECT_NE(exists, VARIANT_FALSE);
  CComPtr<ICustomizationList> none;
  EXPECT_EQ(lists_->get_List(_variant_t(u"Priority"), &none), KX_HR(0x800403EAu));
  CComPtr<ICustomizationList> back;
  ASSERT_EQ(lists_->AddList(CComBSTR(u"Priority"), &back), S_OK);
  VARIANT_BOOL deleted = VARIANT_TRUE;
  ASSERT_EQ(back->get_Deleted(&deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_FALSE);
  // Once undeleted, the list is found by name again, and it is the object AddList returned.
  EXPECT_EQ(List(u"Priority"), back);
}

TEST_F(ListsSectionTest, NewNodesAreSentWithTheirFatherAndTheReplyGivesThemServerIds) {
  // Sets the counter back so that the two new nodes get -1 and -2. The reset works only while no
  // node holds a temporary id.
  Global::ResetListNodeIds();
  CComPtr<ICustomizationListNode> root = Root();
  CComPtr<ICustomizationListNode> medium, tmp;
  ASSERT_EQ(root->AddChild(_variant_t(u"Medium"), &medium), S_OK);
  ASSERT_EQ(root->AddChild(_variant_t(u"Tmp"), &tmp), S_OK);
  EXPECT_EQ(IdOf(medium), -1);
  EXPECT_EQ(IdOf(tmp), -2);
  // "Tmp" is made and removed before any commit, so the server never knew it and the changes need
  // not mention it.
  ASSERT_EQ(root->RemoveChild(_variant_t(u"Tmp")), S_OK);

  CBstr changes;
  ASSERT_EQ(lists_->GetChangesText(changes), S_OK);
  // The changes nest: one record for each changed list, whose "Nodes" value holds one record for
  // each changed node. ReadRecord gives 1 for a record and 0 at the end.
  CFRec lists(changes);
  ASSERT_EQ(lists.ReadRecord(), 1);
  EXPECT_EQ(std::u16string(lists.GetValue(u"Name")), u"Priority");
  CFRec nodes(lists.GetValue(u"Nodes"));
  ASSERT_EQ(nodes.ReadRecord(), 1);
  EXPECT_EQ(std::u16string(nodes.GetValue(u"ID")), u"100");  // the root removed a child
  ASSERT_EQ(nodes.ReadRecord(), 1);
  // The items are compared by position, so their order counts as well as their values. The father
  // is named by the root's id, 100.
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"ID", u"-1"}, {u"Deleted", u"N"}, {u"LS_NAME", u"Medium"}, {u"LS_SYSTEM", u"A"},
      {u"LS_FATHER_ID", u"100"}, {u"LS_VIEW_ORDER", u""}};
  ASSERT_EQ(nodes.GetNumberOfAttributes(), static_cast<int>(expected.size()));
  for (int i = 0; i < nodes.GetNumberOfAttributes(); ++i) {
    EXPECT_EQ(std::u16string(nodes.GetAttributeName(i)), expected[i].first);
    EXPECT_EQ(std::u16string(nodes.GetValuePos(i) ? nodes.GetValuePos(i) : u""), expected[i].second);
  }
  EXPECT_EQ(nodes.ReadRecord(), 0);  // nothing for "Tmp"
  EXPECT_EQ(lists.ReadRecord(), 0);

  // Each DIFF record pairs the server's id with the temporary one it replaces, here 501 for -1.
  const std::u16string reply = Record({{u"DIFF", Record({{u"ID", u"501"}, {u"OLD_ID", u"-1"}})}});
  ASSERT_EQ(lists_->ApplyCommitReply(CComBSTR(reply.c_str())), S_OK);
  CComPtr<ICustomizationListNode3> found = Node(_variant_t(static_cast<LONG>(501)));
  ASSERT_NE(found, nullptr);
  // The lookups by id and by name must reach one node; a lookup left on the old id would split
  // them.
  EXPECT_EQ(found, Node(_variant_t(u"Medium")));
  EXPECT_EQ(ChildNames(root), (std::vector<std::u16string>{u"Low", u"High", u"Medium"}));
  bool changed = true;
  ASSERT_EQ(lists_->IsSectionChanged(changed), S_OK);
  // The reply clears the marks on the whole section, including the one "Tmp" left on the root, so
  // a second commit would have nothing to send.
  EXPECT_FALSE(changed);
}

TEST_F(ListsSectionTest, AMovedNodeIsSentUnderItsNewFatherAndNotDeleted) {
  CComPtr<ICustomizationListNode3> low = Node(_variant_t(u"Low"));
  CComPtr<ICustomizationListNode3> high = Node(_variant_t(u"High"));
  // Setting the father moves the node. It leaves the root's children without being marked deleted,
  // since a deletion would tell the server to drop it.
  ASSERT_EQ(low->put_Father(high), S_OK);
  EXPECT_FALSE(IsDeleted(low));
  EXPECT_EQ(ChildNames(Root()), std::vector<std::u16string>{u"High"});
  // "Low" stands before "Urgent" although it came later, so children are not simply kept in order
  // of arrival.
  EXPECT_EQ(ChildNames(high), (std::vector<std::u16string>{u"Low", u"Urgent"}));
  CBstr changes;
  ASSERT_EQ(lists_->GetChangesText(changes), S_OK);
  CFRec lists(changes);
  ASSERT_EQ(lists.ReadRecord(), 1);
  CFRec nodes(lists.GetValue(u"Nodes"));
  bool sent = false;
  while (nodes.ReadRecord() == 1) {
    // Other nodes may be sent along with the move, so the loop picks out "Low" by its id, 102, and
    // checks only that record.
    if (std::u16string(nodes.GetValue(u"ID")) != u"102") continue;
    sent = true;
    EXPECT_EQ(std::u16string(nodes.GetValue(u"LS_FATHER_ID")), u"101");
    EXPECT_EQ(std::u16string(nodes.GetValue(u"Deleted")), u"N");
  }
  EXPECT_TRUE(sent);
  // A live child of the same name under the new father refuses the move.
  CComPtr<ICustomizationListNode> other;
  // This second "Urgent" is allowed because names must differ only among the children of one
  // father, and the first one sits under "High".
  ASSERT_EQ(Root()->AddChild(_variant_t(u"Urgent"), &other), S_OK);
  EXPECT_EQ(other->put_Father(high), KX_HR(0x80040438u));
}

TEST_F(ListsSectionTest, ANodeMovedToAnotherListTakesItsSubtreeAlong) {
  CComPtr<ICustomizationList> other;
  ASSERT_EQ(lists_->AddList(CComBSTR(u"Other"), &other), S_OK);
  CComPtr<ICustomizationListNode> otherRoot;
  ASSERT_EQ(other->get_RootNode(&otherRoot), S_OK);
  CComPtr<ICustomizationListNode3> high = Node(_variant_t(u"High"));
  CComPtr<ICustomizationListNode> moved;
  // A variant holding a node instead of a name makes AddChild move that node, even out of another
  // list, and return the same object.
  ASSERT_EQ(otherRoot->AddChild(_variant_t(static_cast<IDispatch*>(high.p)), &moved), S_OK);
  EXPECT_EQ(moved, static_cast<ICustomizationListNode*>(high.p));
  EXPECT_FALSE(IsDeleted(high));
  EXPECT_EQ(ChildNames(Root()), std::vector<std::u16string>{u"Low"});
  CComPtr<ICustomizationListNode> found;
  // An id that is not in the list gives S_FALSE with a null node. That is a success code, so a
  // caller using only FAILED would miss it.
  EXPECT_EQ(List(u"Priority")->Find(_variant_t(static_cast<LONG>(103)), &found), S_FALSE);
  EXPECT_EQ(found, nullptr);
  ASSERT_EQ(other->Find(_variant_t(static_cast<LONG>(103)), &found), S_OK);
  CComPtr<ICustomizationList> listOfUrgent;
  ASSERT_EQ(found->get_List(&listOfUrgent), S_OK);
  // Only "High" was moved, but "Urgent" must name the new list as well, or its later edits would
  // be counted under the old one.
  EXPECT_EQ(listOfUrgent, other);
}

TEST_F(ListsSectionTest, ANodeOutlivingItsListAndFatherAnswersWithoutThem) {
  CComPtr<ICustomizationListNode3> urgent = Node(_variant_t(u"Urgent"));
  // After the clearing and the release, the test holds only "Urgent", so neither its father nor
  // its list is kept alive from here.
  ASSERT_EQ(lists_->ClearSection(), S_OK);
  lists_.Release();
  CComPtr<ICustomizationListNode> father;
  // A missing father or list is an ordinary answer, S_OK with null, and not an error.
  EXPECT_EQ(urgent->get_Father(&father), S_OK);
  EXPECT_EQ(father, nullptr);
  CComPtr<ICustomizationList> list;
  EXPECT_EQ(urgent->get_List(&list), S_OK);
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(IdOf(urgent), 103);
}

TEST_F(ListsSectionTest, AFailingLoadLeavesTheSectionAsItWas) {
  // The first list is valid and the second is not. A load that stored lists as it read them would
  // already have put "Other" in before failing.
  const std::u16string broken =
      ListsText({ListRecord(u"Other", PriorityNodes()), ListRecord(u"Broken", Record({{u"X", u"Y"}}))});
  EXPECT_EQ(lists_->ParseSectionText(broken.c_str()), KX_HR(0x80041388u));
  LONG count = 0;
  ASSERT_EQ(lists_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_NE(List(u"Priority"), nullptr);
  // The digest must stay with the content it describes; a new digest over the old lists would make
  // them pass for the newer version.
  EXPECT_EQ(std::u16string(lists_->GetDigest().GetString()), u"d1");
}

TEST_F(ListsSectionTest, TheDisconnectionResetKeepsCountingWhileANewNodeLives) {
  // Makes the list counter's reset the one that ResetTemporaryItemIds runs, for the length of this
  // test.
  kxtest::SeamGuard reset(&Global::SetTemporaryItemIdReset, &Global::ResetListNodeIds);
  Global::ResetTemporaryItemIds();
  CComPtr<ICustomizationListNode> first, second;
  ASSERT_EQ(Root()->AddChild(_variant_t(u"First"), &first), S_OK);
  EXPECT_EQ(IdOf(first), -1);
  // "First" still holds -1, so the reset must not take effect. Otherwise "Second" would get -1
  // too, and a reply for OLD_ID -1 could not tell them apart.
  Global::ResetTemporaryItemIds();
  ASSERT_EQ(Root()->AddChild(_variant_t(u"Second"), &second), S_OK);
  EXPECT_EQ(IdOf(second), -2);
  // Once no node holds a new id (committed or gone), the numbering starts again.
  const std::u16string reply = Record({{u"DIFF", Record({{u"ID", u"601"}, {u"OLD_ID", u"-1"}}) +
                                                     Record({{u"ID", u"602"}, {u"OLD_ID", u"-2"}})}});
  // Both temporary ids are replaced, which gives them back to the counter, so the next reset can
  // start the numbering again at -1.
  ASSERT_EQ(lists_->ApplyCommitReply(CComBSTR(reply.c_str())), S_OK);
  EXPECT_EQ(IdOf(first), 601);
  EXPECT_EQ(IdOf(second), 602);
  Global::ResetTemporaryItemIds();
  CComPtr<ICustomizationListNode> third;
  ASSERT_EQ(Root()->AddChild(_variant_t(u"Third"), &third), S_OK);
  EXPECT_EQ(IdOf(third), -1);
}

// Works on the counter alone, without a section. Each id taken counts as held until one release is
// made for it, and a reset has an effect only when none is held.
TEST(ListNodeIdsTest, TheResetWaitsForHeldIds) {
  Global::ResetListNodeIds();
  const LONG first = Global::NewListNodeId();
  EXPECT_EQ(first, -1);
  Global::ResetListNodeIds();  // -1 is still held
  EXPECT_EQ(Global::NewListNodeId(), -2);
  // Two ids were taken, so two releases are needed before the reset can bring the numbering back
  // to -1.
  Global::ReleaseListNodeId();
  Global::ReleaseListNodeId();
  Global::ResetListNodeIds();
  EXPECT_EQ(Global::NewListNodeId(), -1);
  // The counter outlives the test, and an id left held would keep later resets in the same process
  // from working.
  Global::ReleaseListNodeId();
}

}  // namespace
