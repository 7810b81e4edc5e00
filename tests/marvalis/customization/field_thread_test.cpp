// Customization fields on several threads: step-twin setters on both fields of a pair, a type
// and size writer, and a reader that takes the section's lock to read both fields in one go, as
// the definitions read does. Every thread ends (the values' lock is never held while a twin is
// called), and every value read is one some thread wrote.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "customization/customization_field.h"
#include "field_doubles.h"
#include "kx/codepage.h"
#include "kx/com/combstr.h"

namespace field_test {
namespace {

class FieldThreadTest : public FieldFixture {};

std::u16string LabelOf(const char16_t* side, int i) { return side + std::u16string(1, u'0' + static_cast<char16_t>(i % 10)); }

TEST_F(FieldThreadTest, TwinSettersOnBothSidesAndALockedReaderAllFinishWithWrittenValues) {
  CComPtr<CCustomizationField> design = AddField(u"DESSTEPS", u"DS_USER_01");
  CComPtr<CCustomizationField> run = AddField(u"STEP", u"ST_USER_01");
  Root().lists = kxtest::MakeFake<ListsCom>();
  const int kRounds = 200;
  std::set<std::u16string> written = {u"DS_USER_01", u"ST_USER_01"};
  for (int i = 0; i < 10; ++i) {
    written.insert(LabelOf(u"design ", i));
    written.insert(LabelOf(u"run ", i));
  }
  std::atomic<int> failures{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (FAILED(design->put_UserLabel(CComBSTR(LabelOf(u"design ", i).c_str())))) ++failures;
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (FAILED(run->put_UserLabel(CComBSTR(LabelOf(u"run ", i).c_str())))) ++failures;
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (FAILED(run->put_FieldSize(40 + i % 3))) ++failures;
      if (FAILED(design->put_Type(i % 2 ? 3 : 8))) ++failures;
    }
  });
  std::vector<std::u16string> seen;
  std::thread reader([&] {
    while (!stop) {
      CComCritSecLock<CComAutoCriticalSection> guard(*design->ValuesLock());
      seen.emplace_back(design->StateLocked().userLabel.GetString());
      seen.emplace_back(run->StateLocked().userLabel.GetString());
    }
  });
  for (std::thread& t : threads) t.join();
  stop = true;
  reader.join();

  EXPECT_EQ(failures.load(), 0);
  for (const std::u16string& label : seen) EXPECT_TRUE(written.count(label)) << KxToUtf8(label);
  EXPECT_TRUE(written.count(design->Snapshot().userLabel.GetString()));
  EXPECT_TRUE(written.count(run->Snapshot().userLabel.GetString()));
  // Once the writers are done, one more put leaves the pair equal.
  ASSERT_EQ(run->put_UserLabel(CComBSTR(u"settled")), S_OK);
  EXPECT_EQ(std::u16string(design->Snapshot().userLabel.GetString()), u"settled");
}

}  // namespace
}  // namespace field_test
