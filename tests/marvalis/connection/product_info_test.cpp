// The product information: the version text parse, the out-pointer rules, the version read from
// this library's file (once per object, also by two threads at once) and the late-bound face.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "connection/product_info.h"
#include "kx/com/comptr.h"
#include "kx/com/comvariant.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/errorinfo.h"
#include "kx/files.h"
#include "support/build_file.h"

namespace {

// Checks the version numbers from three sides: the parser on given texts, the product information
// object that reads them from the library's file, and the file's raw version text. The parser
// turns "12.53.1234.0" into 12, 5, 3 and 1234, and the object tests expect the same four numbers.
// Results start from values no correct answer has, so an untouched output can be told from a
// written one.
constexpr HRESULT kVersionParseError = static_cast<HRESULT>(0x80044005);
// The parser appends the text it was given to this start, and the test rebuilds the full message
// in the same way.
constexpr char16_t kParseTextStart[] = u"Error while parsing file version.\r\nExpected RR.Mm.bbbb.0, instead got ";

// The second part holds two numbers: "53" gives minor 5 and minorMinor 3, while the single digit
// "5" gives 0 and 5. Three digits or an empty second part are a parse error with a message; fewer
// than three separators give E_FAIL without one.
TEST(ProductVersionParse, TextsGiveTheirNumbersOrFailures) {
  struct Case {
    const char16_t* text;
    HRESULT hr;
    KxProductVersion expected;
  } cases[] = {
      {u"12.53.1234.0", S_OK, {12, 5, 3, 1234}},
      {u"12.5.1234.0", S_OK, {12, 0, 5, 1234}},
      {u"12,53-1234;0", S_OK, {12, 5, 3, 1234}},  // any of the four separators
      {u"9.07.8", E_FAIL, {}},                   // no third separator
      {u"12.5", E_FAIL, {}},
      {u"12", E_FAIL, {}},
      {u"", E_FAIL, {}},
      {u"x.ab.y.0", S_OK, {0, 0, 0, 0}},  // non-numeric parts are 0
      {u"12.530.1234.0", kVersionParseError, {}},
      {u"12..1234.0", kVersionParseError, {}},
  };
  for (const Case& c : cases) {
    // Each char16_t is narrowed to a char, which works because the case texts are plain ASCII.
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    // No case expects -7, so a -7 left after a failure means the parser did not write the number.
    KxProductVersion version{-7, -7, -7, -7};
    std::u16string error;
    EXPECT_EQ(KxParseFileVersion(c.text, version, &error), c.hr);
    if (c.hr == S_OK) {
      EXPECT_EQ(version.major, c.expected.major);
      EXPECT_EQ(version.minor, c.expected.minor);
      EXPECT_EQ(version.minorMinor, c.expected.minorMinor);
      EXPECT_EQ(version.build, c.expected.build);
    } else {
      EXPECT_EQ(version.major, -7) << "a failed parse leaves the numbers alone";
    }
    if (c.hr == kVersionParseError) {
      EXPECT_EQ(error, std::u16string(kParseTextStart) + c.text);
    } else {
      EXPECT_TRUE(error.empty());
    }
  }
}

CComPtr<IProductInfo2> NewProductInfo() {
  CComPtr<IProductInfo2> info;
  EXPECT_EQ(CProductInfo::Create(&info), S_OK);
  return info;
}

TEST(ProductInfo, ANewObjectReadsThisLibrarysVersion) {
  CComPtr<IProductInfo2> info = NewProductInfo();
  ASSERT_TRUE(info);
  LONG n[4] = {-1, -1, -1, -1};
  EXPECT_EQ(info->get_ZnVersionEx(&n[0], &n[1], &n[2], &n[3]), S_OK);
  EXPECT_EQ(std::vector<LONG>(n, n + 4), (std::vector<LONG>{12, 5, 3, 1234}));
  LONG m[3] = {-1, -1, -1};
  EXPECT_EQ(info->get_ZnVersion(&m[0], &m[1], &m[2]), S_OK);
  // The three-number form leaves out minorMinor: 12, 5, 1234 without the 3.
  EXPECT_EQ(std::vector<LONG>(m, m + 3), (std::vector<LONG>{12, 5, 1234}));
  LONG mosker = 0;
  EXPECT_EQ(info->get_MoskerVersion(&mosker), S_OK);
  EXPECT_EQ(mosker, 4);
  EXPECT_EQ(info->get_MoskerVersion(nullptr), E_POINTER);
}

// Each out pointer in turn is set to 0; the first null one answers E_POINTER.
TEST(ProductInfo, ANullOutPointerAnswersEPointerAfterTheEarlierOnesWereCleared) {
  CComPtr<IProductInfo2> info = NewProductInfo();
  // With missing = 2 the first two values become 0, while the third, whose pointer is null, and
  // the fourth keep 77. Pointers after the null one are not touched.
  for (int missing = 0; missing < 4; ++missing) {
    SCOPED_TRACE(missing);
    LONG n[4] = {77, 77, 77, 77};
    LONG* p[4] = {&n[0], &n[1], &n[2], &n[3]};
    p[missing] = nullptr;
    EXPECT_EQ(info->get_ZnVersionEx(p[0], p[1], p[2], p[3]), E_POINTER);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(n[i], i < missing ? 0 : 77) << i;
  }
  // The null in the middle shows the same order for the shorter call: first is cleared and build
  // is left at 77.
  LONG first = 77, build = 77;
  EXPECT_EQ(info->get_ZnVersion(&first, nullptr, &build), E_POINTER);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(build, 77);
}

// The version is read once per object under its lock: two first readers at once both get the
// whole version, never major set while minor and build are still being written.
TEST(ProductInfo, TwoThreadsReadingANewObjectsVersionBothGetIt) {
  // Every round needs a new object, because only the first read of an object can race. Twenty
  // rounds give the two threads more chances to overlap.
  for (int round = 0; round < 20; ++round) {
    CComPtr<IProductInfo2> info = NewProductInfo();
    LONG n[2][4] = {};
    // Each thread writes only its own row and result, so the arrays need no lock; both threads are
    // joined before anything is read.
    HRESULT hr[2] = {E_FAIL, E_FAIL};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t)
      readers.emplace_back([&, t] { hr[t] = info->get_ZnVersionEx(&n[t][0], &n[t][1], &n[t][2], &n[t][3]); });
    for (std::thread& r : readers) r.join();
    for (int t = 0; t < 2; ++t) {
      EXPECT_EQ(hr[t], S_OK);
      EXPECT_EQ(std::vector<LONG>(n[t], n[t] + 4), (std::vector<LONG>{12, 5, 3, 1234})) << "thread " << t;
    }
  }
}

