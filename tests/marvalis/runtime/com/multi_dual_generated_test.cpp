// XMultiDualImpl over real IDispatchImpl parts of the generated test library.
#include <gtest/gtest.h>

#include "runtime/com/x_multi_dual_impl.h"
#include "support/platform/test_object.h"

namespace {

// ISample registered first, ITestOther second.
class MultiObject : public XMultiDualImpl, public TestObject {
 public:
  MultiObject() {
    AddInterface(AsTest());
    AddInterface(AsOther());
  }
  HRESULT QueryInterface(REFIID iid, void** out) override { return TestObject::QueryInterface(iid, out); }
  ULONG AddRef() override { return TestObject::AddRef(); }
  ULONG Release() override { return TestObject::Release(); }
};

TEST(MultiDualGeneratedTest, NamesRouteToTheInterfaceThatKnowsThem) {
  MultiObject object;
  IDispatch* d = static_cast<XMultiDualImpl*>(&object);
  struct Case {
    const char16_t* name;
    DISPID id;
    LONG expectedLong;        // for VT_I4 results
    const char16_t* expectedText;  // for VT_BSTR results
  } cases[] = {
      {u"count", 1, 3, nullptr},              // both know it: the first registered wins
      {u"Label", 0x10003, 0, u"object"},      // only the second knows it (its DISPID 3)
      {u"Echo", 0x10002, 0, nullptr},         // resolved through the second; called with no argument
  };
  for (const Case& c : cases) {
    LPOLESTR names[] = {const_cast<LPOLESTR>(c.name)};
    DISPID id = 0;
    ASSERT_EQ(d->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, c.id);
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = d->Invoke(id, GUID_NULL, 0, DISPATCH_PROPERTYGET | DISPATCH_METHOD, &none, &result, nullptr, nullptr);
    if (c.id == 0x10002) {
      EXPECT_EQ(hr, DISP_E_BADPARAMCOUNT);  // reached ITestOther's Echo, which needs its argument
      continue;
    }
    ASSERT_EQ(hr, S_OK);
    if (c.expectedText) {
      EXPECT_EQ(std::u16string(result.bstrVal), c.expectedText);
    } else {
      EXPECT_EQ(result.lVal, c.expectedLong);
    }
    VariantClear(&result);
  }
  // The standard enumerator DISPID is offered to the interfaces in turn; ISample has it.
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  VARIANT result;
  VariantInit(&result);
  EXPECT_EQ(d->Invoke(DISPID_NEWENUM, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr), S_OK);
  VariantClear(&result);
  EXPECT_EQ(d->Invoke(DISPID_EVALUATE, GUID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
            DISP_E_UNKNOWNINTERFACE);
}

}  // namespace
