// The test and query exports' tests: a fresh module state with a fake connection in place at a
// version number, its TestFactory ("Tests") and TreeManager ("Tree") served, and the LAN-only mode off.
#pragma once

#include <memory>
#include <string>

#include "frame/late_bound.h"
#include "kxapi.h"
#include "support/brisquet/fake_connection.h"
#include "support/brisquet/fake_project.h"
#include "support/brisquet/fresh_flat_api.h"

namespace brisquet_test {

class ExportsTest : public kxtest::FreshFlatApi {
 protected:
  void SetUp() override {
    kxtest::FreshFlatApi::SetUp();
    State().connection = _variant_t(static_cast<IDispatch*>(connection.object));
    State().version = 900;
    State().lanOnlyMode = 0;
    Serve(u"TestFactory", tests.object);
    Serve(u"TreeManager", tree);
  }
  // A member of the connection answering `object`.
  void Serve(const char16_t* member, IDispatch* object) {
    CComPtr<IDispatch> held(object);
    connection.object->OnGet(member, [held](kxtest::LateCall&) { return _variant_t(static_cast<IDispatch*>(held)); });
  }
  std::string LastError() {
    char buffer[1024];
    KxAPI_GetLastErrorString(buffer);
    return buffer;
  }
  // The tree's NodePath answering "Subject\Node<id>".
  void ServeNodePaths() {
    tree->OnMethod(u"NodePath", [](kxtest::LateCall& call) {
      return _variant_t((u"Subject\\Node" + call.Text(0)).c_str());
    });
  }

  std::shared_ptr<kxtest::LateJournal> journal = std::make_shared<kxtest::LateJournal>();
  kxtest::FakeConnection connection{journal};
  kxtest::FakeFactory tests{journal, u"Tests"};
  CComPtr<kxtest::LateObject> tree = kxtest::LateObject::Make(u"Tree", journal);
};

}  // namespace brisquet_test
