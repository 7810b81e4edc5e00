// The connection fixture (kx_connection_fixture.h) with the server scripted for sessions: login
// and project-connect answers built from items, the customization loaded by the real root, the
// project's settings, logout and disconnection answered. A sink records the project events.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "connection/customization_maker.h"
#include "connection/kx_connection.h"
#include "customization/customization.h"
#include "kx/codepage.h"
#include "kx_connection_fixture.h"
#include "runtime/constants/project_map.h"
#include "support/seam_guard.h"

namespace kxtest {

// The events of _DIZelEvents as "Name(arguments)"; announcing events are consented to.
class ProjectEventLog {
 public:
  KxSinkHandler Handler() {
    return [this](DISPID dispid, DISPPARAMS* params, VARIANT* result) -> HRESULT {
      std::u16string line = Name(dispid) + u"(";
      for (UINT i = params->cArgs; i > 0; --i) {
        line += VariantText(params->rgvarg[i - 1]);
        if (i > 1) line += u",";
      }
      {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.push_back(line + u")");
      }
      if (result) {
        result->vt = VT_BOOL;
        result->boolVal = answer_;
      }
      return S_OK;
    };
  }
  // The answer to every announcing event from now on.
  void Answer(VARIANT_BOOL answer) { answer_ = answer; }
  std::vector<std::u16string> Lines() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lines_;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    lines_.clear();
  }

  static std::u16string Name(DISPID dispid) {
    switch (dispid) {
      case 3: return u"OnConnectingProject";
      case 4: return u"OnConnectProject";
      case 7: return u"OnDisconnectingProject";
      case 8: return u"OnDisconnectProject";
      default: return u"Event" + KxFromUtf8(std::to_string(dispid));
    }
  }

 private:
  mutable std::mutex lock_;
  std::vector<std::u16string> lines_;
  VARIANT_BOOL answer_ = VARIANT_TRUE;
};

class SessionTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    if (HasFatalFailure()) return;
    Global::CreateProjectMap();
    seams_.Install(&Global::SetCustomizationMaker, &Global::MakeCustomization);
    Answer("Logout", EmptyAnswer());
    Answer("DisconnectProject", EmptyAnswer());
    Answer("GetProjectCustomizationData", TextAnswer(WriteFieldRecord({{"VERSION", "1"}})));
    Answer("GetCommonSetting", TextAnswer(""));
    Answer("PostCommonSetting", TextAnswer(""));
  }
  void TearDown() override {
    connection_ = nullptr;
    ConnectionTest::TearDown();
  }

  // Every call of the function gets the answer, after what was enqueued.
  void Answer(const std::string& function, WireAnswer answer) {
    Server().SetCallHandler(function, [answer](const ServerCall&) { return answer; });
  }

  // The C++ object behind the fixture's connection.
  CKxConnection& Object() const { return *static_cast<CKxConnection*>(Connection()); }

  // Initialises the connection; the init reply holds the items.
  void Init(const FieldItems& settings = {}) {
    ScriptSettings(settings);
    ASSERT_EQ(Connection()->InitConnectionEx(Bstr(Address())), S_OK) << KxToUtf8(ErrorText());
  }

  // The next Login's answer: the login record with the server's form of the user name and the
  // further items.
  void ScriptLogin(const std::string& userName, const FieldItems& more = {}) {
    FieldItems reply = {{"LOGIN_SESSION_ID", "41"},
                        {"LOGIN_SESSION_KEY", "LOGIN-KEY-41"},
                        {"USER_NAME", userName},
                        {"ServerCurrentTime", "2026-12-15 10:00:00"}};
    reply.insert(reply.end(), more.begin(), more.end());
    Server().Enqueue("Login", {.packets = {FinalAnswer({TypedItem::Str(WriteFieldRecord(reply)), TypedItem::Pint(41),
                                                        TypedItem::Str("LOGIN-KEY-41"), TypedItem::Pint(0),
                                                        TypedItem::Pint(0)})}});
  }

  // The next ConnectProject's answer for the project, with the connected project's descriptor
  // and the further items.
  void ScriptConnect(const std::string& domain, const std::string& project, const FieldItems& more = {}) {
    FieldItems reply = {{"PROJECT_SESSION_ID", "77"},
                        {"DBName", domain + "_" + project + "_db"},
                        {"GetConnectedProjectDescriptor", WriteFieldRecord({{"PROJECT_UID", "UID-" + project},
                                                                            {"DOMAIN_NAME", domain},
                                                                            {"PROJECT_NAME", project},
                                                                            {"PROJECT_TYPE", "STANDARD"},
                                                                            {"IS_TEMPLATE", "N"},
                                                                            {"PR_IS_UNICODE", "Y"}})}};
    reply.insert(reply.end(), more.begin(), more.end());
    Server().Enqueue("ConnectProject",
                     {.packets = {FinalAnswer({TypedItem::Str(WriteFieldRecord(reply)), TypedItem::Pint(77)})}});
  }

  // Initialised, logged in as the user and connected to DOM.PROJ.
  void OpenProject(const std::string& userName = "bob", const FieldItems& connectItems = {}) {
    Init();
    if (HasFatalFailure()) return;
    ScriptLogin(userName);
    ASSERT_EQ(Connection()->Login(Bstr(KxFromUtf8(userName)), Bstr(u"pw")), S_OK) << KxToUtf8(ErrorText());
    ScriptConnect("DOM", "PROJ", connectItems);
    ASSERT_EQ(Connection()->Connect(Bstr(u"DOM"), Bstr(u"PROJ")), S_OK) << KxToUtf8(ErrorText());
  }

  // The names of the server functions called, less the transport's progress polls.
  std::vector<std::string> FunctionsCalled() const {
    std::vector<std::string> names;
    for (const ServerCall& call : server_.Calls()) {
      if (call.IsProgressPoll()) continue;
      names.push_back(call.function);
    }
    return names;
  }

  // The first record of argument 0 of the n-th call of the function.
  FieldItems RecordOf(const std::string& function, size_t n = 0) {
    const std::vector<ServerCall> calls = Server().CallsOf(function);
    if (calls.size() <= n || calls[n].arguments.empty()) {
      ADD_FAILURE() << "no " << function << " number " << n;
      return {};
    }
    return ReadFieldRecord(calls[n].arguments[0].value);
  }

  VARIANT_BOOL Flag(HRESULT (IKxConnection::*getter)(VARIANT_BOOL*)) {
    VARIANT_BOOL value = VARIANT_FALSE;
    EXPECT_EQ((Connection()->*getter)(&value), S_OK) << KxToUtf8(ErrorText());
    return value;
  }

  kxtest::SeamGuards seams_;  // the derived fixtures' seams too
};

}  // namespace kxtest
