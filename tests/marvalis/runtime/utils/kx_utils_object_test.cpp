// The utilities object: Encrypt's scrambled text and its failures, the time stamp on the test
// clock, the log records of both members, late binding by name and the class's registration.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "kx/bstr.h"
#include "kx/clock.h"
#include "kx/codepage.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/errorinfo.h"
#include "kx/format.h"
#include "runtime/log/log_mq.h"
#include "runtime/log/log_record.h"
#include "runtime/protect/byte_scrambler.h"
#include "runtime/records/cfrec.h"
#include "runtime/utils/kx_utils_object.h"
#include "support/com_text.h"

namespace {

// Tests the utilities object directly, through its interface and by late binding, with the test
// clock fixing the moment that seeds Encrypt and fills the time stamp. Scrambled texts are checked
// by turning them back into bytes, and failures by their HRESULT, error information and log
// record. The clock, the log queue pointer and the thread's error information are shared state, so
// tests set what they depend on first. This helper joins the two halves of a FILETIME into one
// number, so times can be subtracted.
uint64_t FileTimeValue(const SYSTEMTIME& time) {
  FILETIME value{};
  EXPECT_TRUE(SystemTimeToFileTime(&time, &value));
  return (static_cast<uint64_t>(value.dwHighDateTime) << 32) | value.dwLowDateTime;
}

SYSTEMTIME SystemTimeOf(uint64_t value) {
  // The first cast keeps the low 32 bits and the shift supplies the high ones, undoing
  // FileTimeValue.
  const FILETIME time{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
  SYSTEMTIME out{};
  EXPECT_TRUE(FileTimeToSystemTime(&time, &out));
  return out;
}

// Puts the test clock at `seconds` after 1970-01-01 00:00:00 UTC.
void ClockAtUnixSeconds(uint64_t seconds) {
  KxInstallTestClock();
  // File times count units of 100 nanoseconds from 1601. The constant is the distance to 1970, and
  // each second adds ten million units.
  const SYSTEMTIME utc = SystemTimeOf(116444736000000000ull + seconds * 10000000ull);
  ASSERT_TRUE(KxSetTestClockSystemTime(&utc));
}

// Puts the test clock where the host's local time reads `wanted`, whatever its time zone.
void ClockAtLocal(const SYSTEMTIME& wanted) {
  KxInstallTestClock();
  // Uses the wanted time as if it were UTC, just to measure the host's offset. At two hours ahead,
  // 12:00 reads as 14:00 local, so the offset is +2 hours and the clock is finally set to 10:00
  // UTC.
  ASSERT_TRUE(KxSetTestClockSystemTime(&wanted));
  SYSTEMTIME local{};
  GetLocalTime(&local);
  const int64_t offset = static_cast<int64_t>(FileTimeValue(local) - FileTimeValue(wanted));
  const SYSTEMTIME utc = SystemTimeOf(static_cast<uint64_t>(static_cast<int64_t>(FileTimeValue(wanted)) - offset));
  ASSERT_TRUE(KxSetTestClockSystemTime(&utc));
  GetLocalTime(&local);
  // The offset was measured at a slightly different instant, so a daylight saving change between
  // the two would show up here.
  ASSERT_EQ(FileTimeValue(local), FileTimeValue(wanted));
}

// The bytes behind a scrambled text, by running the generator again from its seed.
std::string ReadBack(const std::u16string& text) {
  const std::string narrow = KxToUtf8(text);
  // The first eight digits are the seed; a shorter text or one without digits would make the
  // parser throw.
  unsigned state = static_cast<unsigned>(std::stoul(narrow.substr(0, 8), nullptr, 16));
  std::string bytes;
  for (size_t i = 8; i + 1 < narrow.size(); i += 2) {
    const auto byte = static_cast<unsigned char>(std::stoi(narrow.substr(i, 2), nullptr, 16));
    // The same step that scrambles a byte also restores it. The state carries on from byte to
    // byte, so the bytes must be read in order from the first.
    bytes += static_cast<char>(Global::ScrambleByte(byte, state));
  }
  return bytes;
}

class KxUtilsObject : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CKxUtils::CreateInstance(&utils_), S_OK); }
  void TearDown() override {
    // The pointer is still null when creation failed in SetUp.
    if (utils_) utils_->Release();
  }

  std::u16string Encrypt(const char16_t* text, size_t length, HRESULT expected = S_OK) {
    // Null and empty stay distinct on the way in, because Encrypt answers them differently. The
    // explicit length lets a text carry embedded NULs.
    BSTR value = text ? SysAllocStringLen(text, static_cast<UINT>(length)) : nullptr;
    BSTR result = nullptr;
    EXPECT_EQ(utils_->Encrypt(value, &result), expected);
    SysFreeString(value);
    // The text is copied before the BSTR is freed; a null result becomes the marker "<null>".
    const std::u16string out = kxtest::MarkedText(result);
    SysFreeString(result);
    return out;
  }
  std::u16string TimeStamp(HRESULT expected = S_OK) {
    BSTR result = nullptr;
    EXPECT_EQ(utils_->get_CurrentTimeStamp(&result), expected);
    const std::u16string out = kxtest::MarkedText(result);
    SysFreeString(result);
    return out;
  }

  IKxUtils* utils_ = nullptr;
};

