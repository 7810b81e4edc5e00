// The filter objects' COM face: interfaces, error information, late binding, log records, the
// filter-argument check, and the date members (also as the connection's date converter).
#include "filter_engine_fixture.h"
#include "kx/com/activation.h"
#include "kx/dispatch/dispatch_call.h"
#include "runtime/helpers/filter_from_variant.h"
#include "support/marvalis/log_capture.h"

namespace filter_test {
namespace {

// The filter members' log records (the project data writes its own too).
std::vector<std::u16string> FilterMethods(kxtest::LogCapture& log) {
  // Keeps the names that start with an underscore: rfind with position 0 can match at the start
  // alone. The tests below count on a second call returning just the records written since the
  // first, so each call also resets the list for the next check.
  std::vector<std::u16string> methods;
  for (const std::u16string& method : log.Methods())
    if (method.rfind(u"_", 0) == 0) methods.push_back(method);
  return methods;
}

// A late-bound call; a failure is a test failure with its description.
_variant_t Call(IDispatch* object, const char16_t* name, WORD flags, std::initializer_list<_variant_t> args = {}) {
  // ADD_FAILURE does not stop the test, so after a failed call the caller goes on with an empty
  // variant (VT_EMPTY) and its own checks on the type or value may fail as well.
  try {
    return KxDispatchCall(object, name, flags, args);
  } catch (const _com_error& error) {
    ADD_FAILURE() << KxToUtf8(name) << ": 0x" << std::hex << static_cast<unsigned>(error.Error()) << " "
                  << KxToUtf8(kxtest::Text(error.Description()));
    return _variant_t();
  }
}

template <class I>
bool Answers(IUnknown* object) {
  // Both S_OK and a non-null pointer are required. Holding the result as IUnknown works for
  // whichever interface was asked for, since every COM interface starts with the IUnknown methods,
  // and the reference is released on return.
  CComPtr<IUnknown> found;
  return object->QueryInterface(KxIidOf<I>(), reinterpret_cast<void**>(&found)) == S_OK && found;
}

TEST_F(FilterEngineTest, BothClassesAnswerTheirInterfacesAndErrorInformation) {
  // Both kinds of filter go through the same checks; the flag also serves as the expected answer
  // wherever the two differ, which is on IHierarchyFilter.
  for (bool hierarchy : {false, true}) {
    SCOPED_TRACE(hierarchy ? "hierarchy filter" : "filter");
    CComPtr<IKxFilter2> filter = NewFilter(hierarchy);
    ASSERT_TRUE(filter);
    EXPECT_TRUE(Answers<IKxFilter2>(filter));
    EXPECT_TRUE(Answers<IKxFilter>(filter));
    EXPECT_TRUE(Answers<ISupportEntityTypes>(filter));
    EXPECT_TRUE(Answers<IDispatch>(filter));
    EXPECT_TRUE(Answers<ISupportErrorInfo>(filter));
    EXPECT_TRUE(Answers<_IKxFilterInternal>(filter));
    EXPECT_TRUE(Answers<_IKxFilterInternal2>(filter));
    EXPECT_TRUE(Answers<_IDateConverter>(filter));
    EXPECT_TRUE(Answers<_IDateConverter2>(filter));
    EXPECT_TRUE(Answers<ISupportFetchLimit>(filter));
    EXPECT_TRUE(Answers<_ISupportDataLimit>(filter));
    EXPECT_TRUE(Answers<_ISupportForceRefresh>(filter));
    EXPECT_EQ(Answers<IHierarchyFilter>(filter), hierarchy);
    EXPECT_FALSE(Answers<IBaseFactory>(filter));

    CComPtr<ISupportErrorInfo> info;
    ASSERT_EQ(filter->QueryInterface(KxIidOf<ISupportErrorInfo>(), reinterpret_cast<void**>(&info)), S_OK);
    // Error information is claimed for these interfaces on both kinds. The checks after the loop
    // cover the exceptions: IHierarchyFilter is claimed by the hierarchy filter alone, and
    // _IKxFilterInternal by neither, although QueryInterface answers it.
    for (const IID& iid : {KxIidOf<IKxFilter>(), KxIidOf<IKxFilter2>(), KxIidOf<ISupportFetchLimit>(),
                           KxIidOf<ISupportEntityTypes>(), KxIidOf<_IDateConverter>(), KxIidOf<_IDateConverter2>(),
                           KxIidOf<_ISupportForceRefresh>(), KxIidOf<_ISupportDataLimit>()})
      EXPECT_EQ(info->InterfaceSupportsErrorInfo(iid), S_OK);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(KxIidOf<IHierarchyFilter>()), hierarchy ? S_OK : S_FALSE);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(KxIidOf<_IKxFilterInternal>()), S_FALSE);

