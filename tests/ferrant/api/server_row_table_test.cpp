// Every generated server-function row of both API classes, sent through the class's one
// CallServerRow to the loopback server: the row's own function name, its arguments of their
// kinds in order followed by the out templates, and the answer values back in the outs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/jweb_dom_api.h"
#include "api/jweb_rem_api_link.h"
#include "api_test_support.h"

namespace kxtest {
namespace {

// Drives the generated tables against the server without naming the functions one by one. For each
// row, RowCall makes parameters from the argument kinds and RowAnswer makes matching answers.
// After the call, ExpectArgument checks what the server received and ExpectOut what came back. The
// makers and checkers use the same formulas based on position, so a swapped or shifted value shows
// up as a wrong number or text. The object must be logged in before SendEveryRow runs.
std::string Utf8(const char16_t* text) { return KxToUtf8(text); }

// The parameters of one row's call, owned here.
class RowCall {
 public:
  // Builds one in value per argument and one out target per returned answer. Values depend on the
  // position: at index 2 a text is a2, an integer 102 and a 64-bit number 5000000002.
  explicit RowCall(const TServerFunctionRow& row) {
    for (size_t i = 0; i < row.Arguments.size(); ++i) {
      switch (row.Arguments[i]) {
        case TKxValueKind::WideString:
          // Appends a single digit, which agrees with the to_string in ExpectArgument for
          // positions 0 to 9.
          texts_.push_back(SysAllocString((u"a" + std::u16string(1, static_cast<char16_t>(u'0' + i))).c_str()));
          ins_.push_back(TServerIn::Text(texts_.back()));
          break;
        case TKxValueKind::Integer:
          ins_.push_back(TServerIn::Integer(static_cast<LONG>(100 + i)));
          break;
        case TKxValueKind::Boolean:
          ins_.push_back(TServerIn::Boolean(VARIANT_TRUE));
          break;
        case TKxValueKind::Int64:
          // Five thousand million does not fit in 32 bits, so a value cut short on the way would
          // be noticed.
          ins_.push_back(TServerIn::Int64(5000000000LL + static_cast<LONGLONG>(i)));
          break;
        case TKxValueKind::Variant:
          ins_.push_back(TServerIn::Variant(empty_));
          break;
        case TKxValueKind::AnsiString:
          ADD_FAILURE() << "no row sends an 8-bit text";
          break;
      }
    }
    // Runs to OutCount and not to the number of answers, since a row may have an answer that its
    // member discards. The out arrays have eight slots each, so OutCount must not exceed 8.
    for (size_t i = 0; i < row.OutCount; ++i) {
      switch (row.Answers[i]) {
        case TKxValueKind::WideString:
          outs_.push_back(TServerOut::Text(&outTexts_[i]));
          break;
        case TKxValueKind::Integer:
          outs_.push_back(TServerOut::Integer(&outLongs_[i]));
          break;
        case TKxValueKind::Boolean:
          outs_.push_back(TServerOut::Boolean(&outBools_[i]));
          break;
        case TKxValueKind::Int64:
          outs_.push_back(TServerOut::Int64(&outInt64s_[i]));
          break;
        case TKxValueKind::Variant:
          VariantInit(&outVariants_[i]);
          outs_.push_back(TServerOut::Variant(&outVariants_[i]));
          break;
        case TKxValueKind::AnsiString:
          ADD_FAILURE() << "no row answers an 8-bit text";
          break;
      }
    }
  }
  ~RowCall() {
    for (BSTR text : texts_) SysFreeString(text);
    for (BSTR& text : outTexts_) SysFreeString(text);
    for (VARIANT& value : outVariants_) VariantClear(&value);
  }
  // The outs point into this object, so it must stay alive until the call has returned. The file
  // name is null because rows that move a file are skipped.
  TServerCall Call() const { return TServerCall{ins_, outs_, nullptr}; }

  BSTR outTexts_[8] = {};
  LONG outLongs_[8] = {};
  VARIANT_BOOL outBools_[8] = {};
  LONGLONG outInt64s_[8] = {};
  VARIANT outVariants_[8];

