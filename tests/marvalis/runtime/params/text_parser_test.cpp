// The parameter-text parser object: its engine's set-up at creation, the forwarding members that
// return exactly the engine's result, its own text, late binding with the optional arguments of
// Initialize, and the clear failure without an engine.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kx/bstr.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/errorinfo.h"
#include "kx/variant.h"
#include "runtime/params/text_parser.h"
#include "support/com_text.h"
#include "support/seam_guard.h"

namespace {

// A null pointer is written as "(null)", which keeps it apart from an empty text in the recorded
// calls.
std::u16string Str(const WCHAR* text) { return text ? std::u16string(text) : u"(null)"; }
// A BSTR's text; a null BSTR is the empty text.
std::u16string VariantText(const VARIANT& value) {
  if (value.vt == VT_BSTR) return u"s:" + Str(value.bstrVal);
  // Only the last decimal digit is kept, so 2 and 12 would both read "i:2". Positions used in
  // these tests must stay between 0 and 9 to be told apart.
  if (value.vt == VT_I4) return u"i:" + std::u16string(1, static_cast<char16_t>(u'0' + value.lVal % 10));
  return u"vt";
}

// What the fake engine received, and what it answers.
struct EngineScript {
  std::vector<std::u16string> calls;
  // Returned by each engine member, including the Initialize call made while a parser is created,
  // so a test sets another answer only after creation.
  HRESULT answer = S_OK;
  std::u16string evaluated = u"evaluated";
};

// The factory takes no arguments, so the fake engine reaches the running test's script through
// this pointer. The engine uses it unchecked: it must be set before a parser is created and stay
// set until the parser is released.
EngineScript* g_script = nullptr;

// Each member writes its name and arguments as one line of text and returns the scripted answer.
// Output values are filled in whatever the answer is, so a failing call can still hand back a
// string.
class FakeEngine : public IParamEngine {
 public:
  HRESULT Initialize(LONG ownerType, LONG strip, LONG maxLength, const WCHAR* opening, const WCHAR* closing,
                     const WCHAR* separator, const WCHAR* defaultType) override {
    return Record(u"Initialize " + Num(ownerType) + u" " + Num(strip) + u" " + Num(maxLength) + u" " + Str(opening) +
                  u" " + Str(closing) + u" " + Str(separator) + u" " + Str(defaultType));
  }
  HRESULT Count(LONG* count) override {
    *count = 7;
    return Record(u"Count");
  }
  // The string is newly allocated on each call and belongs to the caller, which is why the tests
  // free what they get back.
  HRESULT GetParamValue(const VARIANT& param, BSTR* value) override {
    *value = SysAllocString(u"v");
    return Record(u"GetParamValue " + VariantText(param));
  }
  HRESULT PutParamValue(const VARIANT& param, BSTR value) override {
    return Record(u"PutParamValue " + VariantText(param) + u" " + Str(value));
  }
  HRESULT ClearParam(const VARIANT& param) override { return Record(u"ClearParam " + VariantText(param)); }
  HRESULT Type(const VARIANT& param, LONG* type) override {
    *type = 3;
    return Record(u"Type " + VariantText(param));
  }
  HRESULT GetParamType(const VARIANT& param, BSTR* type) override {
    *type = SysAllocString(u"Text");
    return Record(u"GetParamType " + VariantText(param));
  }
  HRESULT PutParamType(const VARIANT& param, BSTR type) override {
    return Record(u"PutParamType " + VariantText(param) + u" " + Str(type));
  }
  HRESULT ParamExist(BSTR name, VARIANT_BOOL* exists) override {
    *exists = VARIANT_TRUE;
    return Record(u"ParamExist " + Str(name));
  }
  HRESULT ParamName(LONG position, BSTR* name) override {
    *name = SysAllocString(u"city");
    return Record(u"ParamName " + Num(position));
  }
  HRESULT BaseValue(const VARIANT& param, VARIANT_BOOL* hasBase, BSTR* value) override {
    *hasBase = VARIANT_FALSE;
    *value = nullptr;
    return Record(u"BaseValue " + VariantText(param));
  }
  HRESULT Parse(const WCHAR* text) override { return Record(u"Parse " + Str(text)); }
  HRESULT Evaluate(BSTR* text) override {
    // The text is recorded before it is freed, since the parameter serves as both input and
    // output.
    const HRESULT hr = Record(u"Evaluate " + Str(*text));
    // The old string is released and replaced even when the scripted answer is a failure. That
    // lets a test prove that the parser does not take over the text of a failed evaluation.
    SysFreeString(*text);
    *text = SysAllocString(g_script->evaluated.c_str());
    return hr;
  }