    // Accepted as a filter argument.
    _variant_t value(static_cast<IDispatch*>(filter.p));
    CComPtr<IDispatch> accepted;
    EXPECT_EQ(Global::FilterFromVariant(value, &accepted), S_OK);
    // IsEqualObject compares the IUnknown identity of both pointers, so this shows that the very
    // same object came back and not a copy or wrapper.
    EXPECT_TRUE(CComPtr<IUnknown>(accepted).IsEqualObject(filter));
  }
  // Clients cannot create either class directly. The flags are checked at compile time, and the
  // activation call below confirms for KxFilter that creation fails and leaves the output pointer
  // null.
  static_assert(!KxClass_KxFilter::kCreatable && !KxClass_HierarchyFilter::kCreatable);
  CComPtr<IUnknown> created;
  EXPECT_TRUE(FAILED(CoCreateInstance(CLSID_KxFilter, nullptr, CLSCTX_ALL, KxIidOf<IUnknown>(),
                                      reinterpret_cast<void**>(&created))));
  EXPECT_EQ(created, nullptr);
}

TEST_F(FilterEngineTest, LateBindingReachesTheFilterEntityTypesAndFetchLimit) {
  // The hierarchy kind is needed because KeepHierarchical is called at the end of this test.
  CComPtr<IKxFilter2> filter = NewFilter(true);
  // The object's own IDispatch serves the three interfaces together.
  CComPtr<IDispatch> dispatch;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
  IDispatch* object = dispatch;
  // The lower-case spelling checks that names are looked up without regard to case. GetIDsOfNames
  // takes non-const strings, hence the const_cast.
  LPOLESTR name = const_cast<LPOLESTR>(u"filter");
  DISPID id = -1;
  EXPECT_EQ(object->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
  // DISPID 0 is DISPID_VALUE, which makes Filter the default member for script clients.
  EXPECT_EQ(id, 0);

  // In a property put the last argument is the new value and those before it are the index, so
  // this sets the condition of BG_STATUS to "Open".
  Call(object, u"Filter", DISPATCH_PROPERTYPUT, {_variant_t(u"BG_STATUS"), _variant_t(u"Open")});
  EXPECT_EQ(KxToUtf8(kxtest::Text(_bstr_t(Call(object, u"Filter", DISPATCH_PROPERTYGET,
                                                          {_variant_t(u"BG_STATUS")})))),
            "Open");
  _variant_t list = Call(object, u"NewList", DISPATCH_METHOD);
  EXPECT_EQ(list.vt, VT_DISPATCH);
  // One text recorded by the factory shows that NewList reached it exactly once.
  EXPECT_EQ(factory_->texts.size(), 1u);
  Call(object, u"XFilter", DISPATCH_PROPERTYPUT, {_variant_t(u"BUG"), _variant_t(u"[Filter]T")});
  EXPECT_EQ(KxToUtf8(kxtest::Text(_bstr_t(Call(object, u"XFilter", DISPATCH_PROPERTYGET,
                                                          {_variant_t(u"BUG")})))),
            "[Filter]T");
  _variant_t clear = Call(object, u"IsClear", DISPATCH_METHOD);
  EXPECT_EQ(clear.vt, VT_BOOL);
  // The filter is not clear at this point, since a condition and a cross filter were set above.
  EXPECT_EQ(clear.boolVal, VARIANT_FALSE);
  Call(object, u"FetchLimit", DISPATCH_PROPERTYPUT, {_variant_t(static_cast<LONG>(25))});
  _variant_t limit = Call(object, u"FetchLimit", DISPATCH_PROPERTYGET);
  EXPECT_EQ(limit.vt, VT_I4);
  EXPECT_EQ(limit.lVal, 25);
  // KxDispatchCall is used directly because Call() would catch the expected exception and report
  // it as a test failure.
  EXPECT_THROW(KxDispatchCall(object, u"IsFieldRelevantToType", DISPATCH_METHOD,
                              {_variant_t(u"BG_STATUS"), _variant_t(u"1")}),
               _com_error)
      << "a factory without entity types";

  // A VARIANT_BOOL of 1 (a number would be coerced to VARIANT_TRUE first).
  _variant_t one;
  one.vt = VT_BOOL;
  one.boolVal = 1;
  Call(object, u"KeepHierarchical", DISPATCH_PROPERTYPUT, {one});
  _variant_t keep = Call(object, u"KeepHierarchical", DISPATCH_PROPERTYGET);
  EXPECT_EQ(keep.boolVal, VARIANT_FALSE) << "1 is not VARIANT_TRUE";
  Call(object, u"KeepHierarchical", DISPATCH_PROPERTYPUT, {_variant_t(true)});
  keep = Call(object, u"KeepHierarchical", DISPATCH_PROPERTYGET);
  EXPECT_EQ(keep.boolVal, VARIANT_TRUE);
}

TEST_F(FilterEngineTest, EveryMemberButKeepHierarchicalWritesItsLogRecord) {
  CComPtr<IKxFilter2> plain = NewFilter(true);
  CComPtr<IHierarchyFilter> filter;
  ASSERT_EQ(plain->QueryInterface(KxIidOf<IHierarchyFilter>(), reinterpret_cast<void**>(&filter)), S_OK);
  CComPtr<_IKxFilterInternal2> internal;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<_IKxFilterInternal2>(), reinterpret_cast<void**>(&internal)), S_OK);
  // Capture starts after the filter and its interfaces have been obtained, so the first check sees
  // just the calls made below.
  kxtest::LogCapture log;
  ASSERT_EQ(internal->_put_Filter(CComBSTR(u"BG_STATUS"), CComBSTR(u"Open")), S_OK);
  EXPECT_EQ(FilterMethods(log), (std::vector<std::u16string>{u"_put_Filter"}));
  ASSERT_EQ(filter->put_KeepHierarchical(VARIANT_TRUE), S_OK);
  VARIANT_BOOL keep = VARIANT_FALSE;
  ASSERT_EQ(filter->get_KeepHierarchical(&keep), S_OK);
  // Empty for two reasons: the KeepHierarchical put and get write no record with an underscore,
  // and the _put_Filter record was already taken by the previous check.
  EXPECT_TRUE(FilterMethods(log).empty());
  CComBSTR text;
  // S_FALSE is the answer for a table that has no cross filter yet; it is a success code, so the
  // exact value is compared.
  ASSERT_EQ(filter->get_XFilter(CComBSTR(u"BUG"), &text), S_FALSE);
  ASSERT_EQ(filter->put_XFilter(CComBSTR(u"BUG"), CComBSTR(u"[Filter]T")), S_OK);
  ASSERT_EQ(filter->get__Text(&text), S_OK);
  BSTR converted = nullptr;
  CComPtr<_IDateConverter2> dates;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<_IDateConverter2>(), reinterpret_cast<void**>(&dates)), S_OK);
  EXPECT_EQ(dates->ConvertVisualToLogicalDateType(5, VARIANT_FALSE, CComBSTR(u"3/5/2024"), &converted), S_OK);
  // The converted string belongs to the caller and is a raw BSTR, so it has to be freed by hand.
  SysFreeString(converted);
  // The logged name is not always the member's own: the XFilter accessors appear as _GetXFilter
  // and _SetXFilter, get__Text as _get_Text, and ConvertVisualToLogicalDateType without its "Type"
  // ending.
  EXPECT_EQ(FilterMethods(log), (std::vector<std::u16string>{u"_GetXFilter", u"_SetXFilter", u"_get_Text",
                                                         u"_ConvertVisualToLogicalDate"}));
}

