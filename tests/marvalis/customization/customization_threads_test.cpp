// The root's action-permission question is asked outside its critical section: the service takes
// the connection's lock, whose holder may be entering the root on another thread.
#include <future>
#include <mutex>
#include <thread>

#include "customization_fixture.h"
#include "support/link_answers.h"

namespace custtest {
namespace {

TEST_F(CustomizationTest, IncrementServerVersionAsksThePermissionWithoutHoldingTheRoot) {
  ConnectActionPermission();
  CComPtr<CCustomization> root = MakeRoot();
  std::mutex connectionLock;
  std::promise<void> asked;
  ActionPermissionDouble& service = *connection_.object->service;
  service.answer = 2;
  service.onAsked = [&] {
    asked.set_value();
    // The service reaches the connection's state under the connection's lock.
    std::lock_guard<std::mutex> guard(connectionLock);
  };
  Server().Enqueue("IncrementProjectCustomizationVersion", kxtest::TextAnswer(""));

  HRESULT incremented = E_FAIL;
  std::thread committer;
  {
    // This thread holds the connection's lock and enters the root while the other thread's
    // question waits for that lock.
    std::lock_guard<std::mutex> guard(connectionLock);
    committer = std::thread([&] { incremented = root->IncrementServerVersion(); });
    asked.get_future().wait();
    VARIANT_BOOL changed = VARIANT_TRUE;
    EXPECT_EQ(root->get_IsChanged(&changed), S_OK);
  }
  committer.join();
  EXPECT_EQ(incremented, S_OK);
  EXPECT_EQ(Server().CallsOf("IncrementProjectCustomizationVersion").size(), 1u);
}

}  // namespace
}  // namespace custtest