TEST(ProductInfo, LateBoundMembersAnswerByName) {
  CComPtr<IProductInfo2> info = NewProductInfo();
  EXPECT_EQ(KxDispatchCall(info, u"MoskerVersion", DISPATCH_PROPERTYGET, {}).lVal, 4);
  LONG numbers[4] = {};
  // The out values travel as references to the numbers array. The variants own nothing, so they
  // need no clearing afterwards.
  VARIANT refs[4];
  for (int i = 0; i < 4; ++i) {
    VariantInit(&refs[i]);
    refs[i].vt = VT_BYREF | VT_I4;
    refs[i].plVal = &numbers[i];
  }
  // The arguments are given in the method's own order, and the numbers must arrive in that order
  // too.
  KxDispatchCall(info, u"ZnVersionEx", DISPATCH_PROPERTYGET | DISPATCH_METHOD, {refs[0], refs[1], refs[2], refs[3]});
  EXPECT_EQ(std::vector<LONG>(numbers, numbers + 4), (std::vector<LONG>{12, 5, 3, 1234}));

  CComPtr<ISupportErrorInfo> support = info.try_as<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IProductInfo), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IProductInfo2), S_OK);
  // S_FALSE says only that IDispatch is not named as a source of error information; the object
  // still answers late-bound calls.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
}

// The library itself carries the build's version; a file without version information has none.
TEST(ProductInfo, TheLibraryFileCarriesTheBuildsVersion) {
  std::u16string text;
  EXPECT_EQ(KxReadFileVersionText(KxWindowsPath(MARVALIS_LIBRARY_PATH), text), S_OK);
  EXPECT_EQ(text, u"12.53.1234.0");
  // Filled beforehand to show that a failed read leaves the caller's text as it was.
  std::u16string none = u"untouched";
  EXPECT_EQ(KxReadFileVersionText(KxWindowsPath(TEST_SOURCE_FILE), none), E_FAIL);
  EXPECT_EQ(none, u"untouched");
}

}  // namespace