// The members the skeleton forwards to the engine log under "_<member>", with the filter interface's
// members, the entity-type questions and the limits alike.
TEST_F(FilterEngineTest, ForwardedMembersWriteTheirOwnLogNames) {
  CComPtr<IKxFilter2> filter = NewFilter();
  ASSERT_TRUE(filter);
  CComPtr<ISupportFetchLimit> limits;
  ASSERT_EQ(filter->QueryInterface(KxIidOf<ISupportFetchLimit>(), reinterpret_cast<void**>(&limits)), S_OK);
  kxtest::LogCapture log;
  CComBSTR condition;
  // The result is not checked because no condition was set and this test is about the record the
  // call leaves.
  filter->get_Filter(CComBSTR(u"BG_STATUS"), &condition);
  VARIANT_BOOL clear = VARIANT_FALSE;
  EXPECT_EQ(filter->IsClear(&clear), S_OK);
  LONG limit = 0;
  EXPECT_EQ(limits->get_FetchLimit(&limit), S_OK);
  EXPECT_EQ(FilterMethods(log), (std::vector<std::u16string>{u"_get_Filter", u"_IsClear", u"_get_FetchLimit"}));
}

// Adds a date converter taken from an ordinary filter. The local filter pointer ends with SetUp,
// so the reference in dates_ is what keeps the object alive, and TearDown drops it before the base
// fixture ends.
class FilterDatesTest : public FilterEngineTest {
 protected:
  void SetUp() override {
    FilterEngineTest::SetUp();
    if (HasFatalFailure()) return;
    CComPtr<IKxFilter2> filter = NewFilter();
    ASSERT_TRUE(filter);
    ASSERT_EQ(filter->QueryInterface(KxIidOf<_IDateConverter2>(), reinterpret_cast<void**>(&dates_)), S_OK);
  }
  void TearDown() override {
    dates_ = nullptr;
    FilterEngineTest::TearDown();
  }
  // The converted text, or "<error>" with the HRESULT in hr.
  std::u16string Converted(HRESULT& hr, const std::function<HRESULT(BSTR*)>& call) {
    // Runs the call, stores its HRESULT in hr and returns the text. An output left null reads as
    // "<null>", which lets a test tell it from an empty string. The BSTR is copied before it is
    // freed.
    BSTR out = nullptr;
    hr = call(&out);
    std::u16string text = out ? std::u16string(out) : u"<null>";
    SysFreeString(out);
    if (FAILED(hr)) kxtest::TakeErrorDescription();
    return text;
  }
  CComPtr<_IDateConverter2> dates_;
};

