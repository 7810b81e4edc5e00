/*
 * Checks how packets are cut out of a byte stream, how bodies are signed and how long retries
 * pause. Bytes go in through Append, and Next then reports Completed, NeedMore or Unreadable;
 * after Completed, Packet() holds the kind, the pairs and the payload. A packet is a header such
 * as <R,5,k=v> followed by as many payload bytes as its size says. Chunk borders carry no meaning,
 * so the tests also split input inside headers and payloads. The signature tests compare with
 * fixed digests and with the test server's own signing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/server/wire_protocol.h"
#include "transport/http_thr_retry.h"
#include "transport/packet_parser.h"
#include "transport/packet_signature.h"

namespace {

// Feeds the chunks one by one and after each reads packets until the parser needs more or gives
// up; the events are "P:payload", "R:payload", "S:", "T:", "more" and "unreadable".
std::vector<std::string> Feed(TPacketParser& parser, const std::vector<std::string>& chunks) {
  std::vector<std::string> events;
  for (const std::string& chunk : chunks) {
    parser.Append(chunk);
    // One chunk can complete several packets, so Next is repeated until it stops giving them. Each
    // chunk therefore ends with exactly one "more" or "unreadable" event.
    for (;;) {
      const TPacketParser::Step step = parser.Next();
      if (step == TPacketParser::Step::NeedMore) {
        events.push_back("more");
        break;
      }
      if (step == TPacketParser::Step::Unreadable) {
        events.push_back("unreadable");
        break;
      }
      static const char kLetters[] = "-PRST";
      // The kind's number is the index into kLetters, so the enum has to keep the order P, R, S, T
      // from 1 to 4. A Final packet, written <R,...>, must be 2 to print as "R".
      events.push_back(std::string(1, kLetters[static_cast<int>(parser.Packet().kind)]) + ":" + parser.Packet().payload);
    }
  }
  return events;
}

struct ParserCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> events;
};

class PacketParserCases : public ::testing::TestWithParam<ParserCase> {};

// Compares the whole event list, so a missing or extra "more" fails just as a wrong payload does.
TEST_P(PacketParserCases, GivesThePacketsInOrder) {
  TPacketParser parser;
  EXPECT_EQ(Feed(parser, GetParam().chunks), GetParam().events);
}

// The size counts the bytes after the '>' of the header, whatever they are: in "<R,7><a,b>=>" the
// payload "<a,b>=>" is 7 bytes and its own brackets are not parsed. In HeaderSplitBeforeItsEnd the
// second chunk ends the header but brings only 3 of 5 bytes, hence a second "more" before "lo"
// completes the packet. The case name becomes part of the test name, so it must be unique and hold
// no spaces.
INSTANTIATE_TEST_SUITE_P(
    Packets, PacketParserCases,
    ::testing::Values(
        ParserCase{"OneFinal", {"<R,5,X-KX-ID=AB>hello"}, {"R:hello", "more"}},
        ParserCase{"TwoProgressThenFinal", {"<P,1>a<P,2>bc<R,3>def"}, {"P:a", "P:bc", "R:def", "more"}},
        ParserCase{"HeaderSplitBeforeItsEnd", {"<R,5", ",k=v>hel", "lo"}, {"more", "more", "R:hello", "more"}},
        ParserCase{"PayloadHoldsMarkup", {"<R,7><a,b>=>"}, {"R:<a,b>=>", "more"}},
        ParserCase{"OnlyTheFirstLetterCounts", {"<Rxyz,3>abc"}, {"R:abc", "more"}},
        ParserCase{"EmptyRetryAndSwitch", {"<T,0><S,0>"}, {"T:", "S:", "more"}},
        ParserCase{"PayloadInThreeParts", {"<P,6>ab", "cd", "ef<R,0>"}, {"more", "more", "P:abcdef", "R:", "more"}},
        ParserCase{"HtmlPage", {"<html><body>denied</body></html>"}, {"unreadable"}},
        ParserCase{"UnknownLetter", {"<X,5>hello"}, {"unreadable"}},
        ParserCase{"SizeNotANumber", {"<R,abc>hello"}, {"unreadable"}},
        ParserCase{"NegativeSize", {"<R,-5>hello"}, {"unreadable"}},
        ParserCase{"EmptySize", {"<R,>hello"}, {"unreadable"}},
        ParserCase{"NoComma", {"<R>hello"}, {"unreadable"}},
        ParserCase{"BytesBeforeTheHeader", {"junk<R,1>a"}, {"unreadable"}},
        ParserCase{"UnreadableAfterAGoodPacket", {"<P,1>a<Q,1>b"}, {"P:a", "unreadable"}},
        ParserCase{"NothingYet", {""}, {"more"}},
        ParserCase{"EachChunkExactlyOnePacket", {"<P,2>ab", "<P,1>c", "<R,4>defg"},
                   {"P:ab", "more", "P:c", "more", "R:defg", "more"}},
        ParserCase{"ChunkEndsAPacketAndStartsTheNext", {"<P,2>a", "b<R,3>x", "yz"},
                   {"more", "P:ab", "more", "R:xyz", "more"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Items after the size are kept only if they hold '=', so "junk" and the two empty items vanish.
// The first '=' divides name from value, which is why X-KX-ID yields "12=34".
TEST(PacketParser, KeepsOnlyPairsWithAnEqualsSign) {
  TPacketParser parser;
  parser.Append("<R,2,junk,HasProgress=Y,X-KX-ID=12=34,,>ok");
  ASSERT_EQ(parser.Next(), TPacketParser::Step::Completed);
  EXPECT_EQ(parser.Packet().pairs, (std::vector<std::u16string>{u"HasProgress=Y", u"X-KX-ID=12=34"}));
  EXPECT_EQ(PacketPair(parser.Packet().pairs, u"X-KX-ID"), u"12=34");
  EXPECT_EQ(PacketPair(parser.Packet().pairs, u"HasProgress"), u"Y");
  // Pair names are matched with their letter case, unlike the names in an HTTP header list.
  EXPECT_FALSE(PacketPair(parser.Packet().pairs, u"hasprogress").has_value());
}

// A second take gives an empty string, not the old payload again.
TEST(PacketParser, TakingThePayloadEmptiesItAndLeavesTheNextPacketWhole) {
  TPacketParser parser;
  parser.Append("<R,5>hello");
  ASSERT_EQ(parser.Next(), TPacketParser::Step::Completed);
  EXPECT_EQ(parser.TakePayload(), "hello");
  EXPECT_EQ(parser.Packet().payload, "");
  EXPECT_EQ(parser.TakePayload(), "");
  // The buffer now holds a whole packet and the header of the next. Taking "ok" must not disturb
  // that header, or the later "z" would have no packet to belong to.
  parser.Append("<R,2>ok<P,1>");
  ASSERT_EQ(parser.Next(), TPacketParser::Step::Completed);
  EXPECT_EQ(parser.TakePayload(), "ok");
  EXPECT_EQ(parser.Next(), TPacketParser::Step::NeedMore);
  parser.Append("z");
  ASSERT_EQ(parser.Next(), TPacketParser::Step::Completed);
  EXPECT_EQ(parser.Packet().payload, "z");
}

// With 3 of 10 payload bytes present, the header can already be read through the Pending methods,
// so a caller can act on its pairs before the payload is whole.
TEST(PacketParser, ShowsThePendingHeaderUntilThePayloadIsComplete) {
  TPacketParser parser;
  parser.Append("<R,10,HasProgress=N>abc");
  EXPECT_EQ(parser.Next(), TPacketParser::Step::NeedMore);
  EXPECT_TRUE(parser.HeaderRead());
  EXPECT_EQ(parser.PendingKind(), TPacketKind::Final);
  EXPECT_EQ(parser.PendingSize(), 10);
  EXPECT_EQ(parser.PendingPairs(), std::vector<std::u16string>{u"HasProgress=N"});
  // Seven bytes bring the payload to its ten; "<P" belongs to the next packet and has to stay in
  // the buffer.
  parser.Append("defghij<P");
  EXPECT_EQ(parser.Next(), TPacketParser::Step::Completed);
  EXPECT_FALSE(parser.HeaderRead());
  EXPECT_EQ(parser.Buffer(), "<P");
}

// A failure is lasting: even a well-formed packet appended later is not read, because after a bad
// header the place of the next one is unknown. Only Reset makes the parser usable again.
TEST(PacketParser, StaysUnreadableAndTakesNoPayload) {
  TPacketParser parser;
  parser.Append("<R,x>hello");
  EXPECT_EQ(parser.Next(), TPacketParser::Step::Unreadable);
  EXPECT_FALSE(parser.Failure().empty());
  parser.Append("<R,1>a");
  EXPECT_EQ(parser.Next(), TPacketParser::Step::Unreadable);
  EXPECT_EQ(parser.Packet().payload, "");
  parser.Reset();
  parser.Append("<R,1>a");
  EXPECT_EQ(parser.Next(), TPacketParser::Step::Completed);
}

TEST(PacketParser, BoundsItsBuffer) {
  {
    TPacketParser parser(16);
    // The size 20 is compared with the maximum of 16 as soon as the header is read, before a
    // single payload byte arrives.
    parser.Append("<R,20>");
    EXPECT_EQ(parser.Next(), TPacketParser::Step::Unreadable) << "a size beyond the maximum is refused at once";
  }
  {
    TPacketParser parser(16);
    parser.Append("<R,10>01234");
    EXPECT_EQ(parser.Next(), TPacketParser::Step::NeedMore);
    parser.Append("56789abcdef");  // 11 + 11 bytes pass 16
    // Asked without another call to Next, so Append itself has to notice that the limit is passed.
    EXPECT_TRUE(parser.Unreadable());
  }
  {
    TPacketParser parser;
    // No '>' comes within the header limit, so the parser gives up where it would otherwise keep
    // answering NeedMore.
    parser.Append("<R," + std::string(TPacketParser::kMaxHeaderBytes, '1'));
    EXPECT_EQ(parser.Next(), TPacketParser::Step::Unreadable) << "a header that never ends";
  }
}

TEST(PacketSignature, IsUpperCaseSha256OfTheGuidAndTheBytes) {
  // Known answer, computed apart from this code: SHA-256 of the GUID text followed by "hello".
  EXPECT_EQ(PacketSignature("hello"), "E9FCE5487B388BA0649A81F674E16FA5E8B3022459344F7FF68F00B6409231F4");
  // An empty body is signed too; the digest is then that of the GUID text alone.
  EXPECT_EQ(PacketSignature(""), "F0EBA3335EA370A7C9A70CD794084C1E70B5F5442904955B6C4EFBE55AA3A57B");
  // The test server signs alike, for any bytes.
  for (const std::string& bytes : {std::string("a"), std::string(1000, '\0'), std::string("\xC3\xA9t\xC3\xA9")})
    EXPECT_EQ(PacketSignature(bytes), kxtest::BodySignature(bytes));
  // The same text is asked for twice, so a second call must not depend on anything the first one
  // left behind.
  EXPECT_EQ(PacketSignatureDigits("hello").View(), u"E9FCE5487B388BA0649A81F674E16FA5E8B3022459344F7FF68F00B6409231F4");
  EXPECT_EQ(PacketSignatureDigits("hello").View(), u"E9FCE5487B388BA0649A81F674E16FA5E8B3022459344F7FF68F00B6409231F4");
  // Bytes over several hash blocks, and the digits of one text not left over in the next.
  const std::string longer(200, 'x');
  // The digits are plain ASCII, so copying them char by char into a wide string is an exact
  // conversion.
  const std::string expected = kxtest::BodySignature(longer);
  EXPECT_EQ(PacketSignatureDigits(longer).View(), std::u16string(expected.begin(), expected.end()));
  EXPECT_NE(PacketSignatureDigits("hellp").View(), PacketSignatureDigits("hello").View());
}

TEST(RetrySchedule, PausesBeforeEachRetry) {
  // The index is the attempt: attempt 0 starts at once, attempts 3 and 4 wait 3000 ms each, and
  // from attempt 7 on the pause stays at 10000 ms. Reaching attempt 10 costs 59 seconds of pauses
  // in all.
  const DWORD expected[] = {0, 1000, 2000, 3000, 3000, 5000, 5000, 10000, 10000, 10000, 10000};
  for (int attempt = 0; attempt < static_cast<int>(std::size(expected)); ++attempt)
    EXPECT_EQ(RetryDelayMilliseconds(attempt), expected[attempt]) << "attempt " << attempt;
  // A negative attempt gives no pause.
  EXPECT_EQ(RetryDelayMilliseconds(-1), 0u);
}

}  // namespace
