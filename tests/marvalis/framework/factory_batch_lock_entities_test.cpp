// The batch lock with entities whose batch-lock face goes to their data objects, as the full
// entity classes of the domain folders will have it: the data objects' own lock records travel in
// one "ObjectLock", and each data object reads its part of the answer.
#include <gtest/gtest.h>

#include "entity_post_fixture.h"
#include "framework/factory_batch_lock.h"
#include "framework_entities.h"
#include "support/error_text.h"
#include "support/fake_object.h"
#include "support/marvalis/framework_fakes.h"
#include "test_factory.h"

namespace posttest {
namespace {

// _IEntitySupportBatchLock over a test entity's data object.
class BatchLockEntity : public kxtest::FakeRoot, public _IEntitySupportBatchLock {
 public:
  BEGIN_COM_MAP(BatchLockEntity)
  COM_INTERFACE_ENTRY(_IEntitySupportBatchLock)
  END_COM_MAP()
  HRESULT GetLockRecord(BSTR* record) override {
    if (!record) return E_POINTER;
    CBstr request;
    const HRESULT hr = data_->BuildLockRequest(request, *link_);
    if (hr != S_OK) return hr;
    *record = SysAllocString(request.GetString());
    return *record ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT ApplyLockReply(BSTR reply, VARIANT_BOOL* changed) override {
    bool reloaded = false;
    const HRESULT hr = data_->ApplyLockReply(CBstr(reply ? reply : u""), &reloaded);
    if (changed) *changed = reloaded ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }

  CKxBaseField* data_ = nullptr;
  const CRemApiLinkXPtr* link_ = nullptr;
};

// The server's lock state of one entity, as its record of the answer.
std::string LockState(LONG id) {
  FieldItems state = {
      {"LOCKED", "Y"}, {"LK_USER", "alice"}, {"LK_CLIENT_MACHINE_NAME", "alice-pc"}, {"LK_LOCK_TIME_OUT", "1"}};
  return kxtest::WriteFieldRecord({{"BUG_" + std::to_string(id), kxtest::WriteFieldRecord(state)}});
}

class BatchLockEntitiesTest : public EntityPostTest {
 protected:
  _variant_t Value(CKxBaseField& data) {
    CComPtr<BatchLockEntity> entity = kxtest::MakeFake<BatchLockEntity>();
    entity->data_ = &data;
    entity->link_ = &ServerLink();
    _variant_t value;
    value.vt = VT_UNKNOWN;
    value.punkVal = entity->GetUnknown();
    value.punkVal->AddRef();
    return value;
  }
};

TEST_F(BatchLockEntitiesTest, TheDataObjectsRecordsTravelTogetherAndEachReadsItsAnswer) {
  kxtest::TestFactoryData factory(bug_);
  ASSERT_EQ(factory.BindToLink(ServerLink()), S_OK);
  auto& first = Stored(12, {{u"BG_SUMMARY", u"a"}, {u"BG_BUG_VER_STAMP", u"7"}});
  auto& fresh = New(-10, {u"BG_SUMMARY", u"BG_BUG_VER_STAMP"});
  auto& second = Stored(13, {{u"BG_SUMMARY", u"b"}, {u"BG_BUG_VER_STAMP", u"3"}});
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(LockState(12) + LockState(13)));

  CComPtr<fakes::List> list = kxtest::MakeFake<fakes::List>();
  list->items = {Value(first), Value(fresh), Value(second)};
  ASSERT_EQ(Global::LockListItems(factory, list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());

  std::vector<kxtest::ServerCall> calls = Server().CallsOf("ObjectLock");
  ASSERT_EQ(calls.size(), 1u);
  const std::vector<FieldItems> sent = kxtest::ReadFieldRecords(calls[0].arguments[0].value);
  ASSERT_EQ(sent.size(), 3u) << "a header and the two stored entities; the new one needs no lock";
  ASSERT_EQ(sent[0].size(), 2u);
  EXPECT_EQ(sent[0][0], (std::pair<std::string, std::string>{"TYPE", "BUG"}));
  EXPECT_EQ(sent[0][1].first, "FIELDS");
  EXPECT_EQ(sent[1], (FieldItems{{"VERSION", "7"}, {"KEY", "12"}}));
  EXPECT_EQ(sent[2], (FieldItems{{"VERSION", "3"}, {"KEY", "13"}}));
  EXPECT_TRUE(first.IsLocked());
  EXPECT_TRUE(second.IsLocked());
  EXPECT_FALSE(fresh.IsLocked());
}

}  // namespace
}  // namespace posttest