TEST_F(FilterDatesTest, DateMembers) {
  HRESULT hr = S_OK;
  // Date type 7 is refused with E_INVALIDARG and no output, while the same text with type 5 is
  // converted below. The value of hr is checked in a separate statement, after the conversion has
  // set it.
  EXPECT_EQ(Converted(hr, [&](BSTR* out) {
              return dates_->ConvertVisualToLogicalDateType(7, VARIANT_FALSE, CComBSTR(u"3/5/2024"), out);
            }),
            u"<null>");
  EXPECT_EQ(hr, E_INVALIDARG);
  EXPECT_EQ(Converted(hr, [&](BSTR* out) {
              return dates_->ConvertVisualToLogicalDateType(5, VARIANT_FALSE, CComBSTR(u"3/5/2024"), out);
            }),
            u"2024-03-05");
  EXPECT_EQ(hr, S_OK);
  // The flag decides about "= [ThisWeek]": with VARIANT_FALSE it is an invalid value, with
  // VARIANT_TRUE the text passes through unchanged.
  Converted(hr, [&](BSTR* out) {
    return dates_->ConvertVisualToLogicalDateType(5, VARIANT_FALSE, CComBSTR(u"= [ThisWeek]"), out);
  });
  EXPECT_EQ(hr, kInvalidValue);
  EXPECT_EQ(Converted(hr, [&](BSTR* out) {
              return dates_->ConvertVisualToLogicalDateType(5, VARIANT_TRUE, CComBSTR(u"= [ThisWeek]"), out);
            }),
            u"= [ThisWeek]");
  EXPECT_EQ(hr, S_OK);
  // A null output pointer gives E_INVALIDARG in this direction but E_POINTER in the opposite one
  // on the next check; callers may see either, so both are pinned.
  EXPECT_EQ(dates_->ConvertVisualToLogicalDateType(5, VARIANT_FALSE, CComBSTR(u"x"), nullptr), E_INVALIDARG);
  BSTR out = nullptr;
  EXPECT_EQ(dates_->ConvertLogicalToVisualDateType(5, VARIANT_FALSE, CComBSTR(u"2024-03-05"), nullptr), E_POINTER);
  EXPECT_EQ(dates_->ConvertLogicalToVisualDateType(5, VARIANT_FALSE, nullptr, &out), E_INVALIDARG);
  // The error here is the filter's own kInvalidValue, unlike the E_INVALIDARG that type 7 gets in
  // the other direction.
  EXPECT_EQ(Converted(hr, [&](BSTR* o) {
              return dates_->ConvertLogicalToVisualDateType(25, VARIANT_FALSE, CComBSTR(u"x"), o);
            }),
            u"<null>");
  EXPECT_EQ(hr, kInvalidValue);

  // Conversion by field name writes the month and day without leading zeros: "3/5/2024" becomes
  // "2024-3-5", where conversion by type 5 above gave "2024-03-05".
  EXPECT_EQ(Converted(hr, [&](BSTR* o) {
              return dates_->ConvertVisualToLogicalDate(CComBSTR(u"BG_DETECTION_DATE"), CComBSTR(u"3/5/2024"), o);
            }),
            u"2024-3-5");
  EXPECT_EQ(hr, S_OK);
  // A missing field name and a missing value are both refused with E_INVALIDARG, each tried in one
  // direction.
  EXPECT_EQ(dates_->ConvertVisualToLogicalDate(nullptr, CComBSTR(u"3/5/2024"), &out), E_INVALIDARG);
  EXPECT_EQ(dates_->ConvertLogicalToVisualDate(CComBSTR(u"BG_DETECTION_DATE"), nullptr, &out), E_INVALIDARG);
  // The reverse of the conversion above: the unpadded logical form returns to the original
  // "3/5/2024".
  EXPECT_EQ(Converted(hr, [&](BSTR* o) {
              return dates_->ConvertLogicalToVisualDate(CComBSTR(u"BG_DETECTION_DATE"), CComBSTR(u"2024-3-5"), o);
            }),
            u"3/5/2024");
  EXPECT_EQ(hr, S_OK);
}

