/*
 * Checks how KxWebParamsString writes a call as a record of numbered items and how it turns a
 * server's answer back into out values and an error. Each item is a text of the form
 * length:type:value. A request holds six metadata items, then the arguments, then one template for
 * each expected out value; an answer holds the out values followed by four trailing items. The
 * helpers build such records and read them back through the general record reader, so most tests
 * can compare single items. The remaining tests cover malformed answers, the conversion to VARIANT
 * values and the raising of the final error.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kx/codepage.h"
#include "kx/safearray.h"
#include "support/base64.h"
#include "support/kx_file_rec.h"
#include "support/kx_record.h"
#include "support/plain_record_reader.h"
#include "transport/kx_web_params_string.h"
#include "support/ole_error.h"

namespace {

using Kind = TKxValueKind;

std::string U8(std::u16string_view text) { return KxToUtf8(text); }

// The items of a record text in order, as the reader gives them.
std::vector<std::pair<std::u16string, std::u16string>> ItemsOf(const std::u16string& text) {
  // A failed read is reported but does not stop the helper, so callers check the number of items
  // before they index into the result.
  TKxFileRec reader;
  reader.SetText(text);
  EXPECT_TRUE(reader.ReadRecord());
  std::vector<std::pair<std::u16string, std::u16string>> items;
  for (int i = 0; i < reader.Count(); ++i)
    items.emplace_back(reader.Record().GetNameAt(i), reader.Record().GetValueAt(i));
  return items;
}

// An answer record whose items are named "0", "1", ... in order.
std::u16string Answer(const std::vector<std::u16string>& values) {
  TKxRecord record;
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string name = std::to_string(i);
    record.Add(std::u16string(name.begin(), name.end()), values[i]);
  }
  return record.GetText();
}

// The four trailing items: performance text, detail, message, code.
std::vector<std::u16string> WithTrailer(std::vector<std::u16string> outs, std::u16string code,
                                        std::u16string message = u"0:str:", std::u16string detail = u"0:str:") {
  // The order of these pushes is the wire order, with the code last. With two out values, items 0
  // and 1 are theirs and items 2 to 5 are the trailer. The code is passed bare and gets its prefix
  // here, while message and detail must arrive as complete items so that tests can malform them.
  outs.push_back(u"0:str:perf 12ms");
  outs.push_back(detail);
  outs.push_back(message);
  outs.push_back(u"0:int:" + code);
  return outs;
}

CComVariant ByteArray(const std::vector<uint8_t>& bytes) {
  CComVariant value;
  SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(bytes.size()));
  void* data = nullptr;
  EXPECT_EQ(SafeArrayAccessData(array, &data), S_OK);
  // An empty vector may return a null data pointer, which memcpy must not be given even for a size
  // of zero.
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  SafeArrayUnaccessData(array);
  // Setting the type and the pointer hands the array to the variant, whose destructor destroys it;
  // the caller must not destroy it as well.
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = array;
  return value;
}

std::vector<uint8_t> BytesOf(const VARIANT& value) {
  EXPECT_EQ(value.vt, VT_ARRAY | VT_UI1);
  // The check above is not fatal, so this return keeps a variant of another type from having its
  // union read as an array pointer.
  if (value.vt != (VT_ARRAY | VT_UI1)) return {};
  LONG upper = -1;
  SafeArrayGetUBound(value.parray, 1, &upper);
  void* data = nullptr;
  SafeArrayAccessData(value.parray, &data);
  // The upper bound is inclusive and the lower bound is taken as 0, so the length is upper + 1. An
  // empty array has an upper bound of -1 and gives no bytes.
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + upper + 1);
  SafeArrayUnaccessData(value.parray);
  return bytes;
}

std::u16string Number(int64_t n) {
  // The text holds only ASCII digits and perhaps a minus sign, so widening each char to one UTF-16
  // unit is exact.
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// The values a request carries in its first six items: type, id, counter, login session, session
// text and project session, in that order. Tests rely on the arguments therefore starting at item
// 6.
TRequestMetadata Metadata() {
  TRequestMetadata metadata;
  metadata.RequestType = u"RunQuery";
  metadata.RequestId = u"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  metadata.RequestCounter = 17;
  metadata.LoginSessionId = 301;
  metadata.SessionText = u"s3ss10n";
  metadata.ProjectSessionId = -1;
  return metadata;
}

TEST(KxWebParamsStringRequest, MetadataArgumentsAndOutTemplates) {
  CComVariant null;
  null.vt = VT_NULL;
  // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int, so its
  // negation would have a wider type. The list also pairs a null variant with an empty one: both
  // must become the same item, "-1:str:".
  const std::vector<TKxArg> arguments = {
      TKxArg::Integer(42),          TKxArg::Boolean(true),  TKxArg::Boolean(false),
      TKxArg::Int64(-9000000000LL), TKxArg::Wide(u""),      TKxArg::Wide(u"a:b:c"),
      TKxArg::Ansi("\xC3\xA9t\xC3\xA9"), TKxArg::Variant(null), TKxArg::Variant(CComVariant()),
      TKxArg::Integer(-2147483647 - 1),
  };
  const std::vector<Kind> outs = {Kind::WideString, Kind::Integer, Kind::Boolean,
                                  Kind::Int64,      Kind::AnsiString, Kind::Variant};
  const auto items = ItemsOf(KxWebParamsString::BuildRequest(Metadata(), arguments, outs));
  // Booleans travel as the integers 1 and 0, and wide and ANSI strings share one item type. Only
  // the first two colons separate fields, so "a:b:c" needs no escaping. Templates depend on the
  // kind alone: strings ask for 65536, numbers and booleans use pint, and a variant is announced
  // as a stream of length -1.
  const std::vector<std::u16string> expected = {
      u"0:conststr:RunQuery", u"0:conststr:0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", u"0:int:17", u"0:int:301",
      u"0:conststr:s3ss10n", u"0:int:-1",
      // arguments
      u"0:int:42", u"0:int:1", u"0:int:0", u"0:int:-9000000000", u"0:conststr:", u"0:conststr:a:b:c",
      u"0:conststr:\u00E9t\u00E9", u"-1:str:", u"-1:str:", u"0:int:-2147483648",
      // out templates
      u"65536:str:0", u"0:pint:0", u"0:pint:0", u"0:pint:0", u"65536:str:0", u"-1:stream:",
  };
  // The loop below indexes expected by the number of items, so a size mismatch has to stop the
  // test here.
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(U8(items[i].first), std::to_string(i));
    EXPECT_EQ(U8(items[i].second), U8(expected[i])) << "item " << i;
  }
}

// The request text must be the record the items make, byte for byte: the same text as a record
// built item by item with AddItem, and for a small request the literal text.
TEST(KxWebParamsStringRequest, RequestTextIsTheRecordOfItsItems) {
  const CComVariant bytes = ByteArray({0, 1, 2, 250, 251, 252, 253});
  CComVariant null;
  null.vt = VT_NULL;
  TRequestMetadata longSession = Metadata();
  longSession.SessionText = u"session \"text\" with C:\\path and more than sixteen units";
  longSession.LoginSessionId = -1;
  // This item becomes "0:int:1000000000", which is 16 units long, one less than the 17-unit item
  // below that is written in the counted form.
  longSession.RequestCounter = 1000000000;
  TRequestMetadata shortName = Metadata();
  shortName.RequestType = u"Q";
  shortName.SessionText = u"";
  shortName.ProjectSessionId = -2147483647 - 1;  // 17 units: counted
  struct Case {
    const char* name;
    TRequestMetadata metadata;
    std::vector<TKxArg> arguments;
    std::vector<Kind> outs;
  } cases[] = {
      {"no arguments", Metadata(), {}, {}},
      {"every argument kind", Metadata(),
       {TKxArg::Integer(-2147483647 - 1), TKxArg::Boolean(true), TKxArg::Int64(-9223372036854775807LL - 1),
        TKxArg::Wide(u"a \"quoted\" \\ value"), TKxArg::Wide(u"sixteen units!!!"), TKxArg::Wide(u"seventeen units!!!"),
        TKxArg::Ansi("\xC3\xA9"), TKxArg::Variant(null), TKxArg::Variant(bytes)},
       {Kind::WideString, Kind::Integer, Kind::Boolean, Kind::Int64, Kind::AnsiString, Kind::Variant}},
      {"long session text", longSession, {TKxArg::Wide(std::u16string(5000, u'x'))}, {Kind::WideString}},
      {"short texts", shortName, {TKxArg::Wide(u"")}, {Kind::Integer}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first six items get explicit indexes. The two calls after them take none and continue
    // the numbering, so arguments must be added before out templates to match the request.
    KxWebParamsString expected;
    expected.AddItem(0, 0, c.metadata.RequestType, TKxItemType::ConstStr);
    expected.AddItem(1, 0, c.metadata.RequestId, TKxItemType::ConstStr);
    expected.AddItem(2, 0, Number(c.metadata.RequestCounter), TKxItemType::Int);
    expected.AddItem(3, 0, Number(c.metadata.LoginSessionId), TKxItemType::Int);
    expected.AddItem(4, 0, c.metadata.SessionText, TKxItemType::ConstStr);
    expected.AddItem(5, 0, Number(c.metadata.ProjectSessionId), TKxItemType::Int);
    expected.AddArguments(c.arguments);
    expected.AddOutTemplates(c.outs);
    EXPECT_EQ(U8(KxWebParamsString::BuildRequest(c.metadata, c.arguments, c.outs)), U8(expected.GetText()));
  }
  TRequestMetadata small = shortName;
  small.RequestId = u"ID";
  small.RequestCounter = 3;
  const std::vector<TKxArg> one = {TKxArg::Integer(-5)};
  const std::vector<Kind> out = {Kind::WideString};
  // Item 5 shows the counted form: "0:int:-2147483648" has 6 + 11 = 17 units, written as the eight
  // hex digits 00000011 between backslashes, with the raw text following unquoted. The shorter
  // items here are quoted instead.
  EXPECT_EQ(U8(KxWebParamsString::BuildRequest(small, one, out)),
            "{\r\n0: \"0:conststr:Q\",\r\n1: \"0:conststr:ID\",\r\n2: \"0:int:3\",\r\n3: \"0:int:301\",\r\n"
            "4: \"0:conststr:\",\r\n5: \\00000011\\0:int:-2147483648,\r\n6: \"0:int:-5\",\r\n"
            "7: \"65536:str:0\"\r\n}\r\n");
}

TEST(KxWebParamsStringRequest, LoginRequestNumbersItsOutTemplatesAfterTheArguments) {
  const std::vector<TKxArg> arguments = {TKxArg::Wide(u"{USER: \"me\"}"), TKxArg::Ansi("HOST15")};
  const std::vector<Kind> outs = {Kind::WideString, Kind::Integer, Kind::WideString, Kind::Int64, Kind::Int64};
  const auto items = ItemsOf(KxWebParamsString::BuildRequest(Metadata(), arguments, outs));
  // Six metadata items, two arguments and five templates make 13, so the arguments are items 6 and
  // 7 and the templates items 8 to 12.
  ASSERT_EQ(items.size(), 13u);
  EXPECT_EQ(U8(items[7].second), "0:conststr:HOST15");
  EXPECT_EQ(U8(items[8].second), "65536:str:0");
  EXPECT_EQ(U8(items[9].second), "0:pint:0");
  EXPECT_EQ(U8(items[12].first), "12");
}

// The length field counts the encoded text and not the bytes: an encoded text of four units would
// be announced as 5.
TEST(KxWebParamsStringRequest, ByteArrayTravelsAsConstStreamWithItsEncodedLengthPlusOne) {
  std::vector<uint8_t> bytes(100);
  // The cast wraps modulo 256, so the values spread over the byte range; index 37 gives 259,
  // stored as 3.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  const CComVariant array = ByteArray(bytes);
  // A by-reference array is sent as the array it points to.
  SAFEARRAY* target = array.parray;
  VARIANT byReference;
  VariantInit(&byReference);
  // This variant only borrows: it points at the local target, which must stay in scope, while the
  // array still belongs to the first variant. It is therefore never cleared.
  byReference.vt = VT_BYREF | VT_ARRAY | VT_UI1;
  byReference.pparray = &target;
  for (const VARIANT* value : {static_cast<const VARIANT*>(&array), static_cast<const VARIANT*>(&byReference)}) {
    const std::vector<TKxArg> arguments = {TKxArg::Variant(*value)};
    const auto items = ItemsOf(KxWebParamsString::BuildRequest(Metadata(), arguments, {}));
    ASSERT_EQ(items.size(), 7u);
    const std::u16string& item = items[6].second;
    // The first colon ends the length and the second ends the type; what follows is the encoded
    // value.
    const size_t first = item.find(u':');
    const size_t second = item.find(u':', first + 1);
    const std::u16string encoded = item.substr(second + 1);
    EXPECT_EQ(U8(item.substr(0, second + 1)), std::to_string(encoded.size() + 1) + ":conststream:");
    EXPECT_EQ(Base64DecodeBytes(encoded), bytes);
  }
}

// A variant argument may carry null, empty or a byte array, but not a number, a string or an array
// of strings. Plain numbers and strings have argument kinds of their own. An out kind outside the
// enumeration is refused as well, instead of being sent as some default template.
TEST(KxWebParamsStringRequest, ValuesThatCannotTravelAreRefused) {
  CComVariant number(LONG{5});
  CComVariant text(u"words");
  CComVariant strings;
  strings.vt = VT_ARRAY | VT_BSTR;
  strings.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
  for (const VARIANT* value : {static_cast<const VARIANT*>(&number), static_cast<const VARIANT*>(&text),
                               static_cast<const VARIANT*>(&strings)}) {
    const std::vector<TKxArg> arguments = {TKxArg::Variant(*value)};
    try {
      KxWebParamsString::BuildRequest(Metadata(), arguments, {});
      // Reached only when BuildRequest returns normally; without it a value that was wrongly
      // accepted would pass the test unnoticed.
      ADD_FAILURE() << "accepted a variant of type " << value->vt;
    } catch (const EOleException& error) {
      EXPECT_EQ(error.ErrorCode(), kWebParamsErrorCode);
      EXPECT_EQ(error.Message(), u"Unsupported parameter type!");
    }
  }
  const std::vector<Kind> unknownOut = {static_cast<Kind>(99)};
  EXPECT_THROW(KxWebParamsString::BuildRequest(Metadata(), {}, unknownOut), EOleException);
}

TEST(KxWebParamsStringItems, ReadBackWithTheirLengthTypeAndValue) {
  KxWebParamsString params;
  params.AddItem(0, 0, u"x:y", TKxItemType::ConstStr);
  // An item without a value loses the length it was given: 7 goes in, and -1 with an empty value
  // is read back.
  params.AddItem(1, 7, std::nullopt, TKxItemType::Stream);
  params.AddItem(2, 65536, u"0", TKxItemType::Str);
  KxWebParamsString parsed(params.GetText());
  // The constructor only takes the text; the items are read after Parse has run.
  parsed.Parse();
  ASSERT_EQ(parsed.Count(), 3);
  const TKxItem first = parsed.GetItem(0);
  EXPECT_EQ(first.Length, 0);
  EXPECT_EQ(first.Type, TKxItemType::ConstStr);
  EXPECT_EQ(first.Value, u"x:y");
  const TKxItem second = parsed.GetItem(1);
  EXPECT_EQ(second.Length, -1);
  EXPECT_EQ(second.Type, TKxItemType::Stream);
  EXPECT_EQ(second.Value, u"");
  EXPECT_EQ(parsed.GetItem(2).Length, 65536);
}

// The whole name has to match: "pin" is not accepted as a short form of pint and falls back like
// any other unknown name.
TEST(KxWebParamsStringItems, TypeNamesIgnoreCaseAndUnknownOnesCountAsConstStr) {
  const std::pair<std::u16string, TKxItemType> cases[] = {
      {u"int", TKxItemType::Int},       {u"PINT", TKxItemType::PInt},         {u"Str", TKxItemType::Str},
      {u"conststr", TKxItemType::ConstStr}, {u"STREAM", TKxItemType::Stream}, {u"ConstStream", TKxItemType::ConstStream},
      {u"float", TKxItemType::ConstStr}, {u"", TKxItemType::ConstStr},        {u"pin", TKxItemType::ConstStr},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(ItemTypeOfName(name), type) << U8(name);
}

TEST(KxWebParamsStringItems, NamedItemOfAnOrdinaryRecord) {
  // These values are plain texts without the length:type: prefix, so they are looked up by name
  // and returned whole. Inside the quotes a doubled backslash stands for one, hence "C:\rec"
  // below. A name that is absent gives an empty text and no error.
  KxWebParamsString params(u"{\r\nServer: \"http://h:8080\",\r\nFilePath: \"C:\\\\rec\"\r\n}\r\n");
  params.Parse();
  EXPECT_EQ(params.GetNamedItem(u"server"), u"http://h:8080");
  EXPECT_EQ(params.GetNamedItem(u"FILEPATH"), u"C:\\rec");
  EXPECT_EQ(params.GetNamedItem(u"UnitTest"), u"");
}

// Expects the answer to be rejected as a whole, with one fixed code and message whatever the
// defect. Out values are requested even for failed calls, so a bad out item cannot go unnoticed
// because of the answer's code.
void ExpectInvalidData(const std::u16string& answer, const std::vector<Kind>& outs = {Kind::WideString}) {
  try {
    KxWebParamsString::ProcessServerAnswer(answer, outs, true);
    ADD_FAILURE() << "accepted " << U8(answer);
  } catch (const EOleSysError& error) {
    EXPECT_EQ(error.ErrorCode(), E_UNEXPECTED) << U8(answer);
    EXPECT_EQ(error.Message(), kInvalidDataMessage) << U8(answer);
  }
}

TEST(KxWebParamsStringAnswer, AnswersWithoutTheirTrailingItemsFailTheCall) {
  ExpectInvalidData(u"");
  ExpectInvalidData(u"{}");
  ExpectInvalidData(Answer({u"0:int:0"}));
  // Three items are still one short of the four trailing ones, even though the last looks like a
  // valid code.
  ExpectInvalidData(Answer({u"0:str:", u"0:str:", u"0:int:0"}));
}

TEST(KxWebParamsStringAnswer, MalformedItemsFailTheCall) {
  // The first four answers break the shape of an out item: a missing colon, a missing second
  // colon, or a length that is not a number. The fifth has a good out item but a broken message.
  // The last has the right shape and fails only when its value is decoded.
  const std::vector<std::vector<std::u16string>> answers = {
      WithTrailer({u"no colon at all"}, u"0"),
      WithTrailer({u"0:only one colon"}, u"0"),
      WithTrailer({u"x:str:length is not a number"}, u"0"),
      WithTrailer({u":str:empty length"}, u"0"),
      WithTrailer({u"0:str:fine"}, u"0", u"message without colons"),
      WithTrailer({u"0:stream:not*base64!"}, u"0"),
  };
  for (const auto& items : answers) ExpectInvalidData(Answer(items));
  // The items must be named by their index: a gap is a missing item.
  ExpectInvalidData(u"{\r\n0: \"0:str:\",\r\n1: \"0:str:\",\r\n2: \"0:str:\",\r\n4: \"0:int:0\"\r\n}\r\n");
}

TEST(KxWebParamsStringAnswer, TextThatIsNoRecordFailsWithTheReadersReason) {
  const std::u16string answer = u"x{A:1}";
  try {
    KxWebParamsString::ProcessServerAnswer(answer, {}, true);
    ADD_FAILURE() << "accepted text that is no record";
  } catch (const EOleSysError& error) {
    EXPECT_EQ(error.ErrorCode(), E_UNEXPECTED);
    const std::string message = U8(error.Message());
    // Finding the text at position 0 makes this a test for a prefix. The reader's own reason comes
    // first, and the offending text is quoted further on.
    EXPECT_EQ(message.rfind("Server Error: Syntax error in line #1", 0), 0u) << message;
    EXPECT_NE(message.find(" in FRec: \r\n x{A:1}."), std::string::npos) << message;
  }
}

// The code must be a complete decimal number within 32 bits, with an optional sign. Trailing
// letters, a lone sign, a leading space or 2147483648, one above the largest value, all give
// kWebParamsErrorCode, so an unreadable code never passes for success. The message, detail and
// performance text are still delivered.
TEST(KxWebParamsStringAnswer, ErrorCodeMessageDetailAndPerformanceText) {
  struct Case {
    std::u16string codeItem;
    int32_t code;
  } cases[] = {
      {u"0", 0},
      {u"-2147220427", static_cast<int32_t>(0x80040435u)},
      {u"1001", 1001},
      {u"+7", 7},
      {u"12a", kWebParamsErrorCode},
      {u"", kWebParamsErrorCode},
      {u"-", kWebParamsErrorCode},
      {u"2147483648", kWebParamsErrorCode},
      {u" 5", kWebParamsErrorCode},
  };
  for (const Case& c : cases) {
    const TKxServerAnswer answer = KxWebParamsString::ProcessServerAnswer(
        Answer(WithTrailer({}, c.codeItem, u"0:str:the message", u"0:str:the: detail")), {}, false);
    EXPECT_EQ(answer.Error.Code, c.code) << U8(c.codeItem);
    EXPECT_EQ(answer.Error.Message, u"the message");
    EXPECT_EQ(answer.Error.Detail, u"the: detail");
    EXPECT_EQ(answer.PerformanceText, u"perf 12ms");
  }
}

TEST(KxWebParamsStringAnswer, EscapedAndCountedFormsOfOneAnswerGiveTheSameResult) {
  const std::vector<std::u16string> items =
      WithTrailer({u"0:str:out \"one\"", u"0:pint:42"}, u"7", u"0:str:said \"no\"", u"0:str:a\\b");
  // The writer escapes short values: such an answer takes the full reader.
  const std::u16string escaped = Answer(items);
  // The same items, each in the counted form: the answer is read in place.
  std::u16string counted = u"{";
  for (size_t i = 0; i < items.size(); ++i) {
    // One backslash, eight digits, one backslash and the terminator take 11 of these 16 chars.
    char head[16];
    // The count is that of the item's UTF-16 units: "0:pint:42" has nine and gets the head
    // \00000009\. Since the reader takes that many units as they are, quotes and backslashes in
    // the item stay unescaped.
    std::snprintf(head, sizeof head, "\\%08zX\\", items[i].size());
    counted += (i ? u",\r\n" : u"\r\n") + Number(static_cast<int64_t>(i)) + u": " + KxFromUtf8(head) + items[i];
  }
  counted += u"\r\n}\r\n";
  std::vector<TPlainItem> plain;
  // These two checks prove that the texts really take different paths; if both were read the same
  // way, the comparison below would show nothing.
  ASSERT_FALSE(ReadPlainRecord(escaped, plain));
  ASSERT_TRUE(ReadPlainRecord(counted, plain));

  const std::vector<Kind> outs = {Kind::WideString, Kind::Integer};
  for (const std::u16string& text : {escaped, counted}) {
    // The code is 7, so the out values appear only because the last argument asks for them on
    // failed calls too.
    const TKxServerAnswer answer = KxWebParamsString::ProcessServerAnswer(text, outs, true);
    EXPECT_EQ(answer.Error.Code, 7);
    EXPECT_EQ(answer.Error.Message, u"said \"no\"");
    EXPECT_EQ(answer.Error.Detail, u"a\\b");
    EXPECT_EQ(answer.PerformanceText, u"perf 12ms");
    // The type is asserted before the union member is read, since a variant of another type would
    // make bstrVal a meaningless pointer.
    ASSERT_EQ(answer.OutValues[0].vt, VT_BSTR);
    EXPECT_EQ(std::u16string(answer.OutValues[0].bstrVal), u"out \"one\"");
    EXPECT_EQ(answer.OutValues[1].vt, VT_I4);
    EXPECT_EQ(answer.OutValues[1].lVal, 42);
  }
}

// The answer may hold fewer out items than the call expects. With none present, items 0 and 1 are
// the performance text and the detail; matching by index alone would return "0:str:perf 12ms" as
// the first value. Missing values must stay VT_EMPTY instead, whether or not filling is forced.
TEST(KxWebParamsStringAnswer, OutValuesNeverComeFromTheTrailingItems) {
  const std::vector<Kind> outs = {Kind::WideString, Kind::Integer};
  for (const bool fillAlways : {false, true}) {
    const TKxServerAnswer answer = KxWebParamsString::ProcessServerAnswer(Answer(WithTrailer({}, u"0")), outs, fillAlways);
    ASSERT_EQ(answer.OutValues.size(), 2u);
    EXPECT_EQ(answer.OutValues[0].vt, VT_EMPTY);
    EXPECT_EQ(answer.OutValues[1].vt, VT_EMPTY);
    EXPECT_EQ(answer.PerformanceText, u"perf 12ms");
  }
  // One out item present, the second expected value missing.
  const TKxServerAnswer partial =
      KxWebParamsString::ProcessServerAnswer(Answer(WithTrailer({u"0:str:first"}, u"0")), outs, false);
  EXPECT_EQ(partial.OutValues[0].vt, VT_BSTR);
  EXPECT_EQ(std::u16string(partial.OutValues[0].bstrVal), u"first");
  // Item 1 of this answer is the performance text, so the second value stays empty although an
  // item with that index exists.
  EXPECT_EQ(partial.OutValues[1].vt, VT_EMPTY);
}

// In these cases the result has the type of the declared kind, or is a string for the variant
// kind, and a mismatch gives the zero or empty value. A number is taken only from a pint item and
// a text only from a str item, so "0:str:12" gives the integer 0 and "0:pint:12" an empty string.
// Unreadable or overflowing numbers give 0, and a boolean is true for a readable number other than
// zero.
TEST(KxWebParamsStringAnswer, OutValuesByItemTypeAndDeclaredKind) {
  struct Case {
    std::u16string item;
    Kind kind;
    VARTYPE vt;
    int64_t number;  // for numbers and booleans (VARIANT_TRUE is -1)
    std::u16string text;
  } cases[] = {
      {u"0:pint:42", Kind::Integer, VT_I4, 42, {}},
      {u"0:PINT:-7", Kind::Integer, VT_I4, -7, {}},
      {u"0:pint:4x", Kind::Integer, VT_I4, 0, {}},
      {u"0:pint:2147483648", Kind::Integer, VT_I4, 0, {}},
      {u"0:pint:9000000000", Kind::Int64, VT_I8, 9000000000LL, {}},
      {u"0:pint:abc", Kind::Int64, VT_I8, 0, {}},
      {u"0:pint:3", Kind::Boolean, VT_BOOL, -1, {}},
      {u"0:pint:0", Kind::Boolean, VT_BOOL, 0, {}},
      {u"0:pint:yes", Kind::Boolean, VT_BOOL, 0, {}},
      {u"0:pint:12", Kind::WideString, VT_BSTR, 0, u""},
      {u"65536:str:a:b", Kind::WideString, VT_BSTR, 0, u"a:b"},
      {u"0:Str:text", Kind::AnsiString, VT_BSTR, 0, u"text"},
      {u"-1:str:", Kind::WideString, VT_BSTR, 0, u""},
      {u"0:str:12", Kind::Integer, VT_I4, 0, {}},
      {u"0:str:1", Kind::Boolean, VT_BOOL, 0, {}},
      {u"0:conststr:text", Kind::WideString, VT_BSTR, 0, u""},
      {u"0:int:5", Kind::Integer, VT_I4, 0, {}},
      {u"0:conststream:QUI=", Kind::Variant, VT_BSTR, 0, u""},
      {u"0:whatever:text", Kind::WideString, VT_BSTR, 0, u""},
  };
  for (const Case& c : cases) {
    const std::vector<Kind> outs = {c.kind};
    const TKxServerAnswer answer = KxWebParamsString::ProcessServerAnswer(Answer(WithTrailer({c.item}, u"0")), outs, false);
    const CComVariant& value = answer.OutValues[0];
    ASSERT_EQ(value.vt, c.vt) << U8(c.item);
    // Each type keeps its value in a different union member, so the member is chosen by the type
    // asserted just before.
    switch (c.vt) {
      case VT_I4:
        EXPECT_EQ(value.lVal, c.number) << U8(c.item);
        break;
      case VT_I8:
        EXPECT_EQ(value.llVal, c.number) << U8(c.item);
        break;
      case VT_BOOL:
        EXPECT_EQ(value.boolVal, c.number) << U8(c.item);
        break;
      default:
        EXPECT_EQ(std::u16string(value.bstrVal), c.text) << U8(c.item);
    }
    // Unlike a malformed length, an unusable value does not fail the call: the server's code of 0
    // is kept.
    EXPECT_EQ(answer.Error.Code, 0) << U8(c.item);
  }
}

// The item type wins over the declared kind here, so even an integer out value becomes a byte
// array. "QUI=" is Base64 for the two bytes of "AB". The length of -1 sets no limit on the data.
TEST(KxWebParamsStringAnswer, StreamItemsDecodeToByteArraysWhateverTheDeclaredKind) {
  for (const Kind kind : {Kind::Variant, Kind::WideString, Kind::Integer}) {
    const std::vector<Kind> outs = {kind};
    const TKxServerAnswer answer =
        KxWebParamsString::ProcessServerAnswer(Answer(WithTrailer({u"-1:stream:QUI="}, u"0")), outs, false);
    EXPECT_EQ(BytesOf(answer.OutValues[0]), (std::vector<uint8_t>{'A', 'B'}));
  }
  const std::vector<Kind> outs = {Kind::Variant};
  const TKxServerAnswer empty = KxWebParamsString::ProcessServerAnswer(Answer(WithTrailer({u"-1:stream:"}, u"0")), outs, false);
  // A stream without data is an array of zero bytes, not an empty variant; BytesOf also checks the
  // type.
  EXPECT_TRUE(BytesOf(empty.OutValues[0]).empty());
}

TEST(KxWebParamsStringAnswer, FailedCallsFillOutValuesOnlyWhenAskedAndKeepTheServersCode) {
  const std::vector<Kind> outs = {Kind::WideString, Kind::Integer};
  const std::u16string text =
      Answer(WithTrailer({u"0:conststr:ignored", u"0:pint:9"}, u"1234", u"0:str:failed", u"0:str:"));
  // A nonzero code without forced filling leaves the out values untouched, even though usable
  // items are present.
  const TKxServerAnswer skipped = KxWebParamsString::ProcessServerAnswer(text, outs, false);
  EXPECT_EQ(skipped.Error.Code, 1234);
  EXPECT_EQ(skipped.OutValues[0].vt, VT_EMPTY);
  EXPECT_EQ(skipped.OutValues[1].vt, VT_EMPTY);
  const TKxServerAnswer filled = KxWebParamsString::ProcessServerAnswer(text, outs, true);
  // An item of an argument type leaves its value empty but does not change the server's code.
  EXPECT_EQ(filled.Error.Code, 1234);
  EXPECT_EQ(std::u16string(filled.OutValues[0].bstrVal), u"");
  EXPECT_EQ(filled.OutValues[1].lVal, 9);
}

// Any nonzero code raises, including positive ones such as 1001, so the test is not for the sign
// bit of an HRESULT. The detail is used when it has text, otherwise the message; when both are
// empty the error is still raised, with an empty text.
TEST(KxWebParamsStringAnswer, RaiseQuillonErrorPrefersTheDetail) {
  EXPECT_NO_THROW(RaiseQuillonError({0, u"message", u"detail"}));
  const struct {
    TQuillonErrorInfo error;
    std::u16string message;
  } cases[] = {
      {{1001, u"message", u"detail"}, u"detail"},
      {{static_cast<int32_t>(0x80040000u), u"message", u""}, u"message"},
      {{kWebParamsErrorCode, u"", u""}, u""},
  };
  for (const auto& c : cases) {
    try {
      RaiseQuillonError(c.error);
      ADD_FAILURE() << "no error raised for code " << c.error.Code;
    } catch (const EOleException& error) {
      EXPECT_EQ(error.ErrorCode(), c.error.Code);
      EXPECT_EQ(error.Message(), c.message);
    }
  }
}

}  // namespace
