// Self-tests of the switches for long-running servers: no captured history, a bound on the
// answers kept for polls.
#include <gtest/gtest.h>

#include "selftest_client.h"
#include "support/server/field_record.h"
#include "support/server/protocol_server.h"

namespace kxtest {
namespace {

std::string SignedPost(const std::string& function, const std::string& requestId) {
  // Six items are the fewest ReadServerCall accepts, so these calls carry no arguments. The
  // signature and Content-Length both come from the finished body, which is why it is built first.
  const std::string body = WriteFieldRecord({{"0", "0:conststr:" + function}, {"1", "0:conststr:" + requestId},
                                             {"2", "0:int:1"}, {"3", "0:int:-1"}, {"4", "0:conststr:"},
                                             {"5", "0:int:-1"}});
  return "POST /s/KxAPI_GeneralWebTreatment HTTP/1.1\r\nHost: x\r\nX-KX-ID: " + BodySignature(body) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Both requests use one connection and must be answered with 200 whether or not history is kept.
// The server records a call before it answers, so the counts can be checked after the responses
// without waiting.
TEST(ServerHistory, SwitchedOffKeepsNoRequestsOrCalls) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    ProtocolOptions options;
    options.http.keepRequests = keep;
    options.keepCalls = keep;
    ProtocolServer server(options);
    RawClient client(server.Http().Port());
    for (const char* function : {"PingToServer", "PingToServer"}) {
      ASSERT_TRUE(client.Send(SignedPost(function, "A")));
      const auto response = client.ReadResponse();
      ASSERT_TRUE(response);
      EXPECT_EQ(response->status, 200);
    }
    EXPECT_EQ(server.Http().RequestCount(), keep ? 2u : 0u);
    EXPECT_EQ(server.CallCount("PingToServer"), keep ? 2u : 0u);
  }
}

TEST(ServerHistory, StoredAnswersAreBoundedOldestFirst) {
  ProtocolOptions options;
  options.maxStoredAnswers = 2;
  ProtocolServer server(options);
  // The queue hands these out in order, one for each post below.
  for (const char* id : {"A", "B", "C", "B"}) server.Enqueue("F", {.packets = {Packet::Final(std::string("answer ") + id)}});
  RawClient client(server.Http().Port());
  // B is answered twice: a repeated id replaces its answer and takes no second place.
  for (const char* id : {"A", "B", "C", "B"}) {
    ASSERT_TRUE(client.Send(SignedPost("F", id)));
    ASSERT_TRUE(client.ReadResponse());
  }
  struct Case {
    const char* id;
    std::string payload;
  };
  // An empty payload marks the id whose answer must be forgotten, so its poll gets the reply for
  // an unknown id.
  const Case cases[] = {{"A", ""}, {"B", "answer B"}, {"C", "answer C"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Polls are not stored, so asking for A first does not push out B or C.
    ASSERT_TRUE(client.Send(SignedPost("GetProgressData", c.id)));
    const auto response = client.ReadResponse();
    ASSERT_TRUE(response);
    const std::string expected = c.payload.empty() ? "<R,0,HasProgress=N,X-KX-ID=" + BodySignature("") + ">"
                                                   : Packet::Final(c.payload).Bytes();
    EXPECT_EQ(response->body, expected);
  }
}

}  // namespace
}  // namespace kxtest
