// The object model's server link over the logged-in transport (logged_in_link.h): a
// CRemApiLinkXPtr bound to the JWebRemApiLink, initialised through its KxapiInitEx (the server
// answers GetServerSettings), whose context holds a login info and a user session of one project,
// that project entered in the process's project map as a project connection enters it.
//
//   class FactoryTest : public kxtest::LoggedInServerLinkTest {};
//   TEST_F(FactoryTest, CallsThroughTheSessionCheck) {
//     Server().Enqueue("GetServerTime", kxtest::TextAnswer("12:00"));
//     kxtest::OutBstr time;
//     ASSERT_EQ(ServerLink()->GetServerTime(&time), S_OK);
//   }
//
// Close leaves the project (DisconnectProject without a server call) when the context still holds
// the session, then releases the session and the login info; a test that disconnects by itself
// releases the session afterwards, as the connection does. Not thread-safe.
#pragma once

#include <map>
#include <string>

#include "connection/server_link.h"
#include "support/logged_in_link.h"

namespace kxtest {

struct ServerLinkOptions {
  std::u16string userName = u"alice";
  std::u16string serverHost = u"localhost";
  std::u16string domain = u"DEFAULT";
  std::u16string project = u"Demo";
  std::u16string group = u"1";  // the user's group mask
  // The accepted client type; a connection's default, which loads its customization on the
  // caller's thread alone.
  std::u16string clientType = u"Marvalis";
  // The project's DATACONST settings (its project properties).
  std::map<std::u16string, std::u16string> projectProperties;
  // Further items of the "Session" record (the project settings, such as "ExtendedUDFSupport").
  std::map<std::u16string, std::u16string> sessionItems;
  DATE serverTime = 45000.25;  // the server's time at login
  // The project's searchable tables: field records whose "Table" items name them (the connect
  // answer's SearchableTables); none when empty.
  std::u16string searchableTables;
  // The site parameters of the login (its PARAM_NAME and PARAM_VALUE records).
  std::map<std::u16string, std::u16string> siteParameters;
};

class LoggedInServerLink {
 public:
  explicit LoggedInServerLink(LoggedInLink& transport) : transport_(transport) {}
  ~LoggedInServerLink();
  LoggedInServerLink(const LoggedInServerLink&) = delete;
  LoggedInServerLink& operator=(const LoggedInServerLink&) = delete;

  // The transport must be open. Every step is checked; a failed one is a fatal test failure.
  void Open(const ServerLinkOptions& options = {});
  void Close();

  CRemApiLinkXPtr& Link() { return link_; }
  // The project key of the session ("host@@domain@@project").
  std::u16string ProjectKey() const { return projectKey_; }
  // The "Session" record the project data was made from.
  static std::u16string SessionRecord(const ServerLinkOptions& options);

 private:
  LoggedInLink& transport_;
  CRemApiLinkXPtr link_;
  std::u16string projectKey_;
  bool open_ = false;
};

// A test with the server link open before each test and closed after it.
class LoggedInServerLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_.Open();
    if (HasFatalFailure()) return;
    serverLink_.Open(Options());
  }
  void TearDown() override {
    serverLink_.Close();
    link_.Close();
  }
  // What SetUp opens the server link with.
  virtual ServerLinkOptions Options() const { return {}; }

  IKxServerApi4* Api() const { return link_.Api(); }
  ProtocolServer& Server() { return link_.Server(); }
  CRemApiLinkXPtr& ServerLink() { return serverLink_.Link(); }

  LoggedInLink link_;
  LoggedInServerLink serverLink_{link_};
};

}  // namespace kxtest
