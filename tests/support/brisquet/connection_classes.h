// Class objects registered in the test's process under the connection object's class ids, each
// handing out a prepared fake or failing with a chosen HRESULT and error text; revoked when the
// registry object goes (the test's end).
//
//   kxtest::ConnectionClasses classes;
//   classes.Serve(CLSID_KxConnection, connection.object);
//   classes.Refuse(kOldClass, REGDB_E_CLASSNOTREG, u"Class not registered.");
//   ... EXPECT_EQ(classes.Created(CLSID_KxConnection), 1);
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kx/com/comptr.h"
#include "kx/guid.h"
#include "support/brisquet/late_object.h"

namespace kxtest {

class ConnectionClasses {
 public:
  ConnectionClasses() = default;
  ConnectionClasses(const ConnectionClasses&) = delete;
  ConnectionClasses& operator=(const ConnectionClasses&) = delete;
  ~ConnectionClasses();

  // Every creation of `clsid` hands out `object` (one more reference each time).
  void Serve(const CLSID& clsid, CComPtr<LateObject> object);
  // Every creation of `clsid` fails with `hr`, `text` as the thread's error information.
  void Refuse(const CLSID& clsid, HRESULT hr, std::u16string text);
  // How many objects (or failures) the class object of `clsid` made.
  int Created(const CLSID& clsid) const;

  struct Answer;

 private:
  void Register(const CLSID& clsid, std::shared_ptr<Answer> answer);
  std::vector<DWORD> cookies_;
  std::vector<std::pair<CLSID, std::shared_ptr<Answer>>> answers_;
};

}  // namespace kxtest
