// The fixture of the transport object's tests: the protocol test server, a validated test object
// with a recording sink, and the initialisation record.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ferrant/api_object_support.h"
#include "quillon_test_object.h"

namespace kxtest {

class QuillonTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The record KxapiInit and KxapiInitEx take: "SERVER" and optional items.
  static std::u16string InitRecord(const std::string& server, const std::u16string& extraName = {},
                                   const std::u16string& extraValue = {});
  // The server address the connection hands over (the test server's base with "/znbin").
  std::string ServerAddress() const { return server_.BaseUrl() + "/znbin"; }
  // A validated object initialised with KxapiInitEx (GetServerSettings scripted).
  void Initialise();
  // Initialise, then log in with the given session id, text, ping interval and inactivity limit.
  void LogIn(long long sessionId = 77, const std::string& sessionText = "sess-77", long long pingInterval = 0,
             long long onlyPingTimeout = 0);

  ProtocolServer server_;
  CComPtr<TTestQuillonObject> object_;
  CComPtr<TRecordingSink> sink_;
};

}  // namespace kxtest