 private:
  static std::u16string Num(LONG value) {
    std::string digits = std::to_string(value);
    // Widening character by character is enough because to_string yields only ASCII digits and a
    // minus sign.
    return std::u16string(digits.begin(), digits.end());
  }
  static HRESULT Record(const std::u16string& call) {
    g_script->calls.push_back(call);
    return g_script->answer;
  }
};

std::unique_ptr<IParamEngine> MakeFakeEngine() { return std::make_unique<FakeEngine>(); }

class TextParserTest : public testing::Test {
 protected:
  void SetUp() override {
    g_script = &script_;
    // The factory must be in place before CreateInstance, because the parser asks for its engine
    // and initializes it during creation.
    seams_.Install(&Global::SetParamEngineFactory, &MakeFakeEngine);
    ASSERT_EQ(CTextParser::CreateInstance(&parser_), S_OK);
  }
  void TearDown() override {
    // Released before the script pointer is cleared, so the engine has a script for as long as the
    // parser exists. The check covers a SetUp that failed to create the parser.
    if (parser_) parser_->Release();
    g_script = nullptr;
  }
  // Gives an empty text when nothing was recorded, so a missing call shows as a failed comparison
  // instead of reading an empty vector.
  std::u16string LastCall() const { return script_.calls.empty() ? u"" : script_.calls.back(); }