 private:
  VARIANT empty_{};
  std::vector<BSTR> texts_;
  std::vector<TServerIn> ins_;
  std::vector<TServerOut> outs_;
};

// The answer values the server gives a row: "o<i>" texts, 40 + i numbers, true booleans.
WireAnswer RowAnswer(const TServerFunctionRow& row) {
  std::vector<TypedItem> values;
  // Covers all answers of the row, including those without an out.
  for (size_t i = 0; i < row.Answers.size(); ++i) {
    switch (row.Answers[i]) {
      case TKxValueKind::Integer:
      case TKxValueKind::Int64:
        values.push_back(TypedItem::Pint(40 + static_cast<long long>(i)));
        break;
      case TKxValueKind::Boolean:
        // Sent as the number 1, and expected by ExpectOut as VARIANT_TRUE, which is -1, so the
        // conversion is tested too.
        values.push_back(TypedItem::Pint(1));
        break;
      default:
        values.push_back(TypedItem::Str("o" + std::to_string(i)));
        break;
    }
  }
  return {.packets = {FinalAnswer(values)}};
}

// Compares one argument as the server received it with what RowCall made at the same position. A
// boolean travels as an int of 1, and for a 64-bit number only the value is checked.
void ExpectArgument(const TypedItem& item, TKxValueKind kind, size_t i, const std::string& where) {
  switch (kind) {
    case TKxValueKind::WideString:
      EXPECT_EQ(item.type, "conststr") << where;
      EXPECT_EQ(item.value, "a" + std::to_string(i)) << where;
      break;
    case TKxValueKind::Integer:
      EXPECT_EQ(item.type, "int") << where;
      EXPECT_EQ(item.value, std::to_string(100 + i)) << where;
      break;
    case TKxValueKind::Boolean:
      EXPECT_EQ(item.type, "int") << where;
      EXPECT_EQ(item.value, "1") << where;
      break;
    case TKxValueKind::Int64:
      EXPECT_EQ(item.value, std::to_string(5000000000LL + static_cast<long long>(i))) << where;
      break;
    case TKxValueKind::Variant:
      EXPECT_EQ(item.type, "str") << where;  // an empty variant travels as a null text
      break;
    case TKxValueKind::AnsiString:
      break;
  }
}

void ExpectOut(const RowCall& call, TKxValueKind kind, size_t i, const std::string& where) {
  switch (kind) {
    case TKxValueKind::WideString:
      // ASSERT_NE leaves this helper on a null text, before the pointer is converted.
      ASSERT_NE(call.outTexts_[i], nullptr) << where;
      EXPECT_EQ(KxToUtf8(call.outTexts_[i]), "o" + std::to_string(i)) << where;
      break;
    case TKxValueKind::Integer:
      EXPECT_EQ(call.outLongs_[i], 40 + static_cast<LONG>(i)) << where;
      break;
    case TKxValueKind::Boolean:
      EXPECT_EQ(call.outBools_[i], VARIANT_TRUE) << where;
      break;
    case TKxValueKind::Int64:
      EXPECT_EQ(call.outInt64s_[i], 40 + static_cast<LONGLONG>(i)) << where;
      break;
    case TKxValueKind::Variant:
      // A variant takes the value as it came, so only its having been filled is checked.
      EXPECT_NE(call.outVariants_[i].vt, VT_EMPTY) << where;
      break;
    case TKxValueKind::AnsiString:
      break;
  }
}

// Sends every row that moves no file; GetProgressData is the server's poll of a request in
// progress, answered from its store rather than a script, so it is left to its own tests.
template <class T>
void SendEveryRow(T& api, ProtocolServer& server, std::span<const TServerFunctionRow> rows) {
  for (const TServerFunctionRow& row : rows) {
    const std::string name = Utf8(row.Function);
    if (row.IsFileTransfer() || name == "GetProgressData") continue;
    // Compared as strings, because comparing the two pointers would say nothing about the text.
    EXPECT_EQ(std::u16string(row.Member), std::u16string(row.Function));
    server.Enqueue(name, RowAnswer(row));
    RowCall call(row);
    // A failed assertion leaves SendEveryRow, so the remaining rows are not sent.
    ASSERT_EQ(api.CallServerRow(row, call.Call()), S_OK) << name << ": " << ErrorText();
    const std::vector<ServerCall> seen = server.CallsOf(name);
    // CallsOf collects by name over the whole test, so each function name may occur only once
    // among the rows sent.
    ASSERT_EQ(seen.size(), 1u) << name;
    EXPECT_EQ(seen[0].function, name);
    // The request carries the in arguments followed by one template per answer, so two arguments
    // and one answer make three.
    ASSERT_EQ(seen[0].arguments.size(), row.Arguments.size() + row.Answers.size()) << name;
    for (size_t i = 0; i < row.Arguments.size(); ++i) ExpectArgument(seen[0].arguments[i], row.Arguments[i], i, name);
    for (size_t i = 0; i < row.OutCount; ++i) ExpectOut(call, row.Answers[i], i, name);
  }
}

using RemApiRows = ApiTest<TJWebRemApiLink>;
using DomApiRows = ApiTest<TJWebDomApi>;

TEST_F(RemApiRows, EveryServerFunctionSendsItsOwnNameAndFillsItsOuts) {
  LogIn();
  SendEveryRow(*api_, server_, KxServerRowsOf<IKxServerApi>());
  // An empty or shortened table would pass the loop without a complaint, and this lower bound on
  // the calls seen catches that.
  EXPECT_GT(server_.Calls().size(), 190u);
}

TEST_F(DomApiRows, EveryServerFunctionSendsItsOwnNameAndFillsItsOuts) {
  LogIn();
  // Each interface has its own table, so all four are sent to the same object and server.
  for (auto rows : {KxServerRowsOf<IDomApi>(), KxServerRowsOf<IDomApi2>(), KxServerRowsOf<IDomApi3>(),
                    KxServerRowsOf<IDomApi4>()})
    SendEveryRow(*api_, server_, rows);
  EXPECT_GT(server_.Calls().size(), 90u);
}

}  // namespace
}  // namespace kxtest
