// The tree-node name of the child and tree stub entities: Name (read and written) and ToString use
// the name field their data object's extension names, asked once per data object, and fail clearly
// when it names none; a child stub is a leaf node.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "instances/stub_entities.h"
#include "kx/codepage.h"
#include "kx/com/combstr.h"
#include "stub_data_fixture.h"
#include "support/error_text.h"
#include "support/marvalis/log_capture.h"

// Named apart: the test files of the target may be compiled together in one unit.
namespace stub_child_node_test {
namespace {

using namespace stubtest;

// One stub class bound to a data object of its kind.
struct NodeClass {
  const char* name;
  // A plain function pointer, so one table can hold instances for different data and entity
  // classes. It takes the base fixture because StubNodeTest is declared only below.
  CComPtr<IUnknown> (*make)(StubDataTest& test);
};

class StubNodeTest : public StubDataTest {
 public:
  // Public, unlike the usual protected fixture members, because the table below takes its address
  // from outside the class. The downcast holds only when the running test is a StubNodeTest.
  template <class TData, class TCom>
  static CComPtr<IUnknown> MakeBound(StubDataTest& test) {
    return static_cast<StubNodeTest&>(test).Bound<TCom>(static_cast<StubNodeTest&>(test).Made<TData>());
  }
};

const NodeClass kNodeClasses[] = {
    {"child stub", &StubNodeTest::MakeBound<ExtensibleChildFieldStubData, KxChildFieldStub>},
    {"tree stub", &StubNodeTest::MakeBound<ExtensibleTreeFieldStubData, KxTreeFieldStub>},
};

template <class I>
CComPtr<I> Face(IUnknown* entity) {
  CComPtr<I> face;
  // A failed query is recorded but does not stop the test; the caller then receives a null
  // pointer, which it must check before keeping and using it.
  EXPECT_EQ(entity->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&face)), S_OK);
  return face;
}

std::u16string Taken(BSTR text) {
  // The length comes from the BSTR itself, so embedded zero characters are kept, and a null result
  // stays distinguishable from an empty text. The string is freed here, so the caller must not use
  // it again.
  std::u16string taken = text ? std::u16string(text, SysStringLen(text)) : u"<null>";
  SysFreeString(text);
  return taken;
}

