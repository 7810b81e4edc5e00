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

// Runs `work` on two threads, for the names "a" and "b", and answers their first failures.
template <class Work>
void RunParamThreads(Work work, HRESULT& first, HRESULT& second) {
  std::thread a(work, u"a", &first);
  std::thread b(work, u"b", &second);
  a.join();
  b.join();
}

TEST(ParamThreadTest, TextParserSharedByTwoThreads) {
  kxtest::SeamGuard<ParamEngineFactory> engine{&Global::SetParamEngineFactory, &Global::MakeTestPlanParamEngine};
  ITextParser* parser = nullptr;
  ASSERT_EQ(CTextParser::CreateInstance(&parser), S_OK);
  ASSERT_EQ(parser->put_Text(kxtest::Bstr(u"<<<a>>> and <<<b>>>")), S_OK);
  const auto work = [parser](const char16_t* name, HRESULT* failure) {
    const bool evaluate = std::u16string(name) == u"a";
    kxtest::Bstr key(name);
    for (int round = 0; round < kParamThreadRounds; ++round) {
      const std::u16string value = std::u16string(name) + std::u16string(1, static_cast<char16_t>(u'0' + round % 10));
      HRESULT hr = parser->put_ParamValue(_variant_t(static_cast<BSTR>(key)), kxtest::Bstr(value));
      if (SUCCEEDED(hr)) {
        kxtest::OutBstr read;
        hr = parser->get_ParamValue(_variant_t(static_cast<BSTR>(key)), &read);
      }
      if (SUCCEEDED(hr) && evaluate) hr = parser->EvaluateText();
      if (SUCCEEDED(hr) && evaluate) hr = parser->put_Text(kxtest::Bstr(u"<<<a>>> and <<<b>>>"));
      if (FAILED(hr)) {
        *failure = hr;
        return;
      }
    }
  };
  HRESULT first = S_OK;
  HRESULT second = S_OK;
  RunParamThreads(work, first, second);
  EXPECT_EQ(first, S_OK);
  EXPECT_EQ(second, S_OK);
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
  const auto work = [&params](const char16_t* name, HRESULT* failure) {
    kxtest::Bstr key(name);
    for (int round = 0; round < kParamThreadRounds; ++round) {
      const std::u16string value = std::u16string(name) + std::u16string(1, static_cast<char16_t>(u'0' + round % 10));
      HRESULT hr = params->put_ParamValue(_variant_t(static_cast<BSTR>(key)), kxtest::Bstr(value));
      if (SUCCEEDED(hr)) {
        kxtest::OutBstr read;
        hr = params->get_ParamValue(_variant_t(static_cast<BSTR>(key)), &read);
      }
      if (SUCCEEDED(hr)) hr = params->ClearParam(_variant_t(static_cast<BSTR>(key)));
      if (FAILED(hr)) {
        *failure = hr;
        return;
      }
    }
  };
  HRESULT first = S_OK;
  HRESULT second = S_OK;
  RunParamThreads(work, first, second);
  EXPECT_EQ(first, S_OK);
  EXPECT_EQ(second, S_OK);
  LONG type = 0;
  EXPECT_EQ(params->get_Type(_variant_t(u"a"), &type), S_OK);
  EXPECT_EQ(type, 2) << "the last operation cleared it";
  params = nullptr;
  Global::DestroyObjectTypeManager();
}

}  // namespace
