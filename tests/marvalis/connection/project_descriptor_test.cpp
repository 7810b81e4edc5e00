// The project descriptor: its seven values, early- and late-bound, and its error-information set.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "connection/project_descriptor.h"
#include "kx/bstr.h"
#include "kx/com/comptr.h"
#include "kx/dispatch/dispatch_call.h"
#include "support/com_text.h"

namespace {

// Builds a descriptor whose four texts all differ, so a getter that returns the wrong one is
// noticed. EXPECT is used because ASSERT cannot return from a function with a result; callers
// therefore check the pointer themselves before using it.
CComPtr<IProjectDescriptor2> Descriptor(const WCHAR* type = u"QC") {
  CComPtr<IProjectDescriptor2> descriptor;
  EXPECT_EQ(CProjectDescriptor::Create(CBstr(u"{A1-B2}"), CBstr(u"DEFAULT"), CBstr(u"Sales Demo"), CBstr(type),
                                       VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, &descriptor),
            S_OK);
  return descriptor;
}


TEST(ProjectDescriptor, GivesItsSevenValues) {
  CComPtr<IProjectDescriptor2> d = Descriptor();
  ASSERT_TRUE(d);
  struct TextCase {
    // The text getters share one signature, so a member pointer is enough to run the same checks
    // on each: the value, then E_POINTER for a null output.
    HRESULT (IProjectDescriptor::*get)(BSTR*);
    const char16_t* expected;
  } texts[] = {{&IProjectDescriptor::get_UId, u"{A1-B2}"},
               {&IProjectDescriptor::get_DomainName, u"DEFAULT"},
               {&IProjectDescriptor::get_Name, u"Sales Demo"},
               {&IProjectDescriptor::get_Type, u"QC"}};
  for (const TextCase& c : texts) {
    BSTR text = nullptr;
    EXPECT_EQ((d.get()->*c.get)(&text), S_OK);
    EXPECT_EQ(kxtest::TakeText(text, kxtest::kNull), c.expected);
    EXPECT_EQ((d.get()->*c.get)(nullptr), E_POINTER);
  }
  struct FlagCase {
    // The lambdas call through the newer interface, so a row need not name the interface that
    // declares its getter.
    std::function<HRESULT(VARIANT_BOOL*)> get;
    VARIANT_BOOL expected;
  } flags[] = {{[&](VARIANT_BOOL* v) { return d->get_IsTemplate(v); }, VARIANT_TRUE},
               {[&](VARIANT_BOOL* v) { return d->get_IsUnicode(v); }, VARIANT_FALSE},
               {[&](VARIANT_BOOL* v) { return d->get_CanLogin(v); }, VARIANT_TRUE}};
  for (const FlagCase& c : flags) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that succeeds without
    // writing its output fails the comparison.
    VARIANT_BOOL flag = 7;
    EXPECT_EQ(c.get(&flag), S_OK);
    EXPECT_EQ(flag, c.expected);
    EXPECT_EQ(c.get(nullptr), E_POINTER);
  }

  // An empty text comes back as an empty text.
  BSTR type = nullptr;
  // The temporary descriptor is gone after this statement, while the text handed out is still read
  // on the next line.
  EXPECT_EQ(Descriptor(u"")->get_Type(&type), S_OK);
  EXPECT_EQ(kxtest::TakeText(type, kxtest::kNull), u"");
}

TEST(ProjectDescriptor, AnswersByNameAndReportsErrorsForItsInterfaces) {
  CComPtr<IProjectDescriptor2> d = Descriptor();
  // Late binding finds the property Name under the lower-case name. The string copies the text
  // while the returned value still exists.
  EXPECT_EQ(std::u16string(KxDispatchCall(d, u"name", DISPATCH_PROPERTYGET).bstrVal), u"Sales Demo");
  EXPECT_EQ(KxDispatchCall(d, u"CanLogin", DISPATCH_PROPERTYGET).boolVal, VARIANT_TRUE);
  EXPECT_EQ(KxDispatchCall(d, u"IsUnicode", DISPATCH_PROPERTYGET).boolVal, VARIANT_FALSE);

  CComPtr<IProjectDescriptor> first = d.try_as<IProjectDescriptor>();
  ASSERT_TRUE(first);
  CComPtr<ISupportErrorInfo> support = d.try_as<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IProjectDescriptor), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IProjectDescriptor2), S_OK);
  // Only the descriptor's own two interfaces are reported as giving error information; IDispatch
  // is refused with S_FALSE although calls by name work.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  // Creation without a place for the result answers E_POINTER.
  EXPECT_EQ(CProjectDescriptor::Create(CBstr(), CBstr(), CBstr(), CBstr(), 0, 0, 0, nullptr), E_POINTER);
}

}  // namespace
