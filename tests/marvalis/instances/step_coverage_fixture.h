// The step and coverage factories over the factory tests' logged-in project (through the link
// factories' fixture: the item events recorded, the request records read back): the item doubles
// registered for the step (9) and coverage (34) type codes, the test factory double for the
// test factory class, the steps' and coverage's fields, and factories bound as their owners bind
// them.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bug_link_fixture.h"
#include "instances/coverage_factory.h"
#include "kind_doubles.h"
#include "kx/com/combstr.h"
#include "support/thread_waiting.h"

namespace kindtest {

class StepCoverageTest : public linktest::LinkFactoryTest {
 protected:
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions fields = LinkFactoryTest::Fields();
    fields.push_back({{u"SF_TABLE_NAME", u"STEP"}, {u"SF_COLUMN_NAME", u"ST_ID"}, {u"SF_COLUMN_TYPE", u"number"},
                      {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}});
    fields.push_back({{u"SF_TABLE_NAME", u"REQ_COVER"}, {u"SF_COLUMN_NAME", u"RC_ITEM_ID"},
                      {u"SF_COLUMN_TYPE", u"number"}, {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"},
                      {u"SF_IS_VIRTUAL", u"N"}});
    return fields;
  }
  void SetUp() override {
    LinkFactoryTest::SetUp();
    if (HasFatalFailure()) return;
    seams_.Install(&Global::RegisterEntityDataCreator, 9, &MakeItemData);
    seams_.Install(&Global::RegisterEntityDataCreator, 34, &MakeItemData);
    seams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kTest, &MakeTestFactory);
    seams_.Install(&Global::SetCoverageRequestBuilder, &BuildCoverageRequest);
    seams_.Install(&Global::SetReqCoverageRequestBuilder, &BuildCoverageRequest);
  }
  void TearDown() override {
    for (std::thread& probe : probes_) probe.join();
    g_lockProbe = nullptr;
    ServerLink().ReleaseFactoryCache();
    factories_.clear();
    if (!project_.IsNull()) {
      for (const WCHAR* table : {u"STEP", u"REQ_COVER"}) {
        project_->RemoveCachedLists(CBstr(), 0, CBstr(table), 1);
        if (CDispCache* cache = project_->FindObjectCache(table)) cache->Empty();
      }
    }
    g_tests = nullptr;
    g_requirements = nullptr;
    LinkFactoryTest::TearDown();
  }

  // A new factory of class T, kept for the test.
  template <class T>
  T& Make() {
    CComPtr<IUnknown> made = kxtest::MakeClassObject<T>();
    EXPECT_TRUE(made);
    factories_.push_back(made);
    return *dynamic_cast<T*>(made.p);
  }
  // A step factory of class T bound to the run as the run binds it.
  template <class T>
  T& ForRun(const VARIANT& runKey) {
    T& factory = Make<T>();
    EXPECT_EQ(factory.InitializeForRun(ServerLink(), false, runKey), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    return factory;
  }
  // A coverage factory of class T bound to its owner as the coverable part binds it.
  template <class T>
  T& ForOwner(LONG ownerType, const std::u16string& ownerKey) {
    T& factory = Make<T>();
    EXPECT_EQ(factory.InitializeFactory(ownerType, _variant_t(ownerKey.c_str()), false, ServerLink()), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    return factory;
  }

  // The request of the list fetch that NewList of the factory sends with `function`.
  kxtest::FieldItems FetchRequest(IUnknown* factory, const char* function, const std::string& reply = "",
                                  LONG* count = nullptr) {
    const size_t before = Requests(function).size();
    Server().Enqueue(function, kxtest::TextAnswer(reply));
    CComPtr<IBaseFactory> entities;
    EXPECT_EQ(factory->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&entities)), S_OK);
    CComPtr<IList> list;
    EXPECT_EQ(entities->NewList(CComBSTR(u"[force_refresh]"), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    if (count && list) {
      EXPECT_EQ(list->get_Count(count), S_OK);
    }
    const std::vector<kxtest::FieldItems> requests = Requests(function);
    EXPECT_EQ(requests.size(), before + 1);
    return requests.empty() ? kxtest::FieldItems() : requests.back();
  }

  // From now on the test factory's ReadReply asks whether `factory`'s lock can be taken on another
  // thread: a lock held by the reading thread keeps that thread waiting until the bound runs out.
  void ProbeLockOf(CBaseFactory& factory) {
    g_lockProbe = [this, &factory] {
      auto done = std::make_shared<std::atomic<bool>>(false);
      probes_.emplace_back([&factory, done] {
        factory.Lock();
        factory.Unlock();
        *done = true;
      });
      return kx::test::WaitUntil([&] { return done->load(); }, std::chrono::seconds(5));
    };
  }

  std::vector<std::thread> probes_;
};

// The value of the record's first item of that name; "<none>" without one.
inline std::string ValueOf(const kxtest::FieldItems& record, const std::string& name) {
  for (const auto& item : record)
    if (item.first == name) return item.second;
  return "<none>";
}

// The last `n` items of a record.
inline kxtest::FieldItems Tail(const kxtest::FieldItems& record, size_t n) {
  if (record.size() < n) return record;
  return kxtest::FieldItems(record.end() - static_cast<std::ptrdiff_t>(n), record.end());
}

}  // namespace kindtest