TEST_F(KxUtilsObject, EncryptScramblesTheAnsiFormBehindTheSeedOfTheCurrentSecond) {
  ClockAtUnixSeconds(0x65EDA26D);  // 2024-03-10 12:07:09 UTC
  struct Case {
    std::u16string text;
    bool null;
    std::string bytes;       // what reads back
    std::u16string ending;   // "e" for a given but empty input
  };
  // For "abc" the result has 8 + 2*3 = 14 characters, and the two accented characters take five
  // UTF-8 bytes, which gives 18. A null input gives the bare seed of 8, while an empty one gives 9
  // with its "e".
  const Case cases[] = {
      {u"abc", false, "abc", u""},
      {u"", false, "", u"e"},
      {u"", true, "", u""},                                 // a null text is no input at all
      {std::u16string(u"a\0b", 3), false, "a", u""},        // up to the first NUL
      {std::u16string(u"\0b", 2), false, "", u"e"},         // given, but empty up to its NUL
      {u"\u00e9\u20ac", false, "\xc3\xa9\xe2\x82\xac", u""},  // the ANSI code page is UTF-8
  };
  for (const Case& c : cases) {
    const std::u16string text = Encrypt(c.null ? nullptr : c.text.data(), c.text.size());
    EXPECT_EQ(text.substr(0, 8), u"65eda26d");
    EXPECT_EQ(text.size(), 8 + 2 * c.bytes.size() + c.ending.size());
    // The ending is cut off first because it is a marker and not part of the scrambled bytes.
    EXPECT_EQ(ReadBack(text.substr(0, text.size() - c.ending.size())), c.bytes);
    EXPECT_EQ(text.substr(text.size() - c.ending.size()), c.ending);
  }
}

TEST_F(KxUtilsObject, EncryptTextsDifferFromOneSecondToTheNext) {
  ClockAtUnixSeconds(1000000000);
  const std::u16string first = Encrypt(u"same", 4);
  // The clock advances in milliseconds, so this is one full second, the smallest step that changes
  // the seed.
  KxAdvanceTestClock(1000);
  const std::u16string second = Encrypt(u"same", 4);
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadBack(first), "same");
  EXPECT_EQ(ReadBack(second), "same");
}

// Takes the place of a scrambler that returns no buffer; the next one returns a buffer holding
// only the terminator.
std::unique_ptr<char[]> NoText(const char*, int) { return nullptr; }
std::unique_ptr<char[]> EmptyText(const char*, int) { return std::unique_ptr<char[]>(new char[1]{0}); }

