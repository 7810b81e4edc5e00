/*
 * Checks the values a request's metadata starts with and the small functions that fill it: fresh
 * request ids, the text of an execution mode and the next request counter. The cases need no
 * server and share no state.
 */
#include <gtest/gtest.h>

#include <set>

#include "kx/codepage.h"
#include "support/transport_error.h"
#include "transport/request_metadata.h"

namespace {

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'); }

TEST(RequestMetadata, DefaultsBeforeLoginAndProject) {
  const TRequestMetadata metadata;
  EXPECT_EQ(metadata.LoginSessionId, -1);
  EXPECT_EQ(metadata.ProjectSessionId, -1);
  EXPECT_EQ(metadata.SecurePort, 443);
  EXPECT_EQ(metadata.UseSecurePort, 0);
  EXPECT_EQ(metadata.TimeoutName, u"CONNECTION_TIMEOUT");
  EXPECT_EQ(metadata.ExecutionMode, u"NOT_SPECIFIED");
}

TEST(RequestMetadata, RequestIdsAreFreshGuidsWithoutBraces) {
  std::set<std::u16string> seen;
  for (int i = 0; i < 50; ++i) {
    const std::u16string id = NewRequestId();
    ASSERT_EQ(id.size(), 36u) << KxToUtf8(id);
    for (size_t k = 0; k < id.size(); ++k) {
      // The groups have 8, 4, 4, 4 and 12 digits, which puts the dashes at 8, 13, 18 and 23: 32
      // digits and 4 dashes make 36.
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        EXPECT_EQ(id[k], u'-') << KxToUtf8(id);
      } else {
        EXPECT_TRUE(IsHexDigit(id[k])) << KxToUtf8(id);
      }
    }
    EXPECT_TRUE(seen.insert(id).second) << "repeated id " << KxToUtf8(id);
  }
}

TEST(RequestMetadata, ExecutionModeTexts) {
  EXPECT_EQ(ExecutionModeText(0), u"NOT_SPECIFIED");
  EXPECT_EQ(ExecutionModeText(1), u"INTERACTIVE");
  EXPECT_EQ(ExecutionModeText(2), u"NON_INTERACTIVE");
  // Only 0 to 2 have a text; the values just outside must throw instead of falling back to a
  // default.
  EXPECT_THROW(ExecutionModeText(3), ETransportError);
  EXPECT_THROW(ExecutionModeText(-1), ETransportError);
}

TEST(RequestMetadata, RequestCounterCountsUpAndStopsAtItsLimit) {
  // The counter stays at 1000000000 once it gets there, and a larger value such as 2147483647 is
  // brought down to it, so adding one never overflows. A negative value continues as if from 0: -5
  // gives 1.
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 1}, {1, 2}, {41, 42}, {999999999, 1000000000}, {1000000000, 1000000000}, {2147483647, 1000000000},
      {-5, 1},
  };
  for (const auto& [current, next] : cases) EXPECT_EQ(NextRequestCounter(current), next) << current;
}

}  // namespace
