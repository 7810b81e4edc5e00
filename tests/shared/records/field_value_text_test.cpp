/*
 * Checks how a field value becomes text: plain values, tree nodes, tests, and lists of these
 * joined with a separator. COM doubles stand for the objects, and each one answers only the
 * interfaces of its kind, so the routines have to find out the kind by asking for interfaces. The
 * doubles can also be told to fail, which must arrive as an EOleException with the same code. The
 * last part repeats the list cases with the library's real list class and checks that its lists
 * are released.
 */
#include "records/field_value_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "framework_seams.h"
#include "framework_seams_doubles.h"
#include "kx/com/activation.h"
#include "kx/com/error_info.h"
#include "kx/comutil.h"
#include "kx/errorinfo.h"
#include "kx/text.h"
#include "support/client_library.h"
#include "support/fake_object.h"
#include "text/exceptions.h"

namespace {

// The object model's test interface, stated here as the object model declares it.
const IID kTestIid = {0x4777BC00, 0xDDBD, 0x4DBD, {0xAC, 0xE6, 0xBE, 0xAE, 0x37, 0x9E, 0x20, 0x51}};

// The new string belongs to whoever receives it through out. The text is returned only so that the
// call can stand in the comma expressions of the getters.
std::u16string BstrOf(const std::u16string& text, BSTR* out) {
  *out = SysAllocString(text.c_str());
  return text;
}

// A subject-tree node: its name, path and id, or a failure of every member.
class NodeDouble : public kxtest::FakeRoot,
                   public KxNotImplemented<ISysTreeNode, KxNotImplemented<IDispatch, ISysTreeNode>> {
 public:
  // IDispatch is reached by way of ISysTreeNode, so both interfaces answer from the same base.
  BEGIN_COM_MAP(NodeDouble)
    COM_INTERFACE_ENTRY(ISysTreeNode)
    COM_INTERFACE_ENTRY2(IDispatch, ISysTreeNode)
  END_COM_MAP()
  HRESULT get_Name(BSTR* out) override { return FAILED(failure) ? failure : (BstrOf(name, out), S_OK); }
  // On failure the output is left untouched, so a caller may use it only after checking the
  // result.
  HRESULT get_Path(BSTR* out) override { return FAILED(failure) ? failure : (BstrOf(path, out), S_OK); }
  HRESULT get_NodeID(LONG* out) override { return FAILED(failure) ? failure : (*out = id, S_OK); }

  std::u16string name;
  std::u16string path;
  LONG id = 0;
  HRESULT failure = S_OK;
};

// The object model's test as the text routines meet it: a dual interface known by its id only,
// whose Name is read late-bound.
class TestDouble : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  // Both ids lead to the IDispatch pointer, so code that asks for the test's id can make nothing
  // but late-bound calls on what it gets.
  BEGIN_COM_MAP(TestDouble)
    COM_INTERFACE_ENTRY_IID(kTestIid, IDispatch)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    // The id 3 is merely an agreement with Invoke below, which refuses every other id.
    if (count != 1 || _wcsicmp(names[0], u"Name") != 0) return DISP_E_UNKNOWNNAME;
    ids[0] = 3;
    return S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override {
    if (id != 3 || !(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    if (FAILED(failure)) return failure;
    // The result is overwritten without being cleared, so the caller has to pass an empty variant;
    // it then owns the string.
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocString(name.c_str());
    return S_OK;
  }

  std::u16string name;
  HRESULT failure = S_OK;
};

// An object of none of the kinds recognised.
class PlainDouble : public kxtest::FakeRoot, public KxNotImplemented<IDispatch> {
 public:
  // With IDispatch alone in the map, asking for a node, a list or a test fails, which is the case
  // this double is for.
  BEGIN_COM_MAP(PlainDouble)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
};

// A 1-based list whose item at failAt fails with failure, with error information when
// withErrorInfo is set.
class ListDouble : public kxtest::FakeRoot,
                   public KxNotImplemented<IList, KxNotImplemented<IDispatch, IList>>,
                   public KxSupportErrorInfoFor<IList> {
 public:
  BEGIN_COM_MAP(ListDouble)
    COM_INTERFACE_ENTRY(IList)
    COM_INTERFACE_ENTRY2(IDispatch, IList)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  HRESULT get_Count(LONG* count) override {
    *count = static_cast<LONG>(items.size());
    return S_OK;
  }
  HRESULT get_Item(LONG index, VARIANT* item) override {
    // Tested before the range check, so the chosen item fails whatever the list holds. The default
    // of 0 matches no index of a 1-based list.
    if (index == failAt)
      return withErrorInfo ? KxErrorAtBoundary(failure, u"The item cannot be read.", u"Lists", KxIidOf<IList>()) : failure;
    if (index < 1 || index > static_cast<LONG>(items.size())) return E_INVALIDARG;
    // The index counts from 1 and the vector from 0. The caller gets a copy of its own and must
    // clear it.
    return VariantCopy(item, &items[index - 1]);
  }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override {
    // S_FALSE tells the caller that error information on the thread does not come from this
    // interface, so it must not be used for the message.
    return withErrorInfo ? KxSupportErrorInfoFor<IList>::InterfaceSupportsErrorInfo(iid) : S_FALSE;
  }

  std::vector<_variant_t> items;
  LONG failAt = 0;
  HRESULT failure = S_OK;
  bool withErrorInfo = true;
};

// The path is derived from the name, A giving Subject\Folder\A, so the result shows which of the
// two members was read.
CComPtr<NodeDouble> Node(const std::u16string& name, LONG id = 0) {
  return kxtest::MakeFake<NodeDouble>([&](NodeDouble& node) {
    node.name = name;
    node.path = u"Subject\\Folder\\" + name;
    node.id = id;
  });
}

CComPtr<TestDouble> TestObject(const std::u16string& name) {
  return kxtest::MakeFake<TestDouble>([&](TestDouble& test) { test.name = name; });
}

// A null pointer gives a variant that holds a null object, which is a different case from an empty
// variant.
_variant_t Object(IDispatch* object) { return _variant_t(object); }

CComPtr<ListDouble> ListOf(std::vector<_variant_t> items) {
  return kxtest::MakeFake<ListDouble>([&](ListDouble& list) { list.items = std::move(items); });
}

TEST(FieldValueToStr, PlainValuesAreTheirText) {
  EXPECT_EQ(FieldValueToStr(_variant_t(2.5), false), u"2.5");
  EXPECT_EQ(FieldValueToStr(_variant_t(LONG{42}), true), u"42");
  EXPECT_EQ(FieldValueToStr(_variant_t(u"text"), false), u"text");
  EXPECT_EQ(FieldValueToStr(_variant_t(), false), u"");
  _variant_t null;
  // The type is set by hand because a default variant is empty, and empty has a text, the empty
  // one, while null must raise a type mismatch.
  null.vt = VT_NULL;
  try {
    FieldValueToStr(null, false);
    ADD_FAILURE() << "a null value has no text";
  } catch (const EOleException& error) {
    EXPECT_EQ(error.ErrorCode(), DISP_E_TYPEMISMATCH);
  }
}

TEST(FieldValueToStr, ObjectsByKind) {
  CComPtr<NodeDouble> a = Node(u"A");
  // The path flag works on a single node; inside a list the names are used even when it is set. An
  // item that gives no text still keeps its place: a text, a null object and node A become two
  // separators and then A. A test has its name as text on its own, but none in a list beside a
  // node.
  struct Case {
    const char* what;
    _variant_t value;
    bool pathFlag;
    std::u16string text;
  } cases[] = {
      {"a node with the path flag", Object(a), true, u"Subject\\Folder\\A"},
      {"a node without it", Object(a), false, u"A"},
      {"a list of two nodes", Object(ListOf({Object(a), Object(Node(u"B"))})), true, u"A;B"},
      {"a list of numbers", Object(ListOf({_variant_t(LONG{3}), _variant_t(LONG{7})})), false, u"3;7"},
      {"a list of a test and a node", Object(ListOf({Object(TestObject(u"T1")), Object(a)})), false, u";A"},
      {"a list of a text, a null object and a node",
       Object(ListOf({_variant_t(u"x"), Object(nullptr), Object(a)})), false, u";;A"},
      {"an empty list", Object(ListOf({})), false, u""},
      {"a test", Object(TestObject(u"Login test")), true, u"Login test"},
      {"an object of none of the kinds", Object(kxtest::MakeFake<PlainDouble>()), false, u""},
      {"a null object", Object(nullptr), true, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(FieldValueToStr(c.value, c.pathFlag), c.text) << c.what;
}

TEST(ListItemsText, IdsWithTheIdFlagAndTheSeparatorGiven) {
  CComPtr<ListDouble> list = ListOf({Object(Node(u"A", 5)), Object(Node(u"B", 9))});
  // The flag picks the id instead of the name. The separator stands only between items, never at
  // the end.
  EXPECT_EQ(ListItemsText(list, u";", true), u"5;9");
  EXPECT_EQ(ListItemsText(list, u", ", false), u"A, B");
  EXPECT_EQ(ListItemsText(nullptr, u";", true), u"");
  EXPECT_EQ(TreeNodeText(true, nullptr), u"");
  EXPECT_EQ(TestObjectName(nullptr), u"");
}

TEST(ListItemsText, AFailingMemberRaisesWithItsCode) {
  constexpr HRESULT kFailure = KX_HR(0x800403FFu);
  struct Case {
    const char* what;
    bool withErrorInfo;
    std::u16string message;
  } cases[] = {
      {"with error information", true, u"The item cannot be read."},
      {"without", false, u"IList.Item failed: 0x800403FF"},
  };
  for (const Case& c : cases) {
    CComPtr<ListDouble> list = ListOf({Object(Node(u"A")), Object(Node(u"B"))});
    // The first item can still be read, so the case shows that a failure further on raises for the
    // whole list and no partial text is returned.
    list->failAt = 2;
    list->failure = kFailure;
    list->withErrorInfo = c.withErrorInfo;
    // Error information left by an earlier failure is not taken for this one's.
    KxErrorAtBoundary(E_FAIL, u"an earlier failure");
    try {
      FieldValueToStr(Object(list), false);
      ADD_FAILURE() << c.what << ": no error raised";
    } catch (const EOleException& error) {
      EXPECT_EQ(error.ErrorCode(), kFailure) << c.what;
      EXPECT_EQ(error.Message(), c.message) << c.what;
    }
  }

  CComPtr<NodeDouble> broken = Node(u"A");
  broken->failure = E_ACCESSDENIED;
  // The flag decides whether the id or the name is read, so both values are needed to reach both
  // failing members.
  for (bool idFlag : {false, true}) {
    try {
      ListItemsText(ListOf({Object(broken)}), u";", idFlag);
      ADD_FAILURE() << "a failing node raises";
    } catch (const EOleException& error) {
      EXPECT_EQ(error.ErrorCode(), E_ACCESSDENIED);
    }
  }
  CComPtr<TestDouble> test = TestObject(u"T");
  test->failure = E_FAIL;
  try {
    FieldValueToStr(Object(test), false);
    ADD_FAILURE() << "a failing test name raises";
  } catch (const EOleException& error) {
    EXPECT_EQ(error.ErrorCode(), E_FAIL);
    // The late-bound read leaves no description here, so the message is made from the member's
    // name and the code, E_FAIL being 0x80004005.
    EXPECT_EQ(error.Message(), u"ITest.Name failed: 0x80004005");
  }
}

// The object model's creatable list, made by its class id from the library registered for the
// machine, holding nodes, numbers and a test.
class FieldValueOverTheListClass : public kx::test::ClientLibraryTest {
 protected:
  void SetUp() override {
    // An ASSERT in the base class only leaves that function. The wrapper stops here as well,
    // before registerServer_ is called.
    ASSERT_NO_FATAL_FAILURE(ClientLibraryTest::SetUp());
    ASSERT_EQ(registerServer_(), S_OK);
  }

  CComPtr<IList> NewList(std::vector<_variant_t> items) {
    CComPtr<IList> list;
    EXPECT_EQ(CoCreateInstance(CLSID_List, nullptr, CLSCTX_INPROC_SERVER, KxIidOf<IList>(),
                               reinterpret_cast<void**>(&list)),
              S_OK);
    // ASSERT macros return without a value and cannot be used in this function, so the exception
    // ends the test before a null list is used.
    if (!list) throw std::runtime_error("no list");
    for (const _variant_t& item : items) EXPECT_EQ(list->Add(item), S_OK);
    return list;
  }
};

TEST_F(FieldValueOverTheListClass, NodesNumbersAndTests) {
  CComPtr<NodeDouble> a = Node(u"A", 5);
  CComPtr<NodeDouble> b = Node(u"B", 9);
  {
    // The lists live in this block because they must be released before the library is asked
    // whether it can unload. The nodes outside are the test's own objects.
    CComPtr<IList> nodes = NewList({Object(a), Object(b)});
    EXPECT_EQ(FieldValueToStr(Object(nodes), true), u"A;B");
    EXPECT_EQ(ListItemsText(nodes, u";", true), u"5;9");
    EXPECT_EQ(FieldValueToStr(Object(NewList({_variant_t(LONG{3}), _variant_t(LONG{7})})), false), u"3;7");
    EXPECT_EQ(FieldValueToStr(Object(NewList({Object(TestObject(u"T1")), Object(a)})), false), u";A");
  }
  EXPECT_EQ(canUnload_(), S_OK) << "the lists are gone";
}

}  // namespace
