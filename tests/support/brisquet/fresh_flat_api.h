// A fresh module state of the flat API for each test (programs that link brisquet_core): the
// library's end and start steps run before the test, and the end steps after it, so that the
// objects the state holds are released while the test's fakes still live.
//
//   class KxCheckServerTest : public kxtest::FreshFlatApi {};
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "frame/module_state.h"
#include "frame/old_server.h"

namespace kxtest {

class FreshFlatApi : public ::testing::Test {
 protected:
  void SetUp() override {
    ModuleEnd();
    ModuleStart();
  }
  void TearDown() override {
    ModuleEnd();
    SetOldServerBackEnd(nullptr);
  }
  FlatApiState& State() { return FlatApi(); }
};

}  // namespace kxtest
