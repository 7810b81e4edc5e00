// The connection exports' tests: a fresh module state, the fakes of the three connection classes
// and the activation requests the library made.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "connection/connection_activation.h"
#include "connection/connection_classes.h"
#include "connection/connection_object.h"
#include "kx/codepage.h"
#include "kx/files.h"
#include "kxapi.h"
#include "support/brisquet/connection_classes.h"
#include "support/brisquet/fake_connection.h"
#include "support/brisquet/fresh_flat_api.h"

namespace brisquet_test {

// A static inside an inline function gives the whole test program one list, which the plain
// function below can reach without a fixture object.
inline std::vector<ActivationRequest>& Requests() {
  static std::vector<ActivationRequest> requests;
  return requests;
}

inline CComPtr<IDispatch> RecordingActivation(const ActivationRequest& request) {
  // Recorded before the activation is tried, so attempts that fail are counted as well.
  Requests().push_back(request);
  return PlatformActivation(request);
}

class ConnectionTest : public kxtest::FreshFlatApi {
 protected:
  void SetUp() override {
    kxtest::FreshFlatApi::SetUp();
    Requests().clear();
    // The previous activator is kept so that TearDown can put it back; otherwise the recorder
    // would stay installed for later tests.
    before_ = SetConnectionActivator(RecordingActivation);
  }
  void TearDown() override {
    kxtest::FreshFlatApi::TearDown();
    SetConnectionActivator(before_);
  }
  static void WriteIni(const std::string& text) {
    // Binary mode writes the \r\n of the given text unchanged, and opening the file replaces what
    // an earlier call wrote.
    std::ofstream file(KxHostPath(u"C:\\Windows\\brindle.ini"), std::ios::binary);
    file << text;
  }
  std::string LastError() {
    char buffer[1024];
    KxAPI_GetLastErrorString(buffer);
    return buffer;
  }
  // No AddRef is made, so the VARIANT only borrows the object: clearing it would drop a reference
  // the test does not own.
  VARIANT Hosted(IDispatch* object) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    value.pdispVal = object;
    return value;
  }

  // Stands before the fakes because members are initialised in declaration order and each fake
  // takes the journal.
  std::shared_ptr<kxtest::LateJournal> journal = std::make_shared<kxtest::LateJournal>();
  kxtest::FakeConnection first{journal, u"Class1"};
  kxtest::FakeConnection second{journal, u"Class2"};
  kxtest::FakeConnection third{journal, u"Class3"};
  kxtest::ConnectionClasses classes;

 private:
  ConnectionActivator before_ = nullptr;
};

}  // namespace brisquet_test