TEST(ScrambleTextToBstr, NoOrEmptyScrambledTextIsEFail) {
  BSTR text = SysAllocString(u"abc");
  for (Global::ByteScramblerFunction scrambler : {&NoText, &EmptyText}) {
    // Starts as a non-null value that is never dereferenced, so the null check below proves that
    // the failure cleared it.
    BSTR result = reinterpret_cast<BSTR>(1);
    EXPECT_EQ(Global::ScrambleTextToBstr(text, &result, scrambler), E_FAIL);
    EXPECT_EQ(result, nullptr);
  }
  BSTR result = nullptr;
  EXPECT_EQ(Global::ScrambleTextToBstr(text, &result, &Global::ScrambleBytes), S_OK);
  EXPECT_EQ(ReadBack(kxtest::MarkedText(result)), "abc");
  SysFreeString(result);
  // A null out-parameter is refused even with a working scrambler.
  EXPECT_EQ(Global::ScrambleTextToBstr(text, nullptr, &Global::ScrambleBytes), E_POINTER);
  SysFreeString(text);
}

TEST_F(KxUtilsObject, NullOutParametersAreRefused) {
  BSTR text = SysAllocString(u"abc");
  EXPECT_EQ(utils_->Encrypt(text, nullptr), E_POINTER);
  SysFreeString(text);
  EXPECT_EQ(utils_->get_CurrentTimeStamp(nullptr), E_POINTER);
}

TEST_F(KxUtilsObject, TimeStampIsTheRunTimesTextWithoutItsLineBreak) {
  struct Case {
    SYSTEMTIME local;
    const char16_t* text;
  };
  // The weekday field is 0 in each row, yet the texts name the right day, so it is worked out from
  // the date. The 999 milliseconds of the second row are dropped and not rounded up.
  const Case cases[] = {
      {{1980, 1, 0, 2, 2, 3, 55, 0}, u"Wed Jan 02 02:03:55 1980"},
      {{2024, 2, 0, 29, 23, 59, 59, 999}, u"Thu Feb 29 23:59:59 2024"},
      {{2031, 11, 0, 9, 0, 0, 0, 0}, u"Sun Nov 09 00:00:00 2031"},
  };
  for (const Case& c : cases) {
    ClockAtLocal(c.local);
    const std::u16string stamp = TimeStamp();
    EXPECT_EQ(stamp, c.text);
    // All fields have a fixed width, with days padded to two digits, so the length is 24 for any
    // date that can be written.
    EXPECT_EQ(stamp.size(), 24u);
    EXPECT_EQ(stamp.find(u'\n'), std::u16string::npos);
  }
}

TEST_F(KxUtilsObject, TimeStampFollowsTheClock) {
  ClockAtLocal({1980, 1, 0, 2, 2, 3, 55, 0});
  KxAdvanceTestClock(5000);
  // 55 seconds plus 5 carries over into the next minute.
  EXPECT_EQ(TimeStamp(), u"Wed Jan 02 02:04:00 1980");
}

TEST_F(KxUtilsObject, TimeBeyondTheYear9999HasNoStampAndSaysSo) {
  // A SYSTEMTIME can hold the year 10000, but the text has only four places for it.
  ClockAtLocal({10000, 6, 0, 1, 12, 0, 0, 0});
  // Clears what an earlier call may have left on this thread, so the object found below belongs to
  // this failure.
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(TimeStamp(E_FAIL), u"<null>");
  IErrorInfo* info = nullptr;
  // Takes the error object off the thread and hands over a reference, which is released at the
  // end.
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  ASSERT_NE(info, nullptr);
  BSTR description = nullptr;
  BSTR source = nullptr;
  EXPECT_EQ(info->GetDescription(&description), S_OK);
  EXPECT_EQ(info->GetSource(&source), S_OK);
  EXPECT_EQ(kxtest::MarkedText(description), u"The current time cannot be written as text.");
  EXPECT_EQ(kxtest::MarkedText(source), u"Brisquet.KxUtils.1");
  SysFreeString(description);
  SysFreeString(source);
  info->Release();
}

