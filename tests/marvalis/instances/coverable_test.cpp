// The coverable part's coverage factory (one kept factory, also for two first callers at once; a
// failed binding keeps none), the requirement argument of the coverage operations, and the lock
// order of a removal whose count notifications meet another thread's fetch of the requirements.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <string>
#include <vector>

#include "instances/coverable.h"
#include "kx/com/module_lock.h"
#include "step_coverage_fixture.h"
#include "support/link_answers.h"
#include "support/thread_waiting.h"
#include "test_factory.h"

namespace kindtest {
namespace {

// A test entity's coverable part: counts the factories it makes; with `firstCallers` set, each
// making waits until that many callers have made theirs, so that none is kept before all were made.
class CoverableTest : public CBaseCoverable<CCoverageFactory> {
 public:
  // Atomic because two threads make factories at once in the test of two first callers.
  std::atomic<int> made{0};
  // Not owned. The latch must outlive the calls that wait on it, and its count must equal the
  // number of callers, since a caller short of that count would wait forever.
  std::latch* firstCallers = nullptr;

 protected:
  // Makes the factory through the base class first, then counts it, and only then waits at the
  // latch. Waiting after the making forces both callers past the point where neither could see a
  // kept factory, so the race happens on every run instead of by chance.
  HRESULT NewCoverageFactory(CComPtr<IUnknown>& factory) override {
    const HRESULT hr = CBaseCoverable<CCoverageFactory>::NewCoverageFactory(factory);
    ++made;
    if (firstCallers) firstCallers->arrive_and_wait();
    return hr;
  }
};

class CoverablePartTest : public StepCoverageTest {
 protected:
  // Asks for the coverage factory as the test entity 8 would, with type code 10 and its key text.
  // Only the part and the link vary between the calls, so a differing result comes from one of
  // these.
  HRESULT Get(CoverableTest& coverable, const CRemApiLinkXPtr& link, CComPtr<IDispatch>& factory) {
    _variant_t key(KeyOf(u"TEST", 8).c_str());
    return coverable.GetCoverageFactory(&factory, 10, &key, false, link);
  }
};

// The first call uses a link without a project, so binding fails after a factory was made. The
// next call has to make a second one instead of handing out the unbound first, and the call after
// that must return the same pointer without making another.
TEST_F(CoverablePartTest, TheFirstBoundFactoryIsKeptAndAFailedBindingKeepsNone) {
  CoverableTest coverable;
  CComPtr<IDispatch> factory;
  EXPECT_NE(Get(coverable, CRemApiLinkXPtr(), factory), S_OK) << "no project on that link";
  EXPECT_EQ(factory, nullptr);
  ASSERT_EQ(Get(coverable, ServerLink(), factory), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IDispatch> again;
  ASSERT_EQ(Get(coverable, ServerLink(), again), S_OK);
  EXPECT_EQ(factory.p, again.p);
  EXPECT_EQ(coverable.made.load(), 2) << "one for the failed binding, one kept";
  // Reads the owner back from the data part, which shows that the type code and key given to the
  // first successful call reached the binding.
  CBaseFactory* part = FactoryPart(factory);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->OwnerKey().code, 10);
  EXPECT_EQ(std::u16string(part->OwnerKey().id.GetString()), KeyOf(u"TEST", 8));
  EXPECT_EQ(coverable.GetCoverageFactory(nullptr, 10, nullptr, false, ServerLink()), E_POINTER);
}

// The latch of two holds each thread until both have made a factory, so two exist when the part
// chooses which to keep. The loser must drop its own and return the winner's.
TEST_F(CoverablePartTest, TwoFirstCallersAtOnceGetTheOneKeptFactoryAndTheOtherIsReleased) {
  // The count covers the whole process, so only differences from this starting value mean
  // something. The inner block ends the part and the callers' pointers before the final
  // comparison.
  const LONG before = KxLiveObjectCount();
  {
    CoverableTest coverable;
    std::latch both(2);
    coverable.firstCallers = &both;
    auto call = [&] {
      return std::async(std::launch::async, [&] {
        CComPtr<IDispatch> factory;
        EXPECT_EQ(Get(coverable, ServerLink(), factory), S_OK);
        return factory;
      });
    };
    auto first = call();
    auto second = call();
    CComPtr<IDispatch> one = first.get();
    CComPtr<IDispatch> other = second.get();
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one.p, other.p) << "both callers get the kept factory";
    EXPECT_EQ(coverable.made.load(), 2) << "both made one";
    // Two factories were made and one is still alive, held by the part and by both callers.
    EXPECT_EQ(KxLiveObjectCount() - before, 1) << "the factory not kept was released";
  }
  EXPECT_EQ(KxLiveObjectCount(), before) << "the part releases its factory with the entity";
}

class RequirementArgumentTest : public StepCoverageTest {
 protected:
  void SetUp() override {
    StepCoverageTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before more is installed.
    if (HasFatalFailure()) return;
    seams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kReq, &MakeRequirementFactory);
  }
  // The id of the requirement handed back; -1 for none.
  static LONG IdOf(IDispatch* requirement) {
    // The cast gives null for a null pointer as well as for an object of another class, so both
    // cases answer -1.
    auto* made = dynamic_cast<CComObject<RequirementDouble>*>(requirement);
    return made ? made->id : -1;
  }
};

