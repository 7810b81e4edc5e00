// The session exports' tests: a fresh module state with a fake connection initialised for a
// server, whose IgnoreHtmlFormat and KeepConnection writes are recorded.
#pragma once

#include <memory>
#include <string>

#include "kxapi.h"
#include "support/brisquet/fake_connection.h"
#include "support/brisquet/fake_project.h"
#include "support/brisquet/fresh_flat_api.h"

namespace brisquet_test {

class SessionTest : public kxtest::FreshFlatApi {
 protected:
  void SetUp() override {
    kxtest::FreshFlatApi::SetUp();
    connection.state->connected = true;
    connection.object->OnPut(u"IgnoreHtmlFormat", [](kxtest::LateCall&) {})
        .OnPut(u"KeepConnection", [](kxtest::LateCall&) {});
    State().connection = _variant_t(static_cast<IDispatch*>(connection.object));
    State().version = 900;
  }
  std::string LastError() {
    char buffer[1024];
    KxAPI_GetLastErrorString(buffer);
    return buffer;
  }
  // The journal's calls of the connection's project members, in order.
  std::vector<std::string> ProjectCalls() const {
    std::vector<std::string> calls;
    for (const std::string& call : journal->Calls()) {
      for (const char* member : {"Connection.ConnectProject", "Connection.DisconnectProject",
                                 "Connection.IgnoreHtmlFormat", "Connection.KeepConnection",
                                 "Connection.ReleaseConnection"}) {
        if (call.rfind(member, 0) == 0) calls.push_back(call);
      }
    }
    return calls;
  }

  std::shared_ptr<kxtest::LateJournal> journal = std::make_shared<kxtest::LateJournal>();
  kxtest::FakeConnection connection{journal};
};

}  // namespace brisquet_test