struct LoggedRecord {
  std::u16string method;
  std::u16string object;
};

std::vector<LoggedRecord> Drain(CLogMQ& queue) {
  CBstr texts;
  queue.TakeBatch(queue.Capacity(), texts);
  CFRec reader(texts);
  std::vector<LoggedRecord> records;
  while (reader.ReadRecord() == 1) {
    LoggedRecord record;
    // Goes through the attributes by position, so a record without one of the two names leaves
    // that field empty.
    for (int i = 0; i < reader.GetNumberOfAttributes(); ++i) {
      const std::u16string name = reader.GetAttributeName(i);
      if (name == u"METHOD") record.method = reader.GetValuePos(i);
      if (name == u"Object") record.object = reader.GetValuePos(i);
    }
    records.push_back(record);
  }
  return records;
}

TEST_F(KxUtilsObject, BothMembersOpenALogRecordWithTheObjectsAddress) {
  CLogMQ queue(CLogMQ::kEverything);
  // The queue is local to the test, so the old pointer has to be back in place before the queue is
  // destroyed.
  CLogMQ* previous = g_pLogMQ;
  g_pLogMQ = &queue;
  Encrypt(u"abc", 3);
  TimeStamp();
  g_pLogMQ = previous;
  const auto records = Drain(queue);
  ASSERT_EQ(records.size(), 2u);
  // Casts to the class before taking the address, since the log shows the object's own address and
  // an interface pointer need not be equal to it.
  const auto address = static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(static_cast<CKxUtils*>(utils_)));
  const std::u16string object = KxFormat(u"[0x%llx]", address);
  EXPECT_EQ(records[0].method, u"Encrypt");
  EXPECT_EQ(records[0].object, object);
  EXPECT_EQ(records[1].method, u"get_CurrentTimeStamp");
  EXPECT_EQ(records[1].object, object);
}

TEST_F(KxUtilsObject, AFailingMemberClosesItsRecordAsAnErrorRecordNamingItsInterface) {
  ClockAtLocal({10000, 6, 0, 1, 12, 0, 0, 0});
  // This queue takes errors only, so a record found in it was kept because the member failed.
  CLogMQ queue(CLogMQ::kErrorsOnly);
  CLogMQ* previous = g_pLogMQ;
  g_pLogMQ = &queue;
  TimeStamp(E_FAIL);
  g_pLogMQ = previous;
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  GUID guid = GUID_NULL;
  EXPECT_EQ(info->GetGUID(&guid), S_OK);
  // The error information names the object's own interface as the one that failed, which tells a
  // caller where the description belongs.
  EXPECT_EQ(guid, IID_IKxUtils);
  info->Release();
  CBstr texts;
  queue.TakeBatch(queue.Capacity(), texts);
  CFRec reader(texts);
  bool found = false;
  while (reader.ReadRecord() == 1) {
    // Passes over records of other methods, so extra ones do not disturb the test.
    if (std::u16string(reader.GetValue(u"METHOD")) != u"get_CurrentTimeStamp") continue;
    found = true;
    EXPECT_EQ(std::u16string(reader.GetValue(u"TYPE")), u"ERR");
    // 0x80004005 is E_FAIL, the same code the caller received.
    EXPECT_EQ(std::u16string(reader.GetValue(u"Text0")), u"0x80004005 : The current time cannot be written as text.");
  }
  // Without this the test would pass on an empty queue, as the loop body would not run.
  EXPECT_TRUE(found);
}

