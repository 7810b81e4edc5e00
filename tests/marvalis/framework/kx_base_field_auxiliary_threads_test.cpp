// Two threads asking one entity for its audit record factory at once: each makes its own, and
// both get the one kept first.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "entity_services_doubles.h"
#include "support/seam_guard.h"

namespace {

using posttest::EntityPostTest;

// Holds every maker call until two are inside, so both threads make a factory of their own.
std::mutex g_gate;
std::condition_variable g_arrived;
int g_inside = 0;

HRESULT MakeAtTheSameTime(LONG, const CBstr&, const CBstr&, const CRemApiLinkXPtr&, IDispatch** out) {
  {
    std::unique_lock<std::mutex> lock(g_gate);
    ++g_inside;
    g_arrived.notify_all();
    g_arrived.wait_for(lock, std::chrono::seconds(10), [] { return g_inside >= 2; });
  }
  CComPtr<auxtest::MadeObject> made = kxtest::MakeFake<auxtest::MadeObject>();
  *out = made.p;
  made.p->AddRef();
  return S_OK;
}

TEST_F(EntityPostTest, AuditRecordFactoryFromTwoThreadsAtOnceGivesOneObject) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"s"}});
  const int liveBefore = auxtest::MadeObject::live;
  CComPtr<IDispatch> first, second;
  HRESULT firstResult = E_FAIL, secondResult = E_FAIL;
  {
    kxtest::SeamGuard records(&Global::SetAuditRecordFactoryMaker, &MakeAtTheSameTime);
    std::thread one([&] { firstResult = entity.get_AuditRecordFactory(&first, ServerLink()); });
    std::thread two([&] { secondResult = entity.get_AuditRecordFactory(&second, ServerLink()); });
    one.join();
    two.join();
  }
  EXPECT_EQ(g_inside, 2);
  ASSERT_EQ(firstResult, S_OK);
  ASSERT_EQ(secondResult, S_OK);
  EXPECT_EQ(first.get(), second.get());
  EXPECT_EQ(auxtest::MadeObject::live, liveBefore + 1);  // the second factory made was released
  CComPtr<IDispatch> third;
  ASSERT_EQ(entity.get_AuditRecordFactory(&third, ServerLink()), S_OK);
  EXPECT_EQ(third.get(), first.get());
}

}  // namespace
