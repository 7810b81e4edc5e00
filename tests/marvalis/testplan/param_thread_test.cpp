// Two threads setting values and evaluating on one TextParser, and setting and reading values on
// one StepParams object: every operation holds the collection's lock, so the run is clean under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "kx/bstr.h"
#include "kx/comutil.h"
#include "kx/variant.h"
#include "runtime/params/text_parser.h"
#include "metadata/object_type_manager.h"
#include "runtime/records/cfrec.h"
#include "support/com_text.h"
#include "support/seam_guard.h"
#include "testplan/params/param_engine_impl.h"
#include "testplan/params/step_params.h"

namespace {

constexpr int kParamThreadRounds = 500;

// Runs `round(name, value)` kParamThreadRounds times on two threads, for the names "a" and "b"
// (the value: the name and the round's last digit); each thread stops at its first failure, which
// fails the test.
template <class Round>
void RunParamThreads(const Round& round) {
  HRESULT first = S_OK;
  HRESULT second = S_OK;
  const auto work = [&round](const char16_t* name, HRESULT* failure) {
    for (int i = 0; i < kParamThreadRounds; ++i) {
      const HRESULT hr = round(name, std::u16string(name) + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
      if (FAILED(hr)) {
        *failure = hr;
        return;
      }
    }
  };
  std::thread a(work, u"a", &first);
  std::thread b(work, u"b", &second);
  a.join();
  b.join();
  EXPECT_EQ(first, S_OK);
  EXPECT_EQ(second, S_OK);
}

TEST(ParamThreadTest, TextParserSharedByTwoThreads) {
  kxtest::SeamGuard<ParamEngineFactory> engine{&Global::SetParamEngineFactory, &Global::MakeTestPlanParamEngine};
  ITextParser* parser = nullptr;
  ASSERT_EQ(CTextParser::CreateInstance(&parser), S_OK);
  ASSERT_EQ(parser->put_Text(kxtest::Bstr(u"<<<a>>> and <<<b>>>")), S_OK);
  const auto round = [parser](const char16_t* name, const std::u16string& value) {
    const _variant_t key(name);
    HRESULT hr = parser->put_ParamValue(key, kxtest::Bstr(value));
    if (SUCCEEDED(hr)) {
      kxtest::OutBstr read;
      hr = parser->get_ParamValue(key, &read);
    }
    if (std::u16string(name) != u"a") return hr;  // the first thread also evaluates and parses again
    if (SUCCEEDED(hr)) hr = parser->EvaluateText();
    if (SUCCEEDED(hr)) hr = parser->put_Text(kxtest::Bstr(u"<<<a>>> and <<<b>>>"));
    return hr;
  };
  RunParamThreads(round);
  kxtest::OutBstr value;
  EXPECT_EQ(parser->get_ParamValue(_variant_t(u"b"), &value), S_OK);
  EXPECT_EQ(value.Text(), u"b9") << "the last value of the second thread";
  parser->Release();
}

TEST(ParamThreadTest, StepParamsSharedByTwoThreads) {
  // The owner's table comes from the object types; the module is not attached here.
  Global::CreateObjectTypeManager();
  CComPtr<CStepParams> params;
  ASSERT_EQ(Global::MakeStepParams(CRemApiLinkXPtr(), &params), S_OK);
  // The values a test holds, filled without a server.
  CBstr held;
  for (const char16_t* name : {u"a", u"b"}) {
    CFRec fields;
    fields.AddItem(u"TP_NAME", name);
    CFRec row;
    row.AddItem(u"ID", u"1");
    row.AddItem(u"FIELDS", fields.GetRecordString());
    held += row.GetRecordString();
  }
  ASSERT_EQ(params->LoadFromText(10, 5, -1, held), S_OK);
  LONG count = 0;
  ASSERT_EQ(params->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  const auto round = [&params](const char16_t* name, const std::u16string& value) {
    const _variant_t key(name);
    HRESULT hr = params->put_ParamValue(key, kxtest::Bstr(value));
    if (SUCCEEDED(hr)) {
      kxtest::OutBstr read;
      hr = params->get_ParamValue(key, &read);
    }
    if (SUCCEEDED(hr)) hr = params->ClearParam(key);
    return hr;
  };
  RunParamThreads(round);
  LONG type = 0;
  EXPECT_EQ(params->get_Type(_variant_t(u"a"), &type), S_OK);
  EXPECT_EQ(type, 2) << "the last operation cleared it";
  params = nullptr;
  Global::DestroyObjectTypeManager();
}

}  // namespace