  EngineScript script_;
  kxtest::SeamGuards seams_;
  ITextParser* parser_ = nullptr;
};

TEST_F(TextParserTest, NewParserSetsTheEngineUpForEscapedMarkers) {
  ASSERT_EQ(script_.calls.size(), 1u);
  // The order is owner type, strip, maximum length, opening marker, closing marker, separator and
  // default type. The markers are the escaped forms of <<< and >>>.
  EXPECT_EQ(script_.calls[0], u"Initialize 94 0 -1 &lt;&lt;&lt; &gt;&gt;&gt; ? Text");
  // A pointer value that is no valid string: get_Text has to overwrite it, without reading or
  // freeing what was there.
  BSTR text = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(parser_->get_Text(&text), S_OK);
  EXPECT_EQ(kxtest::Text(text), u"");
  SysFreeString(text);
}

// Runs each of the seven members with each of six answers. The received text proves that the
// arguments arrive unchanged, and the answer proves that the parser does not translate the result.
TEST_F(TextParserTest, ForwardingMembersReturnTheEnginesResult) {
  _variant_t byName(u"city");
  _variant_t byPosition(static_cast<LONG>(2));
  _bstr_t value(u"Paris");
  const struct {
    const char* member;
    std::function<HRESULT(ITextParser*)> call;
    const char16_t* received;
  } cases[] = {
      {"ParamValue put", [&](ITextParser* p) { return p->put_ParamValue(byName, value); }, u"PutParamValue s:city Paris"},
      {"ClearParam", [&](ITextParser* p) { return p->ClearParam(byPosition); }, u"ClearParam i:2"},
      {"Type", [&](ITextParser* p) { LONG t = 0; return p->get_Type(byName, &t); }, u"Type s:city"},
      {"ParamType", [&](ITextParser* p) { BSTR t = nullptr; HRESULT hr = p->get_ParamType(byName, &t); SysFreeString(t); return hr; },
       u"GetParamType s:city"},
      {"ParamExist", [&](ITextParser* p) { VARIANT_BOOL e = 0; return p->get_ParamExist(value, &e); }, u"ParamExist Paris"},
      {"SetParamType",
       [&](ITextParser* p) {
         // SetParamType and BaseValue belong to the internal interface, so they are reached
         // through QueryInterface. The reference it adds is released before the result is
         // returned.
         _ITextParserInternal* internal = nullptr;
         EXPECT_EQ(p->QueryInterface(KxIidOf<_ITextParserInternal>(), reinterpret_cast<void**>(&internal)), S_OK);
         const HRESULT hr = internal->SetParamType(byName, value);
         internal->Release();
         return hr;
       },
       u"PutParamType s:city Paris"},
      {"BaseValue",
       [&](ITextParser* p) {
         _ITextParserInternal* internal = nullptr;
         EXPECT_EQ(p->QueryInterface(KxIidOf<_ITextParserInternal>(), reinterpret_cast<void**>(&internal)), S_OK);
         // Starts as non-zero, the opposite of what the fake engine stores.
         VARIANT_BOOL has = 1;
         BSTR base = nullptr;
         const HRESULT hr = internal->BaseValue(byPosition, &has, &base);
         SysFreeString(base);
         internal->Release();
         return hr;
       },
       u"BaseValue i:2"},
  };
  // The list mixes success codes other than S_OK (S_FALSE and 2) with known and arbitrary
  // failures. A member that reduced results to S_OK or one general failure would be caught.
  const HRESULT answers[] = {S_OK, S_FALSE, E_INVALIDARG, KX_HR(0x80040057u), KX_HR(0x8004ABCDu), 2};
  for (const auto& c : cases) {
    for (HRESULT answer : answers) {
      script_.answer = answer;
      EXPECT_EQ(c.call(parser_), answer) << c.member;
      EXPECT_EQ(LastCall(), c.received) << c.member;
    }
  }
}

TEST_F(TextParserTest, EnginesOwnMembers) {
  LONG count = 0;
  EXPECT_EQ(parser_->get_Count(&count), S_OK);
  EXPECT_EQ(count, 7);
  BSTR name = nullptr;
  // Position 4 must reach the engine as 4, so the parser may not shift between zero-based and
  // one-based counting.
  EXPECT_EQ(parser_->get_ParamName(4, &name), S_OK);
  EXPECT_EQ(Str(name), u"city");
  EXPECT_EQ(LastCall(), u"ParamName 4");
  SysFreeString(name);
  BSTR value = nullptr;
  EXPECT_EQ(parser_->get_ParamValue(_variant_t(u"x"), &value), S_OK);
  EXPECT_EQ(LastCall(), u"GetParamValue s:x");
  SysFreeString(value);
  _bstr_t open(u"{"), close(u"}"), separator(u":"), type(u"Number");
  EXPECT_EQ(parser_->Initialize(open, close, separator, 12, type), S_OK);
  // The length 12 is the fourth argument of the parser but the third of the engine, and the parser
  // adds the leading 94 and 0 itself, the same values as at creation.
  EXPECT_EQ(LastCall(), u"Initialize 94 0 12 { } : Number");
}

TEST_F(TextParserTest, TextIsParsedAndEvaluated) {
  _bstr_t text(u"Go to <<<city>>>");
  EXPECT_EQ(parser_->put_Text(text), S_OK);
  EXPECT_EQ(LastCall(), u"Parse Go to <<<city>>>");
  // S_FALSE is a success code, so the evaluated text must replace the stored one although the
  // caller learns that something was left open.
  script_.answer = S_FALSE;
  script_.evaluated = u"Go to <Paris>";
  EXPECT_EQ(parser_->EvaluateText(), S_FALSE) << "not every parameter was resolved";
  // The engine is given the stored text, with its markers still in place.
  EXPECT_EQ(LastCall(), u"Evaluate Go to <<<city>>>");
  BSTR now = nullptr;
  EXPECT_EQ(parser_->get_Text(&now), S_OK);
  EXPECT_EQ(Str(now), u"Go to <Paris>");
  SysFreeString(now);
  EXPECT_EQ(parser_->get_Text(nullptr), E_POINTER);

  // The fake engine swaps the string even now, so the old text survives only if the parser
  // evaluates a copy and keeps the result on success alone.
  script_.answer = E_INVALIDARG;
  script_.evaluated = u"must not be kept";
  EXPECT_EQ(parser_->EvaluateText(), E_INVALIDARG);
  EXPECT_EQ(parser_->get_Text(&now), S_OK);
  EXPECT_EQ(Str(now), u"Go to <Paris>") << "a failed evaluation leaves the text";
  SysFreeString(now);
}

TEST_F(TextParserTest, LateBoundInitializeTakesItsDefaults) {
  // The member name is written in lower case on purpose, as late-bound names are found regardless
  // of case. Two arguments are given; the separator, maximum length and type come from the
  // defaults, which equal those used at creation.
  KxDispatchCall(parser_, u"initialize", DISPATCH_METHOD, {_variant_t(u"["), _variant_t(u"]")});
  EXPECT_EQ(LastCall(), u"Initialize 94 0 -1 [ ] ? Text");
  const _variant_t exists = KxDispatchCall(parser_, u"ParamExist", DISPATCH_PROPERTYGET, {_variant_t(u"city")});
  // A late-bound caller gets the flag as a proper Boolean variant, not as a number.
  EXPECT_EQ(exists.vt, VT_BOOL);
  EXPECT_EQ(LastCall(), u"ParamExist city");
  // A direct call returns the failure code, whereas KxDispatchCall throws it as _com_error.
  // Reaching the line after the call means the failure was lost.
  script_.answer = E_INVALIDARG;
  try {
    KxDispatchCall(parser_, u"ClearParam", DISPATCH_METHOD, {_variant_t(u"nothing")});
    ADD_FAILURE() << "the engine's failure must reach the caller";
  } catch (const _com_error& error) {
    EXPECT_EQ(error.Error(), E_INVALIDARG);
  }
}

TEST(TextParserWithoutEngineTest, MembersFailClearly) {
  // Declared before the parser is created, so the parser finds no factory and has no engine for
  // its whole life.
  kxtest::SeamGuard noEngine(&Global::SetParamEngineFactory, nullptr);
  ITextParser* parser = nullptr;
  // Creation succeeds without an engine; only the members that need one fail.
  ASSERT_EQ(CTextParser::CreateInstance(&parser), S_OK);
  LONG count = 0;
  _variant_t name(u"x");
  _bstr_t text(u"t");
  const std::function<HRESULT()> members[] = {
      [&] { return parser->get_Count(&count); },
      [&] { return parser->put_ParamValue(name, text); },
      [&] { return parser->ClearParam(name); },
      [&] { return parser->put_Text(text); },
      [&] { return parser->EvaluateText(); },
      [&] { return parser->Initialize(text, text, text, -1, text); },
  };
  for (const auto& member : members) {
    // Clears the thread's error object, so that each member must set its own and one left by an
    // earlier call cannot satisfy the checks.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(member(), E_NOTIMPL);
    IErrorInfo* info = nullptr;
    // GetErrorInfo returns S_FALSE when no error object is set, so comparing with S_OK also proves
    // that the member supplied one. The caller owns the returned reference and releases it below.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    ASSERT_NE(info, nullptr);
    BSTR description = nullptr;
    info->GetDescription(&description);
    EXPECT_EQ(Str(description), u"The parameter engine is not available.");
    SysFreeString(description);
    BSTR source = nullptr;
    info->GetSource(&source);
    EXPECT_EQ(kxtest::Text(source), u"") << "the class has no ProgID, so its errors carry no source";
    SysFreeString(source);
    GUID guid{};
    info->GetGUID(&guid);
    // The error names the public interface ITextParser as its origin, even though it has no source
    // text.
    EXPECT_TRUE(IsEqualGUID(guid, KxIidOf<ITextParser>()));
    info->Release();
  }
  BSTR stored = nullptr;
  // Reading the text needs no engine. The earlier put_Text failed, so the parser still holds its
  // initial empty text.
  EXPECT_EQ(parser->get_Text(&stored), S_OK);
  EXPECT_EQ(kxtest::Text(stored), u"") << "a text that could not be parsed is not kept";
  SysFreeString(stored);
  parser->Release();
}

}  // namespace