TEST_F(FilterDatesTest, TheConnectionsConverterIsAFilterOfItsProject) {
  CComPtr<_IDateConverter2> converter;
  // The converter is made from the server link, with null as the first argument, and gives the
  // same result by field name as a filter from the fixture does.
  ASSERT_EQ(Global::MakeDateConverter(nullptr, ServerLink(), &converter), S_OK);
  HRESULT hr = S_OK;
  EXPECT_EQ(Converted(hr, [&](BSTR* o) {
              return converter->ConvertVisualToLogicalDate(CComBSTR(u"BG_DETECTION_DATE"), CComBSTR(u"3/5/2024"), o);
            }),
            u"2024-3-5");
  EXPECT_EQ(hr, S_OK);
  CComPtr<IKxFilter2> filter;
  // Answering IKxFilter2 shows that the converter is itself a filter object. Its data type is
  // empty, so the field name was resolved without the filter being tied to a table.
  ASSERT_EQ(converter->QueryInterface(KxIidOf<IKxFilter2>(), reinterpret_cast<void**>(&filter)), S_OK);
  CComBSTR table;
  EXPECT_EQ(filter->get_DataType(&table), S_OK);
  EXPECT_EQ(kxtest::Text(table), u"");
  EXPECT_EQ(Global::MakeDateConverter(nullptr, ServerLink(), nullptr), E_POINTER);
}

}  // namespace
}  // namespace filter_test