// Each accepted form must lead to exactly one more request to the requirement factory, for the
// number read from it. Text is read up to the first character that is no digit, so "42abc" asks
// for 42, while "x" and the empty text ask for 0 and are not refused. A negative number and a
// floating-point value are refused before the factory is asked.
TEST_F(RequirementArgumentTest, NumbersTextsAndReferencesNameTheRequirementToFetch) {
  _variant_t number(42);
  _variant_t text(u"42");
  SHORT shortNumber = 42;
  LONG longNumber = 42;
  // Builds a VARIANT that only points at its target. Copying it copies the pointer, so the
  // variables declared above must live as long as the case table.
  auto reference = [](VARTYPE type, void* target) {
    VARIANT value;
    value.vt = VT_BYREF | type;
    value.byref = target;
    return value;
  };
  VARIANT i2;
  i2.vt = VT_I2;
  i2.iVal = 42;
  const struct {
    const char* name;
    _variant_t given;
    HRESULT expected;
    LONG fetched;  // -1: nothing fetched
  } cases[] = {
      {"a text", text, S_OK, 42},
      {"a number", number, S_OK, 42},
      {"a 16-bit number", i2, S_OK, 42},
      {"a text with more after its number", _variant_t(u"42abc"), S_OK, 42},
      {"a reference to a number", reference(VT_I4, &longNumber), S_OK, 42},
      {"a reference to a 16-bit number", reference(VT_I2, &shortNumber), S_OK, 42},
      {"a reference to a text", reference(VT_BSTR, &text.bstrVal), S_OK, 42},
      {"a reference to a VARIANT", reference(VT_VARIANT, &text), S_OK, 42},
      {"the empty text", _variant_t(u""), S_OK, 0},
      {"a negative number", _variant_t(-5), E_INVALIDARG, -1},
      {"a text that is no number", _variant_t(u"x"), S_OK, 0},
      {"another type", _variant_t(4.5), E_INVALIDARG, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The requirement factory does not exist until it is first needed, so a null g_requirements
    // counts as no requests.
    const size_t asked = g_requirements ? g_requirements->asked.size() : 0;
    // A value that is not null on entry, so that finding null after a refusal proves the call
    // cleared the out pointer itself.
    IDispatch* result = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(Global::GetRequirementFromVariant(c.given, ServerLink(), &result), c.expected);
    if (c.fetched < 0) {
      EXPECT_EQ(result, nullptr);
      EXPECT_EQ(g_requirements ? g_requirements->asked.size() : 0, asked);
      continue;
    }
    CComPtr<IDispatch> held;
    // Takes over the reference the call handed out without adding another, so the requirement is
    // released at the end of the round.
    held.Attach(result);
    EXPECT_EQ(IdOf(result), c.fetched);
    ASSERT_TRUE(g_requirements);
    ASSERT_EQ(g_requirements->asked.size(), asked + 1);
    EXPECT_EQ(g_requirements->asked.back(), c.fetched);
  }
  EXPECT_EQ(Global::GetRequirementFromVariant(number, ServerLink(), nullptr), E_POINTER);
}

// An object that already is a requirement is returned as it stands, whether given directly or
// through a pointer to the pointer. Id 7 on the result identifies it.
TEST_F(RequirementArgumentTest, ARequirementObjectComesBackWithoutARequest) {
  CComPtr<RequirementDouble> requirement = kxtest::MakeFake<RequirementDouble>([](RequirementDouble& r) { r.id = 7; });
  for (const bool byReference : {false, true}) {
    SCOPED_TRACE(byReference ? "by reference" : "by value");
    IDispatch* object = requirement;
    VARIANT given;
    if (byReference) {
      // The VARIANT points at the local pointer and holds no reference of its own. The requirement
      // stays alive through the CComPtr outside the loop.
      given.vt = VT_BYREF | VT_DISPATCH;
      given.ppdispVal = &object;
    } else {
      given.vt = VT_DISPATCH;
      given.pdispVal = object;
    }
    CComPtr<IDispatch> result;
    ASSERT_EQ(Global::GetRequirementFromVariant(given, ServerLink(), &result), S_OK);
    EXPECT_EQ(IdOf(result), 7);
    EXPECT_FALSE(g_requirements) << "the requirement factory was not even made";
  }
}

// A cached requirement whose count handler asks the requirement factory (takes its lock), as a
// requirement entity asks its factory; the notifications it got are counted.
class LockingRequirement : public CBase {
 public:
  explicit LockingRequirement(CBaseFactory& factory) : factory_(factory) {}
  LONG OnNotify(CNotifyPayload&, CRemApiLinkXPtr*) override {
    // Taking the factory's lock inside the handler is what makes the notification depend on the
    // other thread, which uses the same factory for its fetch.
    CBaseFactory::LockGuard lock(factory_);
    ++heard;
    return 0;
  }
  std::atomic<int> heard{0};

 private:
  CBaseFactory& factory_;
};

// One thread removes coverage, whose count notification needs the requirement factory's lock,
// while the other fetches through that same factory. If the two sides took a shared pair of locks
// in opposite orders, each could hold what the other waits for. Many rounds are run because such a
// meeting depends on timing.
TEST_F(CoverablePartTest, ARemovalsCountsMeetAFetchOfTheRequirementsOnAnotherThreadAndBothEnd) {
  kxtest::TestFactoryData requirements(Global::GetObjectTypeManager().FindByTableName(u"REQ"));
  ASSERT_EQ(requirements.BindToLink(ServerLink()), S_OK);
  CBstr requirementKey;
  // The key is taken from the factory itself, so the subscription uses the same text that the
  // factory forms for id 9.
  ASSERT_EQ(requirements.IdToKey(_variant_t(9), requirementKey), S_OK);
  LockingRequirement requirement(requirements);
  const CEntityKey key(7, requirementKey);
  ASSERT_EQ(project_->Subscribe(key, &requirement, CEntityKey()), S_OK);
  // The first record has no id and carries the owner's count; the second names requirement 9, the
  // one subscribed above. Each removal therefore reaches the locking handler.
  const std::string removed = kxtest::WriteFieldRecord({{"COVER_COUNT", "1"}}) +
                              kxtest::WriteFieldRecord({{"REQID", "9"}, {"COVER_COUNT", "2"}});
  // A standing handler answers every round, where a queued answer would serve one call. It refers
  // to the reply text by reference, so that string must outlive both threads.
  Server().SetCallHandler("RemoveReqCover", [&](const kxtest::ServerCall&) { return kxtest::TextAnswer(removed); });
  Server().SetCallHandler("GetSimpleKeyEntity", [](const kxtest::ServerCall&) {
    return kxtest::TextAnswer(kxtest::WriteFieldRecord({{"ID", "9"}}));
  });
  CComPtr<IBaseFactory> coverage = AsFactory(ForOwner<CReqCoverageFactory>(7, KeyOf(u"REQ", 5)));

  constexpr int kRounds = 500;
  std::atomic<int> done{0};
  std::atomic<bool> failed{false};
  std::thread remover([&] {
    // The shared failure flag ends both loops early, so an error in one thread does not leave the
    // other running through its remaining rounds.
    for (int round = 0; round < kRounds && !failed; ++round) {
      if (FAILED(coverage->RemoveItem(_variant_t(21)))) failed = true;
    }
    ++done;
  });
  std::thread fetcher([&] {
    for (int round = 0; round < kRounds && !failed; ++round) {
      _variant_t ids;
      if (FAILED(requirements.QueryIds(CBstr(u""), &ids, nullptr, nullptr, nullptr))) failed = true;
    }
    ++done;
  });
  // Waits on the counter instead of joining at once, because a join with a blocked thread would
  // never return and the test could not report anything.
  const bool ended = kx::test::WaitUntil([&] { return done == 2; }, std::chrono::seconds(120));
  if (!ended) {
    ADD_FAILURE() << "the removal and the fetch wait for each other";
    // Ends the process without running destructors. Blocked threads cannot be joined, and
    // destroying a thread object that is still joinable would terminate the program anyway.
    std::_Exit(1);
  }
  remover.join();
  fetcher.join();
  EXPECT_FALSE(failed);
  // One record per reply names requirement 9, so 500 successful removals give at least 500
  // notifications.
  EXPECT_GE(requirement.heard.load(), kRounds) << "each removal told the requirement its count";
  // The project was given the address of a local object, so the subscription has to end before
  // that object does.
  project_->Unsubscribe(key, &requirement);
}

}  // namespace
}  // namespace kindtest