TEST_F(StubNodeTest, NameAndToStringUseTheNameFieldTheExtensionNames) {
  for (const NodeClass& c : kNodeClasses) {
    SCOPED_TRACE(c.name);
    // The script is shared by both rows. Its counters have to start afresh, or the second row
    // would find two GetNameField calls where one is expected.
    ResetScript();
    Script().nameField = {S_OK, u"CN"};
    Script().putField = S_OK;
    Script().getField = S_OK;
    Script().fieldValue = u"Leaf one";
    CComPtr<IUnknown> entity = c.make(*this);
    ASSERT_NE(entity, nullptr);
    CComPtr<ISysTreeNode> node = Face<ISysTreeNode>(entity);
    CComPtr<IStringRepresentation> text = Face<IStringRepresentation>(entity);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(text, nullptr);
    // Capturing starts after the entity is made, so the log holds just the calls of the members
    // under test.
    kxtest::LogCapture log;

    EXPECT_EQ(node->put_Name(CComBSTR(u"Renamed")), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(Script().askedFields, std::vector<std::u16string>{u"CN"}) << "stored in the named field";
    EXPECT_EQ(Script().putValues, std::vector<std::u16string>{u"Renamed"});

    BSTR name = nullptr;
    EXPECT_EQ(node->get_Name(&name), S_OK);
    EXPECT_EQ(Taken(name), u"Leaf one");
    BSTR shown = nullptr;
    EXPECT_EQ(text->ToString(&shown), S_OK);
    EXPECT_EQ(Taken(shown), u"Leaf one");
    // One entry each for the write, the read and ToString, while the name of the field itself was
    // looked up once and reused.
    EXPECT_EQ(Script().askedFields, (std::vector<std::u16string>{u"CN", u"CN", u"CN"})) << "read back from it";
    EXPECT_EQ(Script().calls["GetNameField"], 1) << "the name field is asked once per data object";
    // The third entry stems from ToString, which is logged as get_Name and so gets its text by way
    // of the name's getter.
    EXPECT_EQ(log.Methods(), (std::vector<std::u16string>{u"put_Name", u"get_Name", u"get_Name"}));
  }
}

TEST_F(StubNodeTest, WithoutANameFieldTheNameMembersFailClearlyAndNoFieldIsTouched) {
  // Three ways to have no name field: the extension fails although it fills in a text, it succeeds
  // with an empty text, or its child level is switched off, in which case the scripted "CN" has no
  // effect.
  const struct {
    const char* name;
    unsigned levels;
    TextAnswer nameField;
  } extensions[] = {
      {"name field refused", kAllLevels, {E_FAIL, u"CN"}},
      {"empty name field", kAllLevels, {S_OK, u""}},
      {"no child level", kAllLevels & ~kChild, {S_OK, u"CN"}},
  };
  const struct {
    const char* name;
    HRESULT (*call)(IUnknown* entity);
  } members[] = {
      {"Name get",
       [](IUnknown* e) {
         BSTR name = nullptr;
         const HRESULT hr = Face<ISysTreeNode>(e)->get_Name(&name);
         SysFreeString(name);
         return hr;
       }},
      {"Name put", [](IUnknown* e) { return Face<ISysTreeNode>(e)->put_Name(CComBSTR(u"x")); }},
      {"ToString",
       [](IUnknown* e) {
         BSTR text = nullptr;
         const HRESULT hr = Face<IStringRepresentation>(e)->ToString(&text);
         SysFreeString(text);
         return hr;
       }},
  };
  for (const auto& x : extensions) {
    SCOPED_TRACE(x.name);
    ResetScript();
    Script().levels = x.levels;
    Script().nameField = x.nameField;
    // Field access is scripted to succeed, so the E_NOTIMPL below can come only from the missing
    // name field.
    Script().getField = S_OK;
    Script().putField = S_OK;
    auto& data = Made<ExtensibleChildFieldStubData>(false, (x.levels & kChild) ? S_OK : 1);
    CComPtr<IUnknown> entity = Bound<KxChildFieldStub>(data);
    ASSERT_NE(entity, nullptr);
    for (const auto& m : members) {
      SCOPED_TRACE(m.name);
      EXPECT_EQ(m.call(entity), E_NOTIMPL);
      // The description is taken after each member, so each of the three has to set its own.
      EXPECT_EQ(kxtest::TakeErrorDescription(), u"The name field of this entity is not known.");
    }
    // No member fell back to reading or writing some field, not even the "CN" that the refused
    // answer carried.
    EXPECT_TRUE(Script().askedFields.empty());
  }
}

TEST_F(StubNodeTest, TheNameOfAnotherDataObjectIsAskedAgain) {
  Script().nameField = {S_OK, u"CN"};
  Script().getField = S_OK;
  Script().fieldValue = u"v";
  CComPtr<IUnknown> first = MakeBound<ExtensibleChildFieldStubData, KxChildFieldStub>(*this);
  CComPtr<IUnknown> second = MakeBound<ExtensibleChildFieldStubData, KxChildFieldStub>(*this);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The first entity is read again after the second. Three reads with two questions show that an
  // answer is kept for each data object and is not displaced by another's.
  for (IUnknown* entity : {first.p, second.p, first.p}) {
    BSTR name = nullptr;
    EXPECT_EQ(Face<ISysTreeNode>(entity)->get_Name(&name), S_OK);
    SysFreeString(name);
  }
  EXPECT_EQ(Script().calls["GetNameField"], 2);
}

TEST_F(StubNodeTest, AChildStubIsALeaf) {
  CComPtr<IUnknown> entity = MakeBound<ExtensibleChildFieldStubData, KxChildFieldStub>(*this);
  ASSERT_NE(entity, nullptr);
  CComPtr<ISysTreeNode> node = Face<ISysTreeNode>(entity);
  ASSERT_NE(node, nullptr);
  // No index is valid on a leaf: 1, 0 and 5 give the same error text and a cleared pointer, which
  // starts as an invalid non-null value to prove the clearing.
  for (LONG index : {1L, 0L, 5L}) {
    SCOPED_TRACE(index);
    ISysTreeNode* child = reinterpret_cast<ISysTreeNode*>(1);
    EXPECT_TRUE(FAILED(node->get_Child(index, &child)));
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Node has no children.");
    EXPECT_EQ(child, nullptr);
  }
  // Starts at -1 so that the 0 must have been written by get_Count, which succeeds on a leaf where
  // get_Child fails.
  LONG count = -1;
  EXPECT_EQ(node->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Script().calls["GetChildFactoryCount"], 0) << "a leaf asks for no child factories";
}

}  // namespace
}  // namespace stub_child_node_test
