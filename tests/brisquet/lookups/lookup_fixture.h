// The look-ups' tests: a fresh module state with a fake connection in place at a version number.
#pragma once

#include <memory>

#include "frame/late_bound.h"
#include "support/brisquet/fake_connection.h"
#include "support/brisquet/fake_project.h"
#include "support/brisquet/fresh_flat_api.h"

namespace brisquet_test {

class LookupTest : public kxtest::FreshFlatApi {
 protected:
  void SetUp() override {
    kxtest::FreshFlatApi::SetUp();
    State().connection = _variant_t(static_cast<IDispatch*>(connection.object));
    State().version = 900;
  }
  // A member of the connection answering `object`.
  void Serve(const char16_t* member, IDispatch* object) {
    CComPtr<IDispatch> held(object);
    connection.object->OnGet(member, [held](kxtest::LateCall&) { return _variant_t(static_cast<IDispatch*>(held)); });
  }

  std::shared_ptr<kxtest::LateJournal> journal = std::make_shared<kxtest::LateJournal>();
  kxtest::FakeConnection connection{journal};
};

}  // namespace brisquet_test
