// The small helper routines: copy-and-paste modes, out parameters, filter arguments, the client
// version and the process helper.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "helper_fakes.h"
#include "helper_test_support.h"
#include "runtime/helpers/client_version.h"
#include "runtime/helpers/copy_paste_mode.h"
#include "runtime/helpers/filter_from_variant.h"
#include "runtime/helpers/out_params.h"
#include "runtime/helpers/process_helper.h"
#include "runtime/records/cfrec.h"

namespace {

using helpers_test::TakeErrorDescription;

// Linked tests and related entities have separate values in the enumeration but share the server's
// numbers: 0 for the NO modes, 1 for USE and 2 for CREATE.
TEST(MapCopyPasteModeTest, EachModeOfTheEnumeration) {
  struct Case {
    LONG mode;
    LONG server;
  } cases[] = {
      {COPY_PASTE_NO_LINKED_TEST_MODE, 0},      {COPY_PASTE_NO_RELATED_ENTITIES_MODE, 0},
      {COPY_PASTE_USE_LINKED_TEST_MODE, 1},     {COPY_PASTE_USE_RELATED_ENTITIES_MODE, 1},
      {COPY_PASTE_CREATE_LINKED_TEST_MODE, 2},  {COPY_PASTE_CREATE_RELATED_ENTITIES_MODE, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    EXPECT_EQ(Global::MapCopyPasteMode(c.mode), c.server);
  }
}

TEST(MapCopyPasteModeTest, AnyOtherValueIsRefused) {
  // 32 is the data-case flag of another enumeration; 3, 6 and 24 are combinations of modes.
  for (LONG mode : {32, 3, 5, 6, 24, -1, 64, 0x7FFFFFFF}) {
    SCOPED_TRACE(mode);
    // The refusal comes back through the same return value as the server's number, so a caller has
    // to tell a failure code from 0, 1 and 2 before using it.
    EXPECT_EQ(Global::MapCopyPasteMode(mode), KX_HR(0x800413F1u));  // code 5105
    EXPECT_EQ(TakeErrorDescription(), u"The parameter value is not in the predefined value set.");
  }
}

TEST(OutParamsTest, ANullOutIsRefused) {
  EXPECT_EQ(Global::CopyLongOut(nullptr, 5), E_POINTER);
  EXPECT_EQ(Global::CopyBoolOut(nullptr, VARIANT_TRUE), E_POINTER);
  EXPECT_EQ(Global::CopyBstrOut(static_cast<BSTR*>(nullptr), CBstr(u"x")), E_POINTER);
}

TEST(OutParamsTest, ValuesAreStored) {
  for (LONG value : {0, -1, 42, static_cast<LONG>(0x80000000u), 0x7FFFFFFF}) {
    // The starting value is none of those in the loop, so an out parameter left unwritten cannot
    // pass.
    LONG out = 12345;
    EXPECT_EQ(Global::CopyLongOut(&out, value), S_OK);
    EXPECT_EQ(out, value);
  }
  for (VARIANT_BOOL value : {VARIANT_TRUE, VARIANT_FALSE, static_cast<VARIANT_BOOL>(1)}) {
    VARIANT_BOOL out = 7;
    EXPECT_EQ(Global::CopyBoolOut(&out, value), S_OK);
    EXPECT_EQ(out, value);  // stored as given
  }
}

TEST(OutParamsTest, TextIsCopiedWhole) {
  // The array has no terminator, so each use of it must give the length 3.
  const char16_t withNul[] = {u'a', u'\0', u'b'};
  struct Case {
    CBstr text;
    std::u16string expected;
    bool null;
  } cases[] = {
      {CBstr(u"Design"), u"Design", false},
      {CBstr(withNul, 3), std::u16string(withNul, 3), false},  // past an embedded NUL
      {CBstr(), u"", true},
  };
  for (const Case& c : cases) {
    BSTR out = reinterpret_cast<BSTR>(0x1);  // overwritten, never freed
    EXPECT_EQ(Global::CopyBstrOut(&out, c.text), S_OK);
    // A null text must come out as a null BSTR. The text comparison below cannot show this,
    // because Text gives an empty string for null.
    EXPECT_EQ(out == nullptr, c.null);
    EXPECT_EQ(kxtest::Text(out), c.expected);
    // The copy belongs to the caller; SysFreeString accepts null, so the last row needs no special
    // case.
    SysFreeString(out);
  }
}

class FilterFromVariantTest : public ::testing::Test {
 protected:
  CComPtr<fakes::Filter> filter = fakes::MakeFake<fakes::Filter>();
  CComPtr<fakes::Entity> entity = fakes::MakeEntity(_variant_t(7));
  // Takes the same path to IDispatch as the fake's interface map, so the pointer can be compared
  // directly with one obtained by a query.
  IDispatch* FilterDispatch() { return static_cast<IKxFilter2*>(filter.get()); }
};

// The last form is nested twice: the outer VARIANT points to byRef, which points to the variable
// direct, which holds the filter.
TEST_F(FilterFromVariantTest, AFilterObjectInEachForm) {
  IDispatch* direct = FilterDispatch();
  // These VARIANTs only borrow the filter. They took no reference, so clearing one would release a
  // reference it does not own.
  VARIANT plain;
  plain.vt = VT_DISPATCH;
  plain.pdispVal = direct;
  VARIANT byRef;
  byRef.vt = VT_DISPATCH | VT_BYREF;
  byRef.ppdispVal = &direct;
  VARIANT inVariant;
  inVariant.vt = VT_VARIANT | VT_BYREF;
  inVariant.pvarVal = &plain;
  VARIANT inVariantByRef;
  inVariantByRef.vt = VT_VARIANT | VT_BYREF;
  inVariantByRef.pvarVal = &byRef;
  for (const VARIANT* value : {&plain, &byRef, &inVariant, &inVariantByRef}) {
    SCOPED_TRACE(value->vt);
    IDispatch* result = nullptr;
    ASSERT_EQ(Global::FilterFromVariant(*value, &result), S_OK);
    EXPECT_EQ(result, direct);
    // Each successful call adds a reference, whichever form the filter came in.
    result->Release();
  }
}

// Covers wrong objects, null at each level of indirection and wrong types. The out parameter
// starts as a bad pointer and must be null after each refusal.
TEST_F(FilterFromVariantTest, AnythingElseIsAnInvalidArgument) {
  IDispatch* entityDispatch = static_cast<IBaseField*>(entity.get());
  IDispatch* null = nullptr;
  std::vector<VARIANT> values(8);
  for (VARIANT& v : values) VariantInit(&v);
  values[0].vt = VT_DISPATCH;  // an entity instead of a filter
  values[0].pdispVal = entityDispatch;
  values[1].vt = VT_DISPATCH;  // a null object
  values[1].pdispVal = nullptr;
  values[2].vt = VT_DISPATCH | VT_BYREF;
  values[2].ppdispVal = &null;
  values[3].vt = VT_DISPATCH | VT_BYREF;  // a null reference
  values[3].ppdispVal = nullptr;
  values[4].vt = VT_VARIANT | VT_BYREF;
  values[4].pvarVal = nullptr;
  // The object is a real filter, but the type tag is VT_UNKNOWN and that alone is enough for a
  // refusal.
  values[5].vt = VT_UNKNOWN;
  values[5].punkVal = static_cast<IKxFilter2*>(filter.get());
  values[6].vt = VT_I4;
  values[6].lVal = 3;
  // values[7] stays VT_EMPTY
  for (const VARIANT& value : values) {
    SCOPED_TRACE(value.vt);
    IDispatch* result = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(Global::FilterFromVariant(value, &result), E_INVALIDARG);
    EXPECT_EQ(result, nullptr);
  }
  // One reference is held by the fixture and one is added here. A reference leaked while the
  // entity was being rejected would make this 3.
  EXPECT_EQ(entity->AddRef(), 2u);  // no reference left behind
  entity->Release();
}

TEST_F(FilterFromVariantTest, ANullResultAndARaisedFailure) {
  VARIANT plain;
  plain.vt = VT_DISPATCH;
  plain.pdispVal = FilterDispatch();
  EXPECT_EQ(Global::FilterFromVariant(plain, nullptr), E_POINTER);
  // From here on a query for an interface other than IUnknown throws. The exception must not leave
  // the function; it has to arrive as a failure code with a null result.
  filter->throwOnQuery = true;
  IDispatch* result = nullptr;
  EXPECT_EQ(Global::FilterFromVariant(plain, &result), KX_HR(0x80041388u));  // code 5000
  EXPECT_EQ(result, nullptr);
  TakeErrorDescription();
}

// The version is the major number, a point, then the other two run together: 12, 5, 3 gives 12.53.
// The text cannot be split back without doubt, since 1, 11, 2 and 1, 1, 12 both give 1.112.
TEST(AddClientVersionTest, TheVersionTextsInTheRecord) {
  struct Case {
    LONG numbers[4];
    const char16_t* version;
    const char16_t* build;
  } cases[] = {
      {{12, 5, 3, 1234}, u"12.53", u"1234"},
      {{1, 10, 2, 0}, u"1.102", u"0"},  // no point between the last two
      {{0, 0, 0, -7}, u"0.00", u"-7"},
  };
  for (const Case& c : cases) {
    auto connection = fakes::MakeFake<fakes::Connection>();
    connection->info = fakes::MakeFake<fakes::ProductInfo>();
    std::copy(std::begin(c.numbers), std::end(c.numbers), connection->info->numbers);
    CFRec record;
    record.AddItem(u"USER", u"alice");
    LONG major = 0, minor = 0, minorMinor = 0, build = 0;
    ASSERT_EQ(Global::AddClientVersion(record, connection, major, minor, minorMinor, build), S_OK);
    EXPECT_EQ(std::u16string(record.GetValue(u"ZEL_VERSION")), c.version);
    EXPECT_EQ(std::u16string(record.GetValue(u"ZEL_BUILD_NUMBER")), c.build);
    // The USER item added beforehand plus the two version items.
    EXPECT_EQ(record.GetNumberOfAttributes(), 3);
    EXPECT_EQ(major, c.numbers[0]);
    EXPECT_EQ(minor, c.numbers[1]);
    EXPECT_EQ(minorMinor, c.numbers[2]);
    EXPECT_EQ(build, c.numbers[3]);
  }
}

// The record must stay empty on failure, so nothing may be added until all the numbers have been
// read. In the third row the connection itself succeeds with a null object, and infoResult plays
// no part.
TEST(AddClientVersionTest, AFailureAddsNothing) {
  struct Case {
    HRESULT connectionResult;
    bool hasInfo;
    HRESULT infoResult;
    HRESULT expected;
  } cases[] = {
      {E_FAIL, true, S_OK, E_FAIL},
      {S_OK, true, E_ACCESSDENIED, E_ACCESSDENIED},
      {S_OK, false, S_OK, E_POINTER},  // no product information at all
  };
  for (const Case& c : cases) {
    auto connection = fakes::MakeFake<fakes::Connection>();
    connection->result = c.connectionResult;
    if (c.hasInfo) {
      connection->info = fakes::MakeFake<fakes::ProductInfo>();
      connection->info->result = c.infoResult;
    }
    CFRec record;
    LONG major = 0, minor = 0, minorMinor = 0, build = 0;
    EXPECT_EQ(Global::AddClientVersion(record, connection, major, minor, minorMinor, build), c.expected);
    EXPECT_EQ(record.GetNumberOfAttributes(), 0);
  }
  CFRec record;
  LONG n = 0;
  // One variable serves for all four outputs, as only the code matters here.
  EXPECT_EQ(Global::AddClientVersion(record, nullptr, n, n, n, n), E_POINTER);
}

// Reference counts of a fake object, read without changing them.
ULONG Refs(IUnknown* object) {
  // Release returns the count after undoing this AddRef, which is the count before the call. The
  // number is exact only while no other thread touches the object.
  object->AddRef();
  return object->Release();
}

TEST(ProcessHelperTest, OneCountedPointerForTheProcess) {
  auto first = fakes::MakeFake<fakes::Plain>();
  auto second = fakes::MakeFake<fakes::Plain>();
  IUnknown* a = static_cast<IProjectProperties*>(first.get());
  IUnknown* b = static_cast<IProjectProperties*>(second.get());

  Global::SetProcessHelper(a);
  // One reference is held by the local pointer and one by the process helper.
  EXPECT_EQ(Refs(a), 2u);
  IUnknown* got = Global::GetProcessHelper();
  EXPECT_EQ(got, a);
  EXPECT_EQ(Refs(a), 3u);  // handed out with a reference
  got->Release();

  Global::SetProcessHelper(a);  // the same pointer again changes nothing
  EXPECT_EQ(Refs(a), 2u);
  // Replacing the pointer drops the reference to the old object and takes one to the new.
  Global::SetProcessHelper(b);
  EXPECT_EQ(Refs(a), 1u);
  EXPECT_EQ(Refs(b), 2u);

  // Null empties the slot; without this the helper would keep the fake alive after the test.
  Global::SetProcessHelper(nullptr);
  EXPECT_EQ(Refs(b), 1u);
  EXPECT_EQ(Global::GetProcessHelper(), nullptr);
}

// The slot is swapped and read at the same time by four threads. The local pointers keep both
// objects alive throughout, so an unbalanced count shows up in the final checks.
TEST(ProcessHelperTest, SetAndGetFromSeveralThreads) {
  auto first = fakes::MakeFake<fakes::Plain>();
  auto second = fakes::MakeFake<fakes::Plain>();
  IUnknown* objects[] = {static_cast<IProjectProperties*>(first.get()), static_cast<IProjectProperties*>(second.get())};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while earlier threads are already
    // running.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Threads with even and odd t start on different objects and alternate: with i at 0,
        // threads 0 and 2 set the first object and threads 1 and 3 the second.
        Global::SetProcessHelper(objects[(t + i) % 2]);
        IUnknown* got = Global::GetProcessHelper();
        if (got) got->Release();
      }
    });
  }
  // The threads use locals by reference, and the counts below are settled only once all of them
  // have finished.
  for (auto& thread : threads) thread.join();
  Global::SetProcessHelper(nullptr);
  EXPECT_EQ(Refs(objects[0]), 1u);
  EXPECT_EQ(Refs(objects[1]), 1u);
}

}  // namespace