TEST_F(KxUtilsObject, LateBindingByName) {
  ClockAtLocal({1980, 1, 0, 2, 2, 3, 55, 0});
  // The spelling differs in case from the member's name, so this also checks that the lookup
  // ignores case.
  _variant_t scrambled = KxDispatchCall(utils_, u"ENCRYPT", DISPATCH_METHOD, {_variant_t(u"abc")});
  ASSERT_EQ(scrambled.vt, VT_BSTR);
  EXPECT_EQ(ReadBack(kxtest::MarkedText(scrambled.bstrVal)), "abc");

  _variant_t stamp = KxDispatchCall(utils_, u"currenttimestamp", DISPATCH_PROPERTYGET);
  ASSERT_EQ(stamp.vt, VT_BSTR);
  EXPECT_EQ(kxtest::MarkedText(stamp.bstrVal), u"Wed Jan 02 02:03:55 1980");

  // A number is coerced to its text before it is scrambled.
  _variant_t number = KxDispatchCall(utils_, u"Encrypt", DISPATCH_METHOD, {_variant_t(LONG{42})});
  ASSERT_EQ(number.vt, VT_BSTR);
  EXPECT_EQ(ReadBack(kxtest::MarkedText(number.bstrVal)), "42");

  // GetIDsOfNames takes a pointer to non-const text, hence the cast. The object offers no way back
  // from the scrambled text under this name.
  LPOLESTR name = const_cast<LPOLESTR>(u"Decrypt");
  DISPID id = 0;
  EXPECT_EQ(utils_->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(KxUtilsObject, LateBoundFailureCarriesItsDescription) {
  ClockAtLocal({10000, 1, 0, 1, 0, 0, 0, 0});
  try {
    KxDispatchCall(utils_, u"CurrentTimeStamp", DISPATCH_PROPERTYGET);
    // Reached only when the call returns normally, which would otherwise let the test pass without
    // checking anything.
    ADD_FAILURE() << "no failure";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_FAIL);
    // The late-bound caller gets the description in the exception and needs no GetErrorInfo call
    // of its own.
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(error.Description())),
              u"The current time cannot be written as text.");
  }
}

TEST_F(KxUtilsObject, ErrorInformationAndRegistration) {
  ISupportErrorInfo* support = nullptr;
  ASSERT_EQ(utils_->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support)), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IKxUtils), S_OK);
  // Rich errors are promised for the object's own interface only, not for the general IDispatch.
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  support->Release();

  // Spells the identifier out because registrations and clients depend on it, so an accidental
  // change must fail here.
  EXPECT_EQ(CLSID_KxUtils, (CLSID{0x977FEB6A, 0x82DF, 0x4F53, {0xAD, 0xA2, 0xF7, 0x22, 0xF7, 0xE0, 0x7D, 0x23}}));
  const KxClassRegistration* registration = CKxUtils::KxRegistration();
  ASSERT_NE(registration, nullptr);
  EXPECT_EQ(std::u16string(registration->description), u"KxUtils Class");
  EXPECT_EQ(std::u16string(registration->progId), u"Brisquet.KxUtils.1");
  EXPECT_EQ(std::u16string(registration->versionIndependentProgId), u"Brisquet.KxUtils");
  EXPECT_EQ(std::u16string(registration->threadingModel), u"Apartment");
  EXPECT_TRUE(registration->programmable);
}

// The map is the class's own interface, IDispatch and the error information support; the class
// refuses to be aggregated and leaves the out-pointer null.
TEST_F(KxUtilsObject, InterfaceMapAndNoAggregation) {
  const IID order[] = {IID_IKxUtils, IID_IDispatch, IID_ISupportErrorInfo};
  const KxComMapEntry* entries = CKxUtils::_GetEntries();
  for (size_t i = 0; i < std::size(order); ++i) EXPECT_EQ(entries[i].iid, order[i]) << i;
  // An entry without a query function ends the table, so this also proves that there are exactly
  // three interfaces.
  EXPECT_EQ(entries[std::size(order)].query, nullptr);
  // Starts as a non-null value, so the last check can show that the refusal wrote null.
  IUnknown* inner = reinterpret_cast<IUnknown*>(0x1);
  // Any outer object will do for the refusal, so the fixture's own object is passed as the outer
  // one.
  EXPECT_EQ(CKxUtils::_CreatorClass::CreateInstance(utils_, IID_IUnknown, reinterpret_cast<void**>(&inner)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(inner, nullptr);
}

}  // namespace
