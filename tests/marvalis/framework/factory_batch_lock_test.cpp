// The batch lock of listed entities on the BUG test factory over the loopback server: the
// "ObjectLock" request built from the entities' lock records, the answers handed back by
// position, and what is refused before anything is sent.
#include "framework/factory_batch_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "framework_entities.h"
#include "framework_entities_doubles.h"
#include "kx/codepage.h"
#include "support/marvalis/framework_fakes.h"

namespace factorytest {
namespace {

// An entity's batch-lock face: a scripted lock record and the replies it was handed.
class LockingEntity : public kxtest::FakeRoot, public KxNotImplemented<_IEntitySupportBatchLock> {
 public:
  BEGIN_COM_MAP(LockingEntity)
  COM_INTERFACE_ENTRY(_IEntitySupportBatchLock)
  END_COM_MAP()
  HRESULT GetLockRecord(BSTR* record) override {
    // A scripted failure or S_FALSE returns before `record` is written, so the caller gets no
    // string to read or free.
    if (recordResult != S_OK) return recordResult;
    *record = SysAllocString(KxFromUtf8(record_).c_str());
    return S_OK;
  }
  HRESULT ApplyLockReply(BSTR reply, VARIANT_BOOL* changed) override {
    // The reply is stored parsed, so tests compare fields rather than wire text; a null reply
    // reads as an empty record.
    replies.push_back(kxtest::ReadFieldRecord(KxToUtf8(reply ? reply : u"")));
    *changed = VARIANT_TRUE;
    // The scripted result comes after the reply was stored, so an entity that reports a failure
    // still shows what it was handed.
    return applyResult;
  }
  std::string record_;
  HRESULT recordResult = S_OK;
  HRESULT applyResult = S_OK;
  std::vector<FieldItems> replies;
};

// Builds an entity whose key and version carry its number: Locking("BUG", 2) has KEY "K2" and
// VERSION "V2". The field list is the same for each, which lets it be stated once in the request's
// header.
CComPtr<LockingEntity> Locking(const std::string& type, int n) {
  CComPtr<LockingEntity> entity = kxtest::MakeFake<LockingEntity>();
  const std::string id = std::to_string(n);
  entity->record_ = kxtest::WriteFieldRecord(
      {{"TYPE", type}, {"KEY", "K" + id}, {"VERSION", "V" + id}, {"FIELDS", "BG_SUMMARY,BG_STATUS"}});
  return entity;
}

_variant_t Value(LockingEntity* entity) {
  _variant_t value;
  value.vt = VT_UNKNOWN;
  value.punkVal = entity->GetUnknown();
  // The variant releases its pointer when destroyed, and a raw assignment takes no reference, so
  // one is added here for the variant to give back.
  value.punkVal->AddRef();
  return value;
}

CComPtr<fakes::List> ListOf(std::vector<_variant_t> items) {
  CComPtr<fakes::List> list = kxtest::MakeFake<fakes::List>();
  list->items = std::move(items);
  return list;
}

// NUMBER is the record's place in the server's answer, not an entity's id. It lets a test tell
// which record an entity was handed.
FieldItems LockItems(int n) { return {{"LOCKED", "Y"}, {"NUMBER", std::to_string(n)}}; }
std::string LockReply(int n) { return kxtest::WriteFieldRecord(LockItems(n)); }

class BatchLockTest : public FactoryTest {
 protected:
  // The server answers every ObjectLock with `records` reply records.
  void AnswerRecords(int records) {
    // The number of records is fixed by the test and does not follow the request, so an answer can
    // be made shorter than what was asked for.
    Server().SetCallHandler("ObjectLock", [records](const kxtest::ServerCall&) {
      std::string reply;
      for (int n = 1; n <= records; ++n) reply += LockReply(n);
      return kxtest::TextAnswer(reply);
    });
  }
  // Reads the first ObjectLock call on record only. Record 0 is the header and the entities follow
  // from 1; with no call the result is empty.
  std::vector<FieldItems> Sent() {
    std::vector<kxtest::ServerCall> calls = Server().CallsOf("ObjectLock");
    if (calls.empty() || calls[0].arguments.empty()) return {};
    return kxtest::ReadFieldRecords(calls[0].arguments[0].value);
  }
  size_t Locks() { return Server().CallCount("ObjectLock"); }
};

TEST_F(BatchLockTest, OneRequestCarriesAHeaderAndEachEntitysVersionAndKey) {
  AnswerRecords(3);
  // The third entity spells its type in lower case and is still accepted: the table comparison
  // ignores case, and the header keeps "BUG".
  CComPtr<LockingEntity> a = Locking("BUG", 1), b = Locking("BUG", 2), c = Locking("bug", 3);
  ASSERT_EQ(Global::LockListItems(*factory_, ListOf({Value(a), Value(b), Value(c)})), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_EQ(Sent(), (std::vector<FieldItems>{{{"TYPE", "BUG"}, {"FIELDS", "BG_SUMMARY,BG_STATUS"}},
                                             {{"VERSION", "V1"}, {"KEY", "K1"}},
                                             {{"VERSION", "V2"}, {"KEY", "K2"}},
                                             {{"VERSION", "V3"}, {"KEY", "K3"}}}));
  EXPECT_EQ(a->replies, std::vector<FieldItems>{LockItems(1)});
  EXPECT_EQ(b->replies, std::vector<FieldItems>{LockItems(2)});
  EXPECT_EQ(c->replies, std::vector<FieldItems>{LockItems(3)});
}

TEST_F(BatchLockTest, AnEntityThatNeedsNoLockContributesNothingAndTheRepliesKeepTheirPlaces) {
  AnswerRecords(2);
  CComPtr<LockingEntity> a = Locking("BUG", 1), b = Locking("BUG", 2), c = Locking("BUG", 3);
  // S_FALSE from GetLockRecord means that no lock is needed, which is a success and must not stop
  // the batch.
  b->recordResult = S_FALSE;
  ASSERT_EQ(Global::LockListItems(*factory_, ListOf({Value(a), Value(b), Value(c)})), S_OK);
  ASSERT_EQ(Sent().size(), 3u);
  EXPECT_EQ(Sent()[2], (FieldItems{{"VERSION", "V3"}, {"KEY", "K3"}}));
  EXPECT_EQ(a->replies, std::vector<FieldItems>{LockItems(1)});
  EXPECT_TRUE(b->replies.empty());
  // Replies are matched by place in the request, not in the list: c is third in the list but
  // second among the contributors, so it gets record 2.
  EXPECT_EQ(c->replies, std::vector<FieldItems>{LockItems(2)});

  // The last entity needing no lock leaves the answer S_OK.
  CComPtr<LockingEntity> d = Locking("BUG", 4), e = Locking("BUG", 5);
  e->recordResult = S_FALSE;
  Server().ClearCalls();
  // One record is enough because only d contributes. Were e counted too, the answer would be one
  // record short and the call would fail.
  AnswerRecords(1);
  EXPECT_EQ(Global::LockListItems(*factory_, ListOf({Value(d), Value(e)})), S_OK);
}

TEST_F(BatchLockTest, NothingIsSentForAListWithoutContributorsOrWithARefusedItem) {
  AnswerRecords(3);
  CComPtr<LockingEntity> quiet = Locking("BUG", 1), failing = Locking("BUG", 2);
  quiet->recordResult = S_FALSE;
  failing->recordResult = E_ACCESSDENIED;
  // In the refused rows a valid entity comes first, so its record has been accepted by the time
  // the bad item is met. No call may go out even then, which requires all items to be checked
  // before sending.
  struct Case {
    const char* name;
    std::vector<_variant_t> items;
    HRESULT result;
  } cases[] = {
      {"an empty list", {}, S_FALSE},
      {"only entities that need no lock", {Value(quiet), Value(quiet)}, S_FALSE},
      {"an entity of another table", {Value(Locking("BUG", 1)), Value(Locking("REQ", 2))}, E_INVALIDARG},
      {"an item without the batch-lock face",
       {Value(Locking("BUG", 1)), fakes::DispatchValue(fakes::MakeEntity(_variant_t(7L)))},
       E_NOINTERFACE},
      {"an item that holds no object", {Value(Locking("BUG", 1)), _variant_t(7L)}, E_INVALIDARG},
      {"a failing lock record", {Value(Locking("BUG", 1)), Value(failing)}, E_ACCESSDENIED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Global::LockListItems(*factory_, ListOf(c.items)), c.result);
    // The server's calls are not cleared between cases, so a request sent by an earlier case would
    // show here as well.
    EXPECT_EQ(Locks(), 0u);
  }
}

TEST_F(BatchLockTest, EveryContributorGetsItsReplyAndTheFirstFailureIsTheAnswer) {
  AnswerRecords(3);
  CComPtr<LockingEntity> a = Locking("BUG", 1), b = Locking("BUG", 2), c = Locking("BUG", 3);
  // The failure sits in the middle: it must neither stop the loop before c nor be overwritten by
  // the S_OK that c returns.
  b->applyResult = E_ACCESSDENIED;
  EXPECT_EQ(Global::LockListItems(*factory_, ListOf({Value(a), Value(b), Value(c)})), E_ACCESSDENIED);
  EXPECT_EQ(c->replies, std::vector<FieldItems>{LockItems(3)}) << "the third entity was still handed its reply";

  // Now only the last entity fails, and its own code comes back. Replies have piled up over both
  // calls, so they are not compared again.
  b->applyResult = S_OK;
  c->applyResult = E_OUTOFMEMORY;
  EXPECT_EQ(Global::LockListItems(*factory_, ListOf({Value(a), Value(b), Value(c)})), E_OUTOFMEMORY);
}

TEST_F(BatchLockTest, AShortReplyIsUnexpectedAfterTheRecordsThereAreWereHandedOut) {
  // Two records for three contributors: a and b take records 1 and 2, and nothing is left for c,
  // which must not be called with an empty reply.
  AnswerRecords(2);
  CComPtr<LockingEntity> a = Locking("BUG", 1), b = Locking("BUG", 2), c = Locking("BUG", 3);
  EXPECT_EQ(Global::LockListItems(*factory_, ListOf({Value(a), Value(b), Value(c)})), E_UNEXPECTED);
  EXPECT_FALSE(kxtest::TakeErrorDescription().empty());
  EXPECT_EQ(b->replies, std::vector<FieldItems>{LockItems(2)});
  EXPECT_TRUE(c->replies.empty());
}

TEST_F(BatchLockTest, AnObjectNotFoundFromTheServerIsTheKxErrorWithItsText) {
  Server().SetCallHandler("ObjectLock", [](const kxtest::ServerCall&) {
    // The cast is needed because the literal is unsigned, while the answer takes a signed 32-bit
    // code.
    return kxtest::WireAnswer{.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x800429FEu), "gone")}};
  });
  CComPtr<LockingEntity> a = Locking("BUG", 1);
  EXPECT_EQ(Global::LockListItems(*factory_, ListOf({Value(a)})), static_cast<HRESULT>(0x800429FEu));
  // For this code the server's own text, "gone", is replaced by a fixed one; the code itself is
  // passed on unchanged.
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The object does not exists.");
  EXPECT_TRUE(a->replies.empty());

  Server().SetCallHandler("ObjectLock", [](const kxtest::ServerCall&) {
    return kxtest::WireAnswer{.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040666u), "Locked by bob.")}};
  });
  EXPECT_EQ(Global::LockListItems(*factory_, ListOf({Value(a)})), static_cast<HRESULT>(0x80040666u));
  // Another server code keeps the server's text. Only its presence is checked, so the description
  // may hold more around it.
  EXPECT_NE(kxtest::TakeErrorDescription().find(u"Locked by bob."), std::u16string::npos);
}

}  // namespace
}  // namespace factorytest
