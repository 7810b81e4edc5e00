// The fixture of the project-data tests: a fresh project map, the doubles' makers installed, a
// server link to hand to the holders (the doubles never look at it), and small helpers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "connection/project_data.h"
#include "connection/project_map_steps.h"
#include "connection/server_link.h"
#include "kx/com/comptr.h"
#include "project_data_doubles.h"
#include "runtime/constants/project_map.h"
#include "support/cfrec_items.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/string_text.h"

namespace pd_test {

inline const CBstr kKey(u"srv.corp.example@@Default@@Demo");

class ProjectDataTest : public testing::Test {
 protected:
  void SetUp() override {
    Global::CreateProjectMap();
    pd_doubles::Install();
  }
  void TearDown() override {
    Global::DestroyProjectMap();
    pd_doubles::Uninstall();
  }

  // Enters the key as a connection does; the entry.
  ProjectDataRef Enter(const CBstr& key, bool reconnect = false, const std::u16string& session = u"") {
    ProjectDataRef entry;
    EXPECT_EQ(Global::EnterProjectMap(key, CBstr(session.c_str()), reconnect, &entry), S_OK);
    return entry;
  }
  // Leaves the key as a disconnection does, under ProjectMap_CS.
  bool Leave(const CBstr& key) {
    EnterCriticalSection(&ProjectMap_CS);
    const bool left = Global::LeaveProjectMap(key, 0);
    LeaveCriticalSection(&ProjectMap_CS);
    return left;
  }

  CRemApiLinkXPtr link_;
};

using kxtest::TakeErrorDescription;

using kxtest::Text;

}  // namespace pd_test
