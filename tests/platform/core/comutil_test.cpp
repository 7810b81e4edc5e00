/*
 * Checks the COM support classes: _bstr_t, _variant_t, _com_error and CAtlException. Most checks
 * concern ownership: who holds a BSTR or an interface reference after a copy, a conversion, an
 * attach or a detach. Reference counts are read from a CountedObject, which must end at its
 * starting count of one. The error tests also use the thread's error slot, which PublishError
 * fills and _com_issue_errorex empties only if the object supports the interface.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "counted_object.h"
#include "kx/atlexcept.h"
#include "kx/comerror.h"
#include "kx/errorinfo.h"

namespace {

TEST(BstrT, SharedTextWideAndNarrow) {
  _bstr_t a(u"caf\u00E9");
  _bstr_t b = a;
  EXPECT_EQ(static_cast<const char16_t*>(a), static_cast<const char16_t*>(b));  // shared
  EXPECT_EQ(a.length(), 4u);
  // The narrow form is UTF-8, so U+00E9 becomes two bytes.
  EXPECT_STREQ(static_cast<const char*>(a), "caf\xC3\xA9");
  _bstr_t narrow("\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(narrow)), u"\u00E9t\u00E9");
  EXPECT_TRUE(!_bstr_t());
  EXPECT_EQ(_bstr_t().length(), 0u);
}

TEST(BstrT, ConcatenationAndComparison) {
  _bstr_t a(u"abc");
  _bstr_t joined = a + u"def";
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(joined)), u"abcdef");
  joined += _bstr_t("!");
  EXPECT_EQ(joined.length(), 7u);
  // The literal stands on the left, so this needs an operator that is not a member of _bstr_t.
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(u"<" + a)), u"<abc");
  EXPECT_TRUE(a == _bstr_t(u"abc"));
  EXPECT_TRUE(a != _bstr_t(u"abd"));
  EXPECT_TRUE(a < _bstr_t(u"abd"));
  // B is 0x42 and a is 0x61, so code order puts B first; a dictionary order would not.
  EXPECT_TRUE(_bstr_t(u"B") < _bstr_t(u"a"));  // ordinal
  EXPECT_TRUE(_bstr_t() == _bstr_t(u""));      // null equals empty
  const char16_t nul[] = {u'a', 0, u'b'};
  // With false the object takes over the new BSTR without copying it, and frees it later.
  _bstr_t with_nul(SysAllocStringLen(nul, 3), false);
  EXPECT_EQ(with_nul.length(), 3u);
  // A comparison that stopped at the embedded null would find these equal.
  EXPECT_TRUE(with_nul != _bstr_t(u"a"));
}

TEST(BstrT, OwnershipTransfers) {
  _bstr_t a(u"text");
  _bstr_t shared = a;
  BSTR detached = a.Detach();  // shared: the caller gets its own copy
  EXPECT_NE(detached, static_cast<const char16_t*>(shared));
  EXPECT_EQ(std::u16string(detached), u"text");
  EXPECT_TRUE(!a);
  // Gives the copy back to a, which now frees it; calling SysFreeString as well would free it
  // twice.
  a.Attach(detached);
  // Returns the address of the inner BSTR for a callee to fill. The string stored there belongs to
  // shared afterwards.
  BSTR* out = shared.GetAddress();
  *out = SysAllocString(u"filled");
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(shared)), u"filled");
  // Unlike the casts, copy() returns a BSTR that the caller must free.
  BSTR copy = shared.copy();
  EXPECT_EQ(std::u16string(copy), u"filled");
  SysFreeString(copy);
}

TEST(VariantT, ConstructionAndConversion) {
  // The C++ type of the argument picks the variant type, which is why the casts below matter.
  EXPECT_EQ(_variant_t(5).vt, VT_I4);
  EXPECT_EQ(_variant_t(short(5)).vt, VT_I2);
  EXPECT_EQ(_variant_t(true).vt, VT_BOOL);
  EXPECT_EQ(_variant_t(2.5).vt, VT_R8);
  EXPECT_EQ(_variant_t(BYTE(1)).vt, VT_UI1);
  EXPECT_EQ(_variant_t(LONGLONG(1)).vt, VT_I8);
  EXPECT_EQ(_variant_t(u"x").vt, VT_BSTR);
  EXPECT_EQ(_variant_t(VARIANT_TRUE, VT_BOOL).boolVal, VARIANT_TRUE);
  _variant_t text(u"42");
  EXPECT_EQ(static_cast<int>(text), 42);
  EXPECT_EQ(static_cast<double>(text), 42.0);
  _variant_t number(-7);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(static_cast<_bstr_t>(number))), u"-7");
  _variant_t copy = number;
  EXPECT_TRUE(copy == number);
  copy = u"changed";
  EXPECT_EQ(copy.vt, VT_BSTR);
  EXPECT_TRUE(copy == _variant_t(u"changed"));
  // Converts number and stores the result in copy, replacing "changed"; number itself stays an
  // integer.
  copy.ChangeType(VT_BSTR, &number);
  EXPECT_TRUE(copy == _variant_t(u"-7"));
  _bstr_t from_variant(_variant_t(true));
  // VARIANT_TRUE is -1, and the conversion to text shows that number and not a word.
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(from_variant)), u"-1");
}

TEST(VariantT, FailedConversionsRaise) {
  _variant_t text(u"abc");
  try {
    (void)static_cast<int>(text);
    FAIL() << "no exception";
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
  }
  _variant_t null;
  null.vt = VT_NULL;
  // VT_NULL has no text form, unlike an empty variant, so the conversion raises.
  EXPECT_THROW((void)_bstr_t(null), _com_error);
  // The value is above 2147483647, the largest VT_I4, so it overflows.
  EXPECT_THROW(_variant_t(u"99999999999").ChangeType(VT_I4), _com_error);
}

TEST(VariantT, InterfacesAreCounted) {
  CountedObject object;
  {
    _variant_t v(static_cast<IDispatch*>(&object));
    // One reference belongs to the test and one was added by the variant.
    EXPECT_EQ(object.references, 2u);
    IDispatch* out = v;
    EXPECT_EQ(out, &object);
    // The conversion to IDispatch* adds a reference for the caller, which is given back here.
    out->Release();
    // Moves the variant's reference into raw without counting it again, so VariantClear has to
    // release it.
    VARIANT raw = v.Detach();
    EXPECT_EQ(v.vt, VT_EMPTY);
    VariantClear(&raw);
  }
  EXPECT_EQ(object.references, 1u);
}

TEST(ComError, MessagesAndErrorInformation) {
  _com_error plain(E_INVALIDARG);
  EXPECT_EQ(std::u16string(plain.ErrorMessage()), u"The parameter is incorrect.");
  EXPECT_EQ(plain.ErrorInfo(), nullptr);
  EXPECT_TRUE(!plain.Description());
  // Codes from 0x80040200 upwards are shown by their distance from it: 0x1234 - 0x200 = 0x1034 =
  // 4148.
  EXPECT_EQ(std::u16string(_com_error(KX_HR(0x80041234)).ErrorMessage()), u"IDispatch error #4148");
  EXPECT_EQ(std::u16string(_com_error(KX_HR(0xA0001234)).ErrorMessage()), u"Unknown error 0xA0001234");

  ICreateErrorInfo* create = nullptr;
  ASSERT_EQ(CreateErrorInfo(&create), S_OK);
  create->SetDescription(const_cast<LPOLESTR>(u"Broken."));
  create->SetSource(const_cast<LPOLESTR>(u"Test.Thing"));
  IErrorInfo* info = nullptr;
  // Takes a second reference on the same object, so create can be released at once.
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  create->Release();
  _com_error rich(E_FAIL, info);  // owns the reference
  _com_error copy = rich;
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(copy.Description())), u"Broken.");
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(copy.Source())), u"Test.Thing");
  EXPECT_EQ(copy.GUID(), GUID_NULL);
  // ErrorInfo() adds a reference for the caller, hence the Release at the end.
  IErrorInfo* again = copy.ErrorInfo();
  EXPECT_EQ(again, info);
  again->Release();
}

// An object that says it sets error information for IDispatch only.
class SupportingObject : public CountedObject, public ISupportErrorInfo {
 public:
  // IUnknown is inherited along two paths, so all three methods are overridden here and lead to
  // the single count in CountedObject.
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_ISupportErrorInfo) {
      *out = static_cast<ISupportErrorInfo*>(this);
      AddRef();
      return S_OK;
    }
    return CountedObject::QueryInterface(iid, out);
  }
  ULONG AddRef() override { return CountedObject::AddRef(); }
  ULONG Release() override { return CountedObject::Release(); }
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IID_IDispatch ? S_OK : S_FALSE; }
};

// Leaves the thread's slot as the only owner: SetErrorInfo takes its own reference, and the local
// ones are released.
void PublishError(const char16_t* description) {
  ICreateErrorInfo* create = nullptr;
  CreateErrorInfo(&create);
  create->SetDescription(const_cast<LPOLESTR>(description));
  IErrorInfo* info = nullptr;
  create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
  create->Release();
  SetErrorInfo(0, info);
  info->Release();
}

TEST(ComError, IssueErrorExReadsTheThreadsErrorInformation) {
  SupportingObject object;
  PublishError(u"From the object.");
  try {
    _com_issue_errorex(E_FAIL, static_cast<IDispatch*>(&object), IID_IDispatch);
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), E_FAIL);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(e.Description())), u"From the object.");
  }
  IErrorInfo* left = nullptr;
  EXPECT_EQ(GetErrorInfo(0, &left), S_FALSE);  // handed over to the exception

  PublishError(u"Not for this interface.");
  try {
    // The object answers S_FALSE for this interface, so the error information in the slot is not
    // taken as its own and the exception carries none.
    _com_issue_errorex(E_FAIL, static_cast<IDispatch*>(&object), IID_IErrorInfo);
  } catch (const _com_error& e) {
    EXPECT_EQ(e.ErrorInfo(), nullptr);
  }
  // Reading it also empties the slot, so later tests do not find it.
  EXPECT_EQ(GetErrorInfo(0, &left), S_OK);  // left in the slot
  left->Release();
  // The query for ISupportErrorInfo added a reference, which must have been released again.
  EXPECT_EQ(object.references, 1u);
}

TEST(AtlException, CarriesItsHresult) {
  try {
    AtlThrow(E_OUTOFMEMORY);
  } catch (const CAtlException& e) {
    // The exception converts to its HRESULT without a cast.
    HRESULT hr = e;
    EXPECT_EQ(hr, E_OUTOFMEMORY);
  }
}

}  // namespace
