// Self-tests of the protocol layer: field records, typed items, packets and signatures, and the
// protocol server driven by a raw socket client.
#include <gtest/gtest.h>

#include <chrono>

#include "selftest_client.h"
#include "support/server/field_record.h"
#include "support/server/protocol_server.h"
#include "support/server/wire_protocol.h"

namespace kxtest {
namespace {

using namespace std::chrono_literals;

// --- field records ---------------------------------------------------------------------------

TEST(FieldRecordText, ValuesBelowSeventeenUnitsAreQuotedLongerOnesCounted) {
  // `value` is the item's content and `written` the exact text expected behind "ITEM: ".
  struct Case {
    std::string value;
    std::string written;
  };
  // A counted value is written as eight upper-case hexadecimal digits between backslashes,
  // followed by the raw text: 17 gives 00000011 and 26 gives 0000001A. Quotes and backslashes are
  // escaped in the quoted form, while an empty value still gets its pair of quotes.
  const Case cases[] = {
      {"", "\"\""},
      {"POST", "\"POST\""},
      {"say \"hi\" \\ ok", "\"say \\\"hi\\\" \\\\ ok\""},
      {std::string(16, 'x'), "\"" + std::string(16, 'x') + "\""},
      {std::string(17, 'x'), "\\00000011\\" + std::string(17, 'x')},
      {std::string(26, 'y'), "\\0000001A\\" + std::string(26, 'y')},
      // 15 characters, the last two bytes long: still quoted; 17 characters of which one is
      // outside the basic plane (a surrogate pair) count 18 units.
      {std::string(14, 'a') + "\xC3\xA9", "\"" + std::string(14, 'a') + "\xC3\xA9\""},
      {std::string(16, 'a') + "\xF0\x9F\x98\x80", "\\00000012\\" + std::string(16, 'a') + "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string text = WriteFieldRecord({{"ITEM", c.value}});
    EXPECT_EQ(text, "{\r\nITEM: " + c.written + "\r\n}\r\n");
    // Reading the text back must give the original value, so each case checks the writer and the
    // reader against each other as well as against the fixed text.
    const FieldItems back = ReadFieldRecord(text);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].first, "ITEM");
    EXPECT_EQ(back[0].second, c.value);
  }
  EXPECT_EQ(WriteFieldRecord({}), "{\r\n}\r\n");
  // The comma stands between items and not after the last one; the reader refuses a trailing
  // comma.
  EXPECT_EQ(WriteFieldRecord({{"A", "1"}, {"B", "2"}}), "{\r\nA: \"1\",\r\nB: \"2\"\r\n}\r\n");
}

TEST(FieldRecordText, ReadsOtherWritersForms) {
  struct Case {
    const char* text;
    FieldItems items;
  };
  // The reader accepts more than the writer produces: bare values, names with spaces, adjacent
  // quoted parts that are joined, and lower-case digits in a count. A count of 0000000a takes ten
  // characters including the colon, and 00000003 takes "aéz", which is three units but four bytes.
  // A backslash that starts no valid count is ordinary text.
  const Case cases[] = {
      {"{}", {}},
      {"  {\r\n}\r\n", {}},
      {"{A:1,B:two}", {{"A", "1"}, {"B", "two"}}},
      {"{A B:\"x\" \"y\"}", {{"A B", "xy"}}},
      {"{N:\\0000000a\\0123:56789}", {{"N", "0123:56789"}}},
      {"{N:\\x}", {{"N", "\\x"}}},
      {"{N:}", {{"N", ""}}},
      {"{N:\\00000003\\a\xC3\xA9z}", {{"N", "a\xC3\xA9z"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadFieldRecord(c.text), c.items);
  }
}

TEST(FieldRecordText, MalformedTextsAreRefused) {
  // In order: empty text, something before the brace, a trailing comma, a missing colon, a missing
  // closing brace, an open quote, a count of 9 with fewer characters left, and a wrong separator.
  const char* cases[] = {
      "", "x{A:1}", "{A:1,}", "{A 1}", "{A:1", "{A:\"open}", "{A:\\00000009\\short}", "{A:1;B:2}",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // Malformed text ends in an exception instead of a partly filled list, so a caller cannot
    // mistake a damaged record for a short one.
    EXPECT_THROW(ReadFieldRecord(text), FieldRecordError);
  }
}

TEST(TypedItems, ParseLengthTypeAndValue) {
  struct Case {
    const char* text;
    bool ok;
    long long length;
    const char* type;
    const char* value;
  };
  // Only the first two colons separate, so the value "a:b:c" keeps its own. The length must be an
  // integer, possibly negative, but it is not compared with the value: 0 with "Login" and 65536
  // with "0" both pass. The type keeps its letter case.
  const Case cases[] = {
      {"0:conststr:Login", true, 0, "conststr", "Login"},
      {"65536:str:0", true, 65536, "str", "0"},
      {"-1:str:", true, -1, "str", ""},
      {"5:str:a:b:c", true, 5, "str", "a:b:c"},
      {"0:PINT:42", true, 0, "PINT", "42"},
      {"plain", false, 0, "", ""},
      {"1:str", false, 0, "", ""},
      {"x:str:1", false, 0, "", ""},
      {"-:str:1", false, 0, "", ""},
      {":str:1", false, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto item = TypedItem::Parse(c.text);
    ASSERT_EQ(item.has_value(), c.ok);
    // A refused text yields no item, so there is nothing further to compare for it.
    if (!c.ok) continue;
    EXPECT_EQ(item->length, c.length);
    EXPECT_EQ(item->type, c.type);
    EXPECT_EQ(item->value, c.value);
    // Writing the parsed item gives back the very same text, which shows that parsing loses
    // nothing.
    EXPECT_EQ(item->Text(), c.text);
  }
  // `Str` fills in the length of its value, `Pint` writes 0 in that place, and `Null` is marked by
  // the length -1 with an empty value.
  EXPECT_EQ(TypedItem::Str("hello").Text(), "5:str:hello");
  EXPECT_EQ(TypedItem::Pint(-7).Text(), "0:pint:-7");
  EXPECT_EQ(TypedItem::Null().Text(), "-1:str:");
}

TEST(AnswerRecords, OutValuesComeFirstThenPerformanceDetailMessageCode) {
  // The arguments run code, message, detail, performance, but the record holds them the other way
  // round behind the out values. A code of 1001 therefore comes last, as item 5.
  const std::string text = AnswerRecord({TypedItem::Str("v0"), TypedItem::Pint(3)}, 1001, "msg", "det", "perf");
  const FieldItems items = ReadFieldRecord(text);
  const std::vector<std::string> expected = {"2:str:v0", "0:pint:3", "4:str:perf", "3:str:det", "3:str:msg",
                                             "0:pint:1001"};
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    // Items are named by their position, counted from 0 without gaps, so the names of the four
    // closing items shift with the number of out values.
    EXPECT_EQ(items[i].first, std::to_string(i));
    EXPECT_EQ(items[i].second, expected[i]);
  }
  // Without out values the four closing items are still written, so a reader can find the out
  // values by leaving off the last four.
  EXPECT_EQ(ReadFieldRecord(AnswerRecord({})).size(), 4u);
}

// --- signatures and packets -----------------------------------------------------------------

TEST(WirePackets, SignatureIsUpperHexSha256OfGuidAndBody) {
  // Known answers, computed outside this code base.
  EXPECT_EQ(BodySignature("hello"), "E9FCE5487B388BA0649A81F674E16FA5E8B3022459344F7FF68F00B6409231F4");
  // An empty body has a signature of its own; the empty final packets in the polling tests carry
  // exactly this one.
  EXPECT_EQ(BodySignature(""), "F0EBA3335EA370A7C9A70CD794084C1E70B5F5442904955B6C4EFBE55AA3A57B");
}

TEST(WirePackets, HeaderCarriesKindSizePairsAndSignature) {
  Packet hello = Packet::Final("hello");
  // A packet is a header in angle brackets with the kind, the payload size and optional pairs,
  // followed directly by the payload. The signature covers the payload and not the header.
  EXPECT_EQ(hello.Bytes(), "<R,5,X-KX-ID=" + BodySignature("hello") + ">hello");
  EXPECT_EQ(hello.HeaderSize(), hello.Bytes().size() - 5);

  hello.pairs = {{"HasProgress", "Y"}, {"k", "v"}};
  // Extra pairs keep their order and stand between the size and the signature.
  EXPECT_EQ(hello.Bytes(), "<R,5,HasProgress=Y,k=v,X-KX-ID=" + BodySignature("hello") + ">hello");

  hello.pairs.clear();
  // The wrong signature still appears under the usual name but with another value, so a client
  // meets a mismatch and not a missing pair.
  hello.signature = Packet::Signature::Wrong;
  const std::string wrong = hello.Bytes();
  EXPECT_EQ(wrong.size(), hello.HeaderSize() + 5);
  EXPECT_EQ(wrong.find(BodySignature("hello")), std::string::npos);
  EXPECT_NE(wrong.find("X-KX-ID="), std::string::npos);

  hello.signature = Packet::Signature::None;
  // `sizeText` replaces the computed size word for word while the payload stays as it is, which
  // allows headers that contradict their content.
  hello.sizeText = "five";
  EXPECT_EQ(hello.Bytes(), "<R,five>hello");

  // Progress, retry and switch packets have no signature pair; the size still counts the payload,
  // 2 for "50" and 0 for the empty ones.
  EXPECT_EQ(Packet::Progress("50").Bytes(), "<P,2>50");
  EXPECT_EQ(Packet::Retry().Bytes(), "<T,0>");
  EXPECT_EQ(Packet::Switch().Bytes(), "<S,0>");
}

TEST(WireAnswers, DownloadBodyFramesTheFile) {
  WireAnswer answer{.packets = {Packet::Final("rec")}};
  const std::string record = answer.packets[0].Bytes();
  // A plain download is simply appended: no marker separates the file from the record in the body.
  answer.download = Download{.bytes = "abcde"};
  EXPECT_EQ(answer.Body(), record + "abcde");

  answer.download = Download{.bytes = "abcde", .chunked = true, .chunkSizes = {3, 2}};
  // Each chunk is a four-byte length, highest byte first, followed by its data, and a zero length
  // ends the file: 4 + 3 + 4 + 2 + 4 = 17 bytes. The explicit 17 is needed because the literal
  // contains zero bytes, at which a plain conversion to string would stop.
  EXPECT_EQ(answer.Body(), record + std::string("\0\0\0\3abc\0\0\0\2de\0\0\0\0", 17));
  // Bytes not covered by `chunkSizes` go into one last chunk: after 2 bytes the remaining 3 follow
  // together. `terminated = false` leaves out the closing zero length, which gives 4 + 2 + 4 + 3 =
  // 13 bytes.
  answer.download = Download{.bytes = "abcde", .chunked = true, .chunkSizes = {2}, .terminated = false};
  EXPECT_EQ(answer.Body(), record + std::string("\0\0\0\2ab\0\0\0\3cde", 13));
  // A chunk announced longer than the bytes left: a truncated download.
  answer.download = Download{.bytes = "ab", .chunked = true, .chunkSizes = {0x01000000}, .terminated = false};
  // The announced size 0x01000000 goes out as the bytes 1, 0, 0, 0, which also pins down the byte
  // order; the two bytes that exist follow it.
  EXPECT_EQ(answer.Body(), record + std::string("\1\0\0\0ab", 6));

  // The offset points to the first payload byte of the final packet, here three bytes before the
  // end for "rec".
  EXPECT_EQ(answer.FinalPayloadOffset(), record.size() - 3);
  // An answer made of progress packets alone has no final payload, so there is no offset to give.
  EXPECT_FALSE(WireAnswer{.packets = {Packet::Progress()}}.FinalPayloadOffset());
}

// --- the protocol server ----------------------------------------------------------------------

std::string ClientRecord(const std::string& function, const std::string& requestId,
                         const std::vector<std::string>& arguments = {}, long long sessionId = -1) {
  // A request record opens with six fixed items: function, request id, a counter (7 here), session
  // id, an empty session text and the project session id -1. The server reads them by position,
  // and the tests below check these same values.
  FieldItems items = {{"0", "0:conststr:" + function}, {"1", "0:conststr:" + requestId},
                      {"2", "0:int:7"},                 {"3", "0:int:" + std::to_string(sessionId)},
                      {"4", "0:conststr:"},             {"5", "0:int:-1"}};
  // Arguments follow as items 6, 7 and so on, named by the current size of the list. They are
  // passed as finished typed texts, for example "0:int:42".
  for (const std::string& argument : arguments) items.emplace_back(std::to_string(items.size()), argument);
  return WriteFieldRecord(items);
}

// Wraps a record in an HTTP request to the protocol's entry point. The signature covers
// `signedPart`, or the whole body if that is empty, so a test can sign just the record of an
// upload or deliberately sign something else. Content-Length counts the whole body in either case,
// and `extraHeaders` must end in CR LF.
std::string Post(const std::string& body, const std::string& extraHeaders = "", bool sign = true,
                 const std::string& signedPart = "") {
  std::string head = "POST /znbin/servlet/kxservlet/KxAPI_GeneralWebTreatment HTTP/1.1\r\nHost: x\r\n"
                     "Content-Type: text/html; charset=UTF-8\r\n";
  if (sign) head += "X-KX-ID: " + BodySignature(signedPart.empty() ? body : signedPart) + "\r\n";
  return head + extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The request id shared by most calls in these tests. A progress poll finds the answer to an
// earlier call by this id, so the call and its polls have to send the same one.
const char kId[] = "6F9619FF-8B86-D011-B42D-00C04FC964FF";

TEST(ProtocolServer, AnswersAScriptedCallAndKeepsIt) {
  ProtocolServer server;
  EXPECT_EQ(server.EntryUrl(), server.BaseUrl() + "/znbin/servlet/kxservlet/KxAPI_GeneralWebTreatment");
  // Scripts are queued by function name and not by URL, since all protocol calls go to the one
  // entry point.
  server.Enqueue("GetBug", {.packets = {Packet::Final("hello")}});
  RawClient client(server.Http().Port());
  ASSERT_TRUE(client.Send(Post(ClientRecord("GetBug", kId, {"0:int:42", "0:conststr:a:b", "65536:str:0"}, 12))));
  const auto response = client.ReadResponse();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "<R,5,X-KX-ID=" + BodySignature("hello") + ">hello");

  const auto calls = server.CallsOf("GetBug");
  ASSERT_EQ(calls.size(), 1u);
  // The reference points into the local copy `calls`, which stays alive until the end of the test.
  const ServerCall& call = calls[0];
  EXPECT_TRUE(call.signatureValid);
  EXPECT_TRUE(call.recordReadable) << call.recordError;
  EXPECT_FALSE(call.upload);
  EXPECT_EQ(call.requestId, kId);
  EXPECT_EQ(call.counter, 7);
  EXPECT_EQ(call.sessionId, 12);
  EXPECT_EQ(call.projectSessionId, -1);
  EXPECT_EQ(call.sessionText, "");
  ASSERT_EQ(call.arguments.size(), 3u);
  EXPECT_EQ(call.arguments[0].type, "int");
  EXPECT_EQ(call.arguments[0].value, "42");
  EXPECT_EQ(call.arguments[1].value, "a:b");
  // The length is kept as the client declared it, 65536, although the value itself is the single
  // character "0".
  EXPECT_EQ(call.arguments[2].length, 65536);
  EXPECT_EQ(call.http.Header("Content-Type"), "text/html; charset=UTF-8");
}

TEST(ProtocolServer, ScriptsComeFromTheQueueThenTheHandlerThenTheDefaults) {
  ProtocolServer server;
  server.Enqueue("F", {.packets = {FinalAnswer({TypedItem::Str("queued")})}});
  // `at(0)` throws if the call has no argument; all calls in this test send "x", so the handler's
  // answer reads "handled x".
  server.SetCallHandler("F", [](const ServerCall& call) {
    return WireAnswer{.packets = {FinalAnswer({TypedItem::Str("handled " + call.arguments.at(0).value)})}};
  });
  RawClient client(server.Http().Port());
  // The first F takes the queued answer, the second finds the queue empty and goes to the handler.
  // PingToServer has a built-in answer with one empty string, and a function with neither script
  // nor handler gets an error record that names it.
  const std::pair<std::string, std::string> expected[] = {
      {"F", AnswerRecord({TypedItem::Str("queued")})},
      {"F", AnswerRecord({TypedItem::Str("handled x")})},
      {"PingToServer", AnswerRecord({TypedItem::Str("")})},
      {"Other", AnswerRecord({}, -2147467259, "No answer scripted for Other")},
  };
  for (const auto& [function, record] : expected) {
    SCOPED_TRACE(function);
    ASSERT_TRUE(client.Send(Post(ClientRecord(function, kId, {"0:conststr:x"}))));
    const auto response = client.ReadResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, Packet::Final(record).Bytes());
  }
}

TEST(ProtocolServer, PingAnswersCarryMessagesAndCodes) {
  ProtocolServer server;
  server.EnqueuePing("Server goes down at noon");
  // With a code the text is sent twice, as the out value and as the error message. Without one, as
  // in the call above, it is just the out value.
  server.EnqueuePing("Session ended", 0x80040435);
  RawClient client(server.Http().Port());
  ASSERT_TRUE(client.Send(Post(ClientRecord("PingToServer", kId, {"0:int:1500", "65536:str:0"}))));
  EXPECT_EQ(client.ReadResponse()->body,
            Packet::Final(AnswerRecord({TypedItem::Str("Server goes down at noon")})).Bytes());
  ASSERT_TRUE(client.Send(Post(ClientRecord("PingToServer", kId, {"0:int:1500", "65536:str:0"}))));
  EXPECT_EQ(client.ReadResponse()->body,
            Packet::Final(AnswerRecord({TypedItem::Str("Session ended")}, 0x80040435, "Session ended")).Bytes());
  EXPECT_EQ(server.CallsOf("PingToServer").at(0).arguments.at(0).value, "1500");
}

// `sign` and `tamper` shape the request: no signature at all, or one computed over other text.
// `refuse` is the server's option, `valid` the verdict expected in the recorded call, and
// `scripted` whether the queued answer comes back.
struct SignatureCase {
  const char* name;
  bool sign;
  bool tamper;
  bool refuse;
  bool valid;
  bool scripted;
};

TEST(ProtocolServer, RequestSignatureIsChecked) {
  const SignatureCase cases[] = {
      {"signed", true, false, true, true, true},
      {"missing", false, false, true, false, false},
      {"wrong", true, true, true, false, false},
      {"wrong, not refused", true, true, false, false, true},
  };
  for (const SignatureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProtocolServer server({.refuseBadSignatures = c.refuse});
    server.Enqueue("F", {.packets = {Packet::Final("ok")}});
    RawClient client(server.Http().Port());
    const std::string record = ClientRecord("F", kId);
    // The tampered case signs the record plus one space, which gives a well-formed signature that
    // does not belong to the body sent.
    ASSERT_TRUE(client.Send(Post(record, "", c.sign, c.tamper ? record + " " : "")));
    const auto response = client.ReadResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body == Packet::Final("ok").Bytes(), c.scripted);
    if (!c.scripted) {
      EXPECT_NE(response->body.find("Request signature does not match"), std::string::npos);
    }
    // Refused calls are recorded as well, so a test can look at the verdict whichever way the
    // server answered.
    ASSERT_EQ(server.Calls().size(), 1u);
    // The last case shows that the verdict does not depend on the option: the scripted answer is
    // sent, yet the signature is still recorded as invalid.
    EXPECT_EQ(server.Calls()[0].signatureValid, c.valid);
  }
}

TEST(ProtocolServer, UnreadableRecordsAreAnsweredWithAnError) {
  // The cases fail at successive stages: no record at all, one item where six are required, a
  // first item without length and type, and a second item not named "1".
  const std::pair<const char*, std::string> cases[] = {
      {"not a record", "hello"},
      {"too few items", WriteFieldRecord({{"0", "0:conststr:F"}})},
      {"untyped item", WriteFieldRecord({{"0", "F"}, {"1", "0:conststr:x"}, {"2", "0:int:1"}, {"3", "0:int:1"},
                                        {"4", "0:conststr:"}, {"5", "0:int:1"}})},
      {"misnamed item", WriteFieldRecord({{"0", "0:conststr:F"}, {"x", "0:conststr:x"}})},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    ProtocolServer server;
    RawClient client(server.Http().Port());
    // The body is signed correctly each time, so the error can come from the record alone and not
    // from the signature check.
    ASSERT_TRUE(client.Send(Post(body)));
    const auto response = client.ReadResponse();
    ASSERT_TRUE(response);
    EXPECT_NE(response->body.find("Unreadable request record"), std::string::npos);
    ASSERT_EQ(server.Calls().size(), 1u);
    EXPECT_FALSE(server.Calls()[0].recordReadable);
    EXPECT_FALSE(server.Calls()[0].recordError.empty());
  }
}

TEST(ProtocolServer, UploadSplitsRecordAndFileAndSignsTheRecordOnly) {
  ProtocolServer server;
  // The long argument is far above 16 units and is written in the counted form, so the record must
  // be cut by its announced length and not by looking for its end.
  std::string record = ClientRecord("UploadFile", kId, {"0:conststr:" + std::string(300, 'r')});
  const std::string file = "0123456789";
  RawClient client(server.Http().Port());
  // X-KX-Content-Length gives the length of the record, which is where the file begins, while
  // Content-Length covers both. Passing the record as the signed part leaves the file out of the
  // signature.
  ASSERT_TRUE(client.Send(Post(record + file, "X-KX-Content-Length: " + std::to_string(record.size()) + "\r\n",
                               true, record)));
  ASSERT_TRUE(client.ReadResponse());
  const ServerCall call = server.Calls().at(0);
  EXPECT_TRUE(call.upload);
  EXPECT_TRUE(call.signatureValid);
  EXPECT_TRUE(call.recordReadable) << call.recordError;
  EXPECT_EQ(call.record, record);
  EXPECT_EQ(call.uploadedFile, file);
  EXPECT_EQ(call.function, "UploadFile");
  // The HTTP layer keeps the body unsplit: the record and the ten bytes of the file.
  EXPECT_EQ(call.http.body.size(), record.size() + 10);
}

TEST(ProtocolServer, ProgressPollsGetTheStoredAnswer) {
  ProtocolServer server;
  const Packet answer = FinalAnswer({TypedItem::Str("the result of a long call")});
  // The connection is dropped while the final payload is being sent, as if the network had failed.
  // The complete answer has to be kept on the server for a later poll.
  server.Enqueue("Long", {.packets = {Packet::Progress("10"), answer}, .dropInsideFinalPayload = true});
  RawClient first(server.Http().Port());
  ASSERT_TRUE(first.Send(Post(ClientRecord("Long", kId, {}, 5))));
  const auto cut = first.ReadUntilClose();
  ASSERT_TRUE(cut);
  const std::string whole = Packet::Progress("10").Bytes() + answer.Bytes();
  const std::string body = cut->substr(cut->find("\r\n\r\n") + 4);
  // Cut inside the final payload: its header and at least one payload byte arrived.
  EXPECT_GT(body.size(), whole.size() - answer.payload.size());
  EXPECT_LT(body.size(), whole.size());
  // What did arrive must be an unchanged beginning of the full answer.
  EXPECT_EQ(whole.compare(0, body.size(), body), 0);

  // The first connection was cut, so the poll needs a new one. The stored answer is found through
  // the request id and not through the connection.
  RawClient poll(server.Http().Port());
  ASSERT_TRUE(poll.Send(Post(ClientRecord("GetProgressData", kId, {"0:conststr:", "65536:str:0"}, 5))));
  // The poll returns the whole answer from its first packet, progress included, and not merely the
  // part that was lost.
  EXPECT_EQ(poll.ReadResponse()->body, whole);
  // An unknown request id: a signed, empty final packet that says there is no progress.
  ASSERT_TRUE(poll.Send(Post(ClientRecord("GetProgressData", "00000000-0000-0000-0000-000000000000"))));
  EXPECT_EQ(poll.ReadResponse()->body, "<R,0,HasProgress=N,X-KX-ID=" + BodySignature("") + ">");
  // The polls are counted under their own name and do not run the original call again.
  EXPECT_EQ(server.CallCount("Long"), 1u);
  EXPECT_EQ(server.CallCount("GetProgressData"), 2u);

  server.ForgetStoredAnswers();
  ASSERT_TRUE(poll.Send(Post(ClientRecord("GetProgressData", kId))));
  // Once the stored answers are gone, an id that was known before is treated like one that was
  // never seen.
  EXPECT_EQ(poll.ReadResponse()->body, "<R,0,HasProgress=N,X-KX-ID=" + BodySignature("") + ">");
}

TEST(ProtocolServer, ScriptedPollsAnswerInTurnAndTheLastRepeats) {
  ProtocolServer server;
  Packet hasProgress = Packet::Final("");
  // An empty final packet with HasProgress=Y is the counterpart of the N above: the result is not
  // there yet and the client should ask again.
  hasProgress.pairs = {{"HasProgress", "Y"}};
  server.Enqueue("Long", {.packets = {hasProgress},
                          .polls = {WireAnswer{.packets = {Packet::Progress("50"), hasProgress}},
                                    WireAnswer{.packets = {Packet::Final("done")}}}});
  RawClient client(server.Http().Port());
  ASSERT_TRUE(client.Send(Post(ClientRecord("Long", kId))));
  EXPECT_EQ(client.ReadResponse()->body, hasProgress.Bytes());
  // Two polls are scripted but three are sent. The first gets progress with another HasProgress=Y,
  // the second gets "done", and the third gets "done" again because the last entry is repeated.
  const std::string expected[] = {Packet::Progress("50").Bytes() + hasProgress.Bytes(),
                                  Packet::Final("done").Bytes(), Packet::Final("done").Bytes()};
  for (const std::string& body : expected) {
    ASSERT_TRUE(client.Send(Post(ClientRecord("GetProgressData", kId))));
    EXPECT_EQ(client.ReadResponse()->body, body);
  }
}

TEST(ProtocolServer, DownloadsCarryTheRecordLengthAndTheFile) {
  struct Case {
    const char* name;
    Download download;
    // The bytes expected behind the record, including any chunk lengths.
    std::string fileOnWire;
  };
  const Case cases[] = {
      {"plain", {.bytes = "file bytes"}, "file bytes"},
      {"chunked", {.bytes = "abcde", .chunked = true, .chunkSizes = {3, 2}},
       std::string("\0\0\0\3abc\0\0\0\2de\0\0\0\0", 17)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProtocolServer server;
    const Packet record = FinalAnswer({TypedItem::Str("C:\\temp\\x.txt")});
    server.Enqueue("Download", {.packets = {record}, .download = c.download});
    RawClient client(server.Http().Port());
    ASSERT_TRUE(client.Send(Post(ClientRecord("Download", kId))));
    const auto response = client.ReadResponse();
    ASSERT_TRUE(response);
    // The header tells the client where the record ends and the file begins. It counts the
    // complete packet with its header, not just the payload.
    EXPECT_EQ(response->Header("X-KX-Content-Length"), std::to_string(record.Bytes().size()));
    // The chunked framing inside the body is announced by this header, which must be absent for a
    // plain file, or a client would take the first file bytes for a length.
    EXPECT_EQ(response->Header("X-KX-Transfer-Encoding").has_value(), c.download.chunked);
    EXPECT_EQ(response->body, record.Bytes() + c.fileOnWire);
  }
}

TEST(ProtocolServer, WritesFollowPacketsAndCuts) {
  ProtocolServer server;
  const Packet p1 = Packet::Progress("1"), p2 = Packet::Progress("2"), r = Packet::Final("end");
  // Each packet is written by itself, 150 ms after the one before, so that the client can observe
  // them as separate reads.
  server.Enqueue("F", {.packets = {p1, p2, r}, .packetPerWrite = true, .writeGap = 150ms});
  // The answer to D starts with these same bytes, so their length locates the start of the file
  // within the body.
  const std::string record = FinalAnswer({}).Bytes();
  // A chunk header cut 2 + 2 bytes.
  server.Enqueue("D", {.packets = {FinalAnswer({})},
                       .download = Download{.bytes = "xyz", .chunked = true},
                       .splitAt = {record.size() + 2},
                       .writeGap = 150ms});
  RawClient client(server.Http().Port());
  ASSERT_TRUE(client.Send(Post(ClientRecord("F", kId))));
  const auto response = client.ReadResponse();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, p1.Bytes() + p2.Bytes() + r.Bytes());
  // Three packets give three reads. The first also holds the HTTP head, so only the sizes of the
  // second and third are compared.
  ASSERT_EQ(client.ReadSizes().size(), 3u);
  EXPECT_EQ(client.ReadSizes()[1], p2.Bytes().size());
  EXPECT_EQ(client.ReadSizes()[2], r.Bytes().size());

  // A client of its own keeps the read sizes of this answer apart from those of the first one.
  RawClient download(server.Http().Port());
  ASSERT_TRUE(download.Send(Post(ClientRecord("D", kId))));
  const auto file = download.ReadResponse();
  ASSERT_TRUE(file);
  EXPECT_EQ(file->body, record + std::string("\0\0\0\3xyz\0\0\0\0", 11));
  ASSERT_EQ(download.ReadSizes().size(), 2u);
  // The cut falls two bytes into the chunk length, so the second read holds the other 2 length
  // bytes, the 3 bytes of the file and the 4 of the closing zero length. Without `chunkSizes` the
  // whole file forms one chunk.
  EXPECT_EQ(download.ReadSizes()[1], 2u + 3u + 4u);
}

TEST(ProtocolServer, HttpExtrasAndFaultsPassThrough) {
  ProtocolServer server;
  server.Enqueue("Login", {.packets = {Packet::Final("in")},
                           .headers = {{"Set-Cookie", "JSESSIONID=1; Path=/; HttpOnly"}},
                           .gzip = true});
  server.Enqueue("Stall", {.packets = {Packet::Final("never")}, .stall = true});
  server.Enqueue("Bad", {.packets = {Packet::Final("x")}, .httpStatus = 503});
  RawClient client(server.Http().Port());
  ASSERT_TRUE(client.Send(Post(ClientRecord("Login", kId))));
  const auto login = client.ReadResponse();
  ASSERT_TRUE(login);
  EXPECT_EQ(login->Header("Set-Cookie"), "JSESSIONID=1; Path=/; HttpOnly");
  EXPECT_EQ(login->Header("Content-Encoding"), "gzip");
  // The client does not inflate the body, so it must differ from the plain packet; this shows that
  // the content was really compressed and not just labelled so.
  EXPECT_NE(login->body, Packet::Final("in").Bytes());

  // Bad is called before Stall because the stalled call leaves the connection without an answer,
  // and no later one could be read from it.
  ASSERT_TRUE(client.Send(Post(ClientRecord("Bad", kId))));
  EXPECT_EQ(client.ReadResponse()->status, 503);

  ASSERT_TRUE(client.Send(Post(ClientRecord("Stall", kId))));
  // The call is recorded even though its answer is held back, so a test can wait for it without
  // reading anything.
  EXPECT_TRUE(server.WaitForCalls("Stall", 1, 2s));
  EXPECT_FALSE(client.ReadResponse(300ms));
}

TEST(ProtocolServer, OtherPathsAndMethods) {
  ProtocolServer server;
  RawClient client(server.Http().Port());
  ASSERT_TRUE(client.Send("GET /znbin/servlet/kxservlet HTTP/1.1\r\nHost: x\r\n\r\n"));
  const auto probe = client.ReadResponse();
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->status, 200);
  // A GET on the servlet path is answered with a page that starts with a tag, without any protocol
  // record being sent.
  EXPECT_EQ(probe->body.find('<'), 0u);
  ASSERT_TRUE(client.Send("POST /elsewhere HTTP/1.1\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_EQ(client.ReadResponse()->status, 404);
  // Neither the GET nor the POST to another path counts as a protocol call, so both leave the list
  // empty.
  EXPECT_TRUE(server.Calls().empty());
  // A raw answer queued on the entry point goes before the protocol (e.g. a proxy's page).
  server.Http().Enqueue("/znbin/servlet/kxservlet/KxAPI_GeneralWebTreatment",
                        HttpResponse::Text(200, "<html>proxy says no</html>", "text/html"));
  // The protocol layer would answer this unscripted call with an error record; receiving the page
  // proves that the HTTP queue is asked first.
  ASSERT_TRUE(client.Send(Post(ClientRecord("F", kId))));
  EXPECT_EQ(client.ReadResponse()->body, "<html>proxy says no</html>");
}

TEST(ProtocolServer, WaitForCallsTimesOutAndClearCallsForgets) {
  ProtocolServer server;
  EXPECT_FALSE(server.WaitForCalls("F", 1, 50ms));
  RawClient client(server.Http().Port());
  ASSERT_TRUE(client.Send(Post(ClientRecord("F", kId))));
  // F has no script, yet it counts as a call as soon as it is received, whatever answer it gets.
  EXPECT_TRUE(server.WaitForCalls("F", 1, 2s));
  // The number is the total to be reached and not a number of further calls: one call has been
  // made, so waiting for two runs out of time.
  EXPECT_FALSE(server.WaitForCalls("F", 2, 50ms));
  server.ClearCalls();
  EXPECT_EQ(server.CallCount("F"), 0u);
}

}  // namespace
}  // namespace kxtest
