// The post of an entity against the loopback server: the record it sends, the reply it applies,
// the item events, the server lock around the change, the create reply's re-keying, and the
// errors, warnings and delayed errors a post reports.
#include <gtest/gtest.h>

#include "kx/codepage.h"
#include "runtime_errors.h"
#include "entity_post_fixture.h"
#include "kx/com/activation.h"
#include "kx/com/comptr.h"
#include "runtime/xml/warning_info.h"
#include "runtime_warning.h"
#include "support/debug_output_capture.h"
#include "support/error_text.h"
#include "connection/bypass_guard.h"
#include "runtime/errors/set_error_info.h"

namespace {

using posttest::EntityPostTest;
using posttest::FieldItems;
using posttest::Text;

// A reply record with the given items.
kxtest::WireAnswer Reply(const FieldItems& items) { return kxtest::TextAnswer(kxtest::WriteFieldRecord(items)); }

// A record's items as "NAME=value;..." ("*" and "<absent>" as they are), for short checks.
std::string Items(const std::string& record) {
  // The two markers are not records, so they go back as they are, before any parsing.
  if (record == "*" || record == "<absent>") return record;
  std::string out;
  // The items keep the record's order and the separator goes only between them, so items A=1 and
  // B=2 come out as "A=1;B=2".
  for (const auto& [name, value] : kxtest::ReadFieldRecord(record)) out += (out.empty() ? "" : ";") + name + "=" + value;
  return out;
}

// Registers the warning mailbox in this process, as the module's object map does, for one test.
class RegisteredMailbox {
 public:
  RegisteredMailbox() {
    // The creator hands out one reference to the factory, which the destructor gives back. The
    // checks here are EXPECT and not ASSERT because a fatal assertion returns from its function,
    // which a constructor does not allow.
    EXPECT_EQ(CWarningInfo::_ClassFactoryCreatorClass::CreateInstance(nullptr, KxIidOf<IUnknown>(),
                                                                     reinterpret_cast<void**>(&factory_)),
              S_OK);
    // Multiple use keeps the registration open for every CoCreateInstance of the class in this
    // process. The cookie is the only handle for taking it back.
    EXPECT_EQ(CoRegisterClassObject(CLSID_WarningInfo, factory_, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_),
              S_OK);
  }
  ~RegisteredMailbox() {
    // The class is revoked first, so that COM gives up its hold on the factory before this object
    // drops its own reference.
    CoRevokeClassObject(cookie_);
    factory_->Release();
  }

 private:
  IUnknown* factory_ = nullptr;
  DWORD cookie_ = 0;
};

// The lock answer of ObjectLock for BUG 12 held by the user.
std::string LockAnswer(const std::string& user, const std::string& data = "") {
  // The lock state is itself a record, nested as the value of the item BUG_12. An entity of
  // another type or id would not find its state under that name.
  FieldItems state = {{"LOCKED", "Y"}, {"LK_USER", user}, {"LK_CLIENT_MACHINE_NAME", user + "-pc"},
                      {"LK_LOCK_TIME_OUT", "1"}};
  FieldItems answer = {{"BUG_12", kxtest::WriteFieldRecord(state)}};
  // The data item is left out when there is none, since its presence tells the entity to reload
  // its fields from the reply.
  if (!data.empty()) answer.emplace_back("BUG_12_DATA", data);
  return kxtest::WriteFieldRecord(answer);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class PostTest : public EntityPostTest {};

// Each row changes one field of a stored entity and checks the whole request. The rows differ in
// what the field held before and in whether the post also asks for an unlock.
TEST_F(PostTest, AStoredEntitySendsItsChangesAndTheStampMovesOnByOne) {
  struct Case {
    const char* name;
    std::u16string oldSummary;
    bool autoUnlock;
    // When the one changed field was empty before, the whole OLD_VALUES item is "*" and not a
    // record with an empty BG_SUMMARY.
    std::string oldValues;  // what OLD_VALUES holds, as Items gives it
  } cases[] = {
      {"old value kept", u"old", true, "BG_SUMMARY=old"},
      {"every old value empty", u"", true, "*"},
      {"without AutoUnlock", u"old", false, "BG_SUMMARY=old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server and the connection outlive a row, so what the last row recorded must go, or the
    // checks on the request and on the events would see it too.
    Server().ClearCalls();
    connection_.events.clear();
    auto& entity = Stored(12, {{u"BG_SUMMARY", c.oldSummary}, {u"BG_STATUS", u"Open"}, {u"BG_BUG_VER_STAMP", u"7"}});
    ASSERT_EQ(entity.put_AutoUnlock(c.autoUnlock ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
    ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", u"new"));
    // The empty reply names no stamp, so the 8 expected below can only be the entity's own 7 plus
    // one.
    Server().Enqueue("PostSimpleKeyEntity", Reply({}));

    // The streamed text is evaluated only when the assertion fails, so a passing post does not
    // consume the thread's error information here.
    ASSERT_EQ(entity.Post(Item(entity), ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());

    const FieldItems sent = Sent("PostSimpleKeyEntity");
    EXPECT_EQ(ValueOf(sent, "METHOD"), "POST");
    EXPECT_EQ(ValueOf(sent, "ID"), "12");
    // BG_STATUS is loaded but unchanged, so it appears neither here nor in OLD_VALUES.
    EXPECT_EQ(Items(ValueOf(sent, "NEW_VALUES")), "BG_SUMMARY=new");
    EXPECT_EQ(Items(ValueOf(sent, "OLD_VALUES")), c.oldValues);
    // Without AutoUnlock the item is missing altogether; it is not sent as "0".
    EXPECT_EQ(ValueOf(sent, "UNLOCK"), c.autoUnlock ? "1" : "<absent>");
    EXPECT_EQ(Current(entity, u"BG_BUG_VER_STAMP"), u"8");
    EXPECT_FALSE(entity.IsModified());
    // A successful update raises a pair of events: the first can still refuse it, as the refusal
    // test shows, and the second follows success.
    EXPECT_EQ(connection_.events,
              (std::vector<std::u16string>{u"OnUpdatingItem BUG", u"OnUpdateItem BUG"}));
  }
}

TEST_F(PostTest, TheStampIsThePreviousOnePlusOneWhateverTheReplysFieldsSay) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"old"}, {u"BG_PRIORITY", u"1"}, {u"BG_BUG_VER_STAMP", u"7"}});
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", u"new"));
  // The reply carries two fields the post did not send. The priority 3 is taken over, while the
  // stamp 40 gives way to 7 + 1 = 8.
  Server().Enqueue("PostSimpleKeyEntity",
                   Reply({{"FIELDS", kxtest::WriteFieldRecord({{"BG_BUG_VER_STAMP", "40"}, {"BG_PRIORITY", "3"}})}}));
  ASSERT_EQ(entity.Post(Item(entity), ServerLink()), S_OK);
  EXPECT_EQ(Current(entity, u"BG_BUG_VER_STAMP"), u"8");
  EXPECT_EQ(Current(entity, u"BG_PRIORITY"), u"3");
}

TEST_F(PostTest, ARefusedUpdateSendsNothingAndKeepsTheChange) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"old"}, {u"BG_BUG_VER_STAMP", u"7"}});
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", u"new"));
  // The verdict is the handler's answer to OnUpdatingItem, which is raised before the request goes
  // out.
  connection_.updateVerdict = VARIANT_FALSE;
  EXPECT_EQ(entity.Post(Item(entity), ServerLink()), static_cast<HRESULT>(0x80040708));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"This method is disabled by event handler.");
  EXPECT_EQ(Server().CallCount("PostSimpleKeyEntity"), 0u);
  // A refusal differs from a server failure, which undoes the changes by default: here the new
  // value stays and the entity can be posted again.
  EXPECT_TRUE(entity.IsModified());
  EXPECT_EQ(Current(entity, u"BG_BUG_VER_STAMP"), u"7");
  EXPECT_EQ(connection_.events, std::vector<std::u16string>{u"OnUpdatingItem BUG"});
}

// Covers the two answers for an entity without changes: S_FALSE when there is nothing at all to
// do, and S_OK when a lock has to be given back.
TEST_F(PostTest, AnUnchangedEntityOnlyGivesUpItsOwnFreshLock) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"old"}, {u"BG_BUG_VER_STAMP", u"7"}});
  // Without a lock there is nothing to post.
  EXPECT_EQ(entity.Post(Item(entity), ServerLink()), S_FALSE);
  EXPECT_TRUE(Server().Calls().empty() || Server().CallCount("PostSimpleKeyEntity") == 0u);

  Server().Enqueue("ObjectLock", kxtest::TextAnswer(LockAnswer("alice")));
  // Starts as true so that the false below must have been written by the call.
  bool changed = true;
  ASSERT_EQ(entity._LockObject(ServerLink(), &changed), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_FALSE(changed);
  // The lock alone turns the answer from S_FALSE to S_OK: the post sends one ObjectUnlock in place
  // of the entity's values.
  Server().Enqueue("ObjectUnlock", kxtest::TextAnswer(""));
  EXPECT_EQ(entity.Post(Item(entity), ServerLink()), S_OK);
  EXPECT_EQ(Server().CallCount("ObjectUnlock"), 1u);
  EXPECT_EQ(Server().CallCount("PostSimpleKeyEntity"), 0u);
  EXPECT_FALSE(entity.IsLocked());
  // Giving up a lock changes no item, so neither OnUpdatingItem nor OnUpdateItem is raised.
  EXPECT_TRUE(connection_.events.empty());
}

TEST_F(PostTest, TheFirstChangeOfAStoredEntityLocksItOnTheServerFirst) {
  auto& entity = Stored(12, {{u"BG_BUG_ID", u"12"}, {u"BG_SUMMARY", u"old"}, {u"BG_BUG_VER_STAMP", u"7"}});
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(LockAnswer("alice")));
  ASSERT_EQ(entity.AutoLockBeforeChange(ServerLink(), u"BG_SUMMARY"), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  const FieldItems sent = Sent("ObjectLock");
  // The lines below index up to item 3, so a shorter request has to end the test here.
  ASSERT_GE(sent.size(), 4u);
  // The items are checked by position, which fixes the request's order as TYPE, KEY, VERSION,
  // FIELDS.
  EXPECT_EQ(sent[0], (std::pair<std::string, std::string>{"TYPE", "BUG"}));
  EXPECT_EQ(sent[1].first, "KEY");
  EXPECT_EQ(sent[1].second, "12");
  EXPECT_EQ(sent[2], (std::pair<std::string, std::string>{"VERSION", "7"}));
  // The request names the loaded fields in sorted order, not in the order given to Stored: the
  // stamp was listed last there but comes before BG_SUMMARY here.
  EXPECT_EQ(sent[3], (std::pair<std::string, std::string>{"FIELDS", "BG_BUG_ID,BG_BUG_VER_STAMP,BG_SUMMARY"}));
  EXPECT_TRUE(entity.IsLocked());

  // A lock of mine that is fresh is not asked for again; nor is one once a field has changed.
  EXPECT_EQ(entity.AutoLockBeforeChange(ServerLink(), u"BG_SUMMARY"), S_FALSE);
  // With a changed field the call answers S_OK again, as it did for the first lock, but the count
  // below stays at one request. A caller must not read S_OK as proof that a lock was just taken.
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", u"new"));
  EXPECT_EQ(entity.AutoLockBeforeChange(ServerLink(), u"BG_SUMMARY"), S_OK);
  EXPECT_EQ(Server().CallCount("ObjectLock"), 1u);
}

// There are two separate reasons for not locking: the type, shown by a stored CONDITION, and an
// entity that is still virtual, shown by a new BUG.
TEST_F(PostTest, EntitiesThatNeverLockSendNoLockRequest) {
  const CObjectTypeInfo* condition = Global::GetObjectTypeManager().FindByTableName(u"CONDITION");
  ASSERT_NE(condition, nullptr);
  auto& stored = Stored(5, {{u"CN_COND_ID", u"5"}}, condition);
  bool changed = true;
  EXPECT_EQ(stored._LockObject(ServerLink(), &changed), S_FALSE);
  auto& fresh = New(-10, {u"BG_SUMMARY", u"BG_BUG_VER_STAMP"});
  // A virtual entity answers S_OK, so its field may be changed at once, whereas the CONDITION's
  // direct lock call answers S_FALSE.
  EXPECT_EQ(fresh.AutoLockBeforeChange(ServerLink(), u"BG_SUMMARY"), S_OK);
  EXPECT_EQ(Server().CallCount("ObjectLock"), 0u);
  // Preset to true, so that the false below shows the call fills its output even when it answers
  // S_FALSE.
  VARIANT_BOOL locked = VARIANT_TRUE;
  EXPECT_EQ(stored._get_IsLocked(ServerLink(), &locked), S_FALSE);
  EXPECT_EQ(locked, VARIANT_FALSE);
}

TEST_F(PostTest, ALockReplyWithDataReloadsTheFields) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"old"}, {u"BG_BUG_VER_STAMP", u"7"}});
  // The data is nested twice: the outer record holds a FIELDS item whose value is the record of
  // field values, the same shape a post reply uses.
  const std::string data = kxtest::WriteFieldRecord(
      {{"FIELDS", kxtest::WriteFieldRecord({{"BG_SUMMARY", "theirs"}, {"BG_BUG_VER_STAMP", "9"}})}});
  Server().Enqueue("ObjectLock", kxtest::TextAnswer(LockAnswer("alice", data)));
  // Starts as false here, the opposite of the reply without data, so the true must come from the
  // call.
  bool changed = false;
  ASSERT_EQ(entity._LockObject(ServerLink(), &changed), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  EXPECT_TRUE(changed);
  EXPECT_EQ(Current(entity, u"BG_SUMMARY"), u"theirs");
  // The stamp is taken as the server gives it, 9 in place of 7. The rule of the previous stamp
  // plus one belongs to the entity's own post.
  EXPECT_EQ(Current(entity, u"BG_BUG_VER_STAMP"), u"9");
}

// The call itself succeeds; it is the entity that reads an id of 0 as no object created and turns
// the answer into an error.
TEST_F(PostTest, ACreateReplyWithoutAnIdFailsAndLeavesTheEntityVirtual) {
  auto& entity = New(-10, {u"BG_SUMMARY"});
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", u"first"));
  Server().Enqueue("PostSimpleKeyEntity", Reply({{"ID", "0"}}));
  EXPECT_EQ(entity.Post(Item(entity), ServerLink()), static_cast<HRESULT>(0x8004058D));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Server failed to create requested object");
  EXPECT_TRUE(entity.IsVirtual());
  const FieldItems sent = Sent("PostSimpleKeyEntity");
  EXPECT_EQ(ValueOf(sent, "METHOD"), "CREATE");
  EXPECT_EQ(Items(ValueOf(sent, "NEW_VALUES")), "BG_SUMMARY=first");
  // A create request leaves the temporary id -10 out. A batch record, in contrast, does send it.
  EXPECT_EQ(ValueOf(sent, "ID"), "<absent>");
}

// Hears what is delivered to it.
class Listener : public CBase {
 public:
  // The text is stored as a string of its own, so what was heard can still be compared after the
  // payload is gone.
  LONG OnNotify(CNotifyPayload& payload, CRemApiLinkXPtr*) override {
    heard.emplace_back(payload.event, posttest::Text(payload.text));
    return 0;
  }
  std::vector<std::pair<LONG, std::u16string>> heard;
};

// A new entity is known by its temporary key in three places: the cache, its own subscription, and
// the subscription of a dependent. The create reply must move all three, or later lookups and
// notices would miss the entity.
TEST_F(PostTest, ACreatedEntityMovesItsCacheEntryAndSubscriptionsToItsNewKey) {
  auto& entity = New(-10, {u"BG_SUMMARY", u"BG_BUG_ID", u"BG_BUG_VER_STAMP"});
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", u"first"));
  // Kept from before the post, because the entity answers with its new key afterwards and the old
  // one is still needed to show that it no longer works.
  const CBstr oldKey = entity.GetObjectKey();
  CDispCache& cache = project_->GetObjectCache(u"BUG");
  ASSERT_TRUE(cache.Add(oldKey, MakeComRefPtr<ICachedEntity>(&entity)));
  // The entity listens under its own key, which is how notices about it reach its fields.
  ASSERT_EQ(entity.SubscribeTo(2, oldKey, -1, CBstr()), S_OK);
  Listener dependent;
  // The dependent registers as entity (7, "child") and names the new entity's temporary key as the
  // one it listens to.
  ASSERT_EQ(project_->Subscribe(CEntityKey(7, u"child"), &dependent, CEntityKey(2, oldKey)), S_OK);
  // The listener lives on the stack, so it must be unsubscribed before it goes. This guard is
  // declared after it and is therefore destroyed first, also when a failing ASSERT leaves the test
  // early.
  struct Leave {
    ProjectDataRef project;
    Listener* listener;
    ~Leave() { project->Unsubscribe(CEntityKey(7, u"child"), listener); }
  } leave{project_, &dependent};

  Server().Enqueue("PostSimpleKeyEntity", Reply({{"ID", "17"}}));
  ASSERT_EQ(entity.Post(Item(entity), ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());

  EXPECT_FALSE(entity.IsVirtual());
  const CBstr newKey = entity.GetObjectKey();
  EXPECT_NE(Text(newKey), Text(oldKey));
  // Only the presence of the id 17 is checked, so the key's full format is not fixed by this test.
  EXPECT_NE(Text(newKey).find(u"17"), std::u16string::npos);
  EXPECT_EQ(Current(entity, u"BG_BUG_ID"), u"17");
  // A created entity starts at stamp 0; there is no previous stamp to count on from.
  EXPECT_EQ(Current(entity, u"BG_BUG_VER_STAMP"), u"0");
  CDispCache::EntityRef found;
  EXPECT_FALSE(cache.Find(oldKey, found));
  EXPECT_TRUE(cache.Find(newKey, found));
  // The dependent hears exactly one notice, event 9, whose text is the new key. The same event
  // tells a child that its owner is now stored.
  EXPECT_EQ(dependent.heard, (std::vector<std::pair<LONG, std::u16string>>{{9, Text(newKey)}}));
  // The entity answers under its new key only.
  CBstr record(kxtest::WriteFieldRecord({{"BG_SUMMARY", "from the server"}}).c_str());
  // The old key reaches nobody and answers 1; the same notice under the new key answers 0 and
  // changes the field.
  EXPECT_EQ(project_->NotifySubscribers(2, oldKey, 12, record, &ServerLink()), 1);
  EXPECT_EQ(project_->NotifySubscribers(2, newKey, 12, record, &ServerLink()), 0);
  EXPECT_EQ(Current(entity, u"BG_SUMMARY"), u"from the server");
  // Creating raises OnAddItem alone, without the pair of events that an update raises.
  EXPECT_EQ(connection_.events, std::vector<std::u16string>{u"OnAddItem BUG"});
  // The value from the notice counts as the server's, so the entity is still unmodified after
  // taking it.
  EXPECT_FALSE(entity.IsModified());
}

TEST_F(PostTest, AnEntityWhoseOwnerIsNotStoredIsNotPosted) {
  auto& entity = New(-10, {u"BG_SUMMARY"});
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", u"first"));
  // Marks the owner as not yet stored. The post then stops before any request, because the server
  // could not know the owner this entity refers to.
  entity.SetVirtualFather(true);
  EXPECT_EQ(entity.Post(Item(entity), ServerLink()), static_cast<HRESULT>(0x8004177A));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"No post allowed for object that has virtual father.");
  EXPECT_EQ(Server().CallCount("PostSimpleKeyEntity"), 0u);
  // The owner's first post clears the flag.
  CNotifyPayload stored{9, u"33"};
  // Event 9 with the owner's new key is what an owner's create sends to its dependents, as the
  // re-keying test shows.
  EXPECT_EQ(entity.OnNotify(stored, &ServerLink()), 0);
  EXPECT_FALSE(entity.HasVirtualFather());
}

// Sends nothing: its post fails as a server function whose error carries a description and a
// technical detail.
class RefusedPostData : public kxtest::SimpleKeyEntityData {
 public:
  using kxtest::SimpleKeyEntityData::SimpleKeyEntityData;
  // Replaces the step that talks to the server, so the test controls the error exactly. [ERR_SEP]
  // divides the one text into description and detail, and the source "server" is there to show
  // that the post replaces it.
  HRESULT _DoPost_(const CBstr&, CBstr&, const CRemApiLinkXPtr&, LONG) override {
    return SetKxErrorInfo(u"Bug is locked[ERR_SEP]by bob at 10:00", u"server", static_cast<HRESULT>(0x80040666u));
  }
};

// The thread's error information: description, details and source.
struct PublishedError {
  std::u16string description, details, source;
};
PublishedError TakeKxError() {
  PublishedError out{u"<none>", u"<none>", u"<none>"};
  IErrorInfo* info = nullptr;
  if (GetErrorInfo(0, &info) != S_OK || !info) return out;
  kxtest::OutBstr description, source;
  info->GetDescription(&description);
  info->GetSource(&source);
  out.description = description.Text();
  out.source = source.Text();
  CComPtr<IKxErrorInfo> kx;
  if (info->QueryInterface(IID_IKxErrorInfo, reinterpret_cast<void**>(&kx)) == S_OK) {
    kxtest::OutBstr details;
    kx->get_Details(&details);
    out.details = details.Text();
  }
  // GetErrorInfo passes ownership of the raw pointer to the caller, so it is released here.
  info->Release();
  return out;
}

// Two fields are changed to show that the default post takes back all of them when the server
// refuses, not just one.
TEST_F(PostTest, AServerFailureUndoesTheChangesAndReportsTheServersTexts) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"old"}, {u"BG_STATUS", u"Open"}, {u"BG_BUG_VER_STAMP", u"7"}});
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", u"new"));
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_STATUS", u"Closed"));
  Server().Enqueue("PostSimpleKeyEntity",
                   {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040666u), "Bug is locked", "by bob")}});
  EXPECT_EQ(entity.Post(Item(entity), ServerLink()), static_cast<HRESULT>(0x80040666u));
  // The transport hands the server's detail on as the call's description.
  EXPECT_EQ(TakeKxError().description, u"by bob");
  EXPECT_EQ(Current(entity, u"BG_SUMMARY"), u"old");
  EXPECT_EQ(Current(entity, u"BG_STATUS"), u"Open");
  // After the undo nothing is left to post, so a caller that wants to retry has to set the values
  // again or use PostEx without undo.
  EXPECT_FALSE(entity.IsModified());
  EXPECT_TRUE(connection_.events.size() == 1u);  // OnUpdatingItem only
}

// Shows how the post rewrites a failure: the joined text is split into description and details,
// and the source becomes the one for the entity's class.
TEST_F(PostTest, AFailedPostKeepsTheDescriptionAndTheDetailApartAndNamesTheEntitysClass) {
  // Built by hand because the fixture's Stored does not make this class. It needs project data, an
  // id, a server value and the end of its virtual state before a post counts as an update.
  RefusedPostData entity(bug_);
  CKxBaseFieldTestAccess::SetProjectData(entity, project_);
  entity.Ids().SetExtensibleID(entity.Type(), ServerLink(), _variant_t(12));
  entity.Fields().StoreServerValue(u"BG_SUMMARY", u"old");
  entity.SetVirtual(false);
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", u"new"));
  // The item may be null: the post still reaches _DoPost_ and reports its error.
  EXPECT_EQ(entity.Post(nullptr, ServerLink()), static_cast<HRESULT>(0x80040666u));
  const PublishedError error = TakeKxError();
  EXPECT_EQ(error.description, u"Bug is locked");
  EXPECT_EQ(error.details, u"by bob at 10:00");
  EXPECT_NE(error.source, u"server");
  // The expected source is produced by publishing an error for the same class id and reading its
  // source back, so the test spells out no class name.
  SetErrorInfoFromCLSID(u"named", entity.Type().clsid_, E_FAIL);
  EXPECT_EQ(error.source, TakeKxError().source);  // the source that names the entity's coclass
  EXPECT_EQ(Current(entity, u"BG_SUMMARY"), u"old");
}

TEST_F(PostTest, AFailureWithoutUndoKeepsTheChanges) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"old"}, {u"BG_BUG_VER_STAMP", u"7"}});
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", u"new"));
  Server().Enqueue("PostSimpleKeyEntity",
                   {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(0x80040666u), "Bug is locked", "by bob")}});
  // The VARIANT_FALSE argument switches off the undo that Post performs, so the same server error
  // leaves "new" in place and the entity modified.
  EXPECT_EQ(entity.PostEx(Item(entity), ServerLink(), VARIANT_FALSE, 0), static_cast<HRESULT>(0x80040666u));
  EXPECT_EQ(Current(entity, u"BG_SUMMARY"), u"new");
  EXPECT_TRUE(entity.IsModified());
}

TEST_F(PostTest, AWarningLeftDuringASuccessfulPostBecomesTheAnswer) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"old"}, {u"BG_BUG_VER_STAMP", u"7"}});
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", u"new"));
  // Must exist before the CoCreateInstance below, which finds the mailbox class through this
  // registration.
  RegisteredMailbox registered;
  // A warning left before the post is cleared by it.
  CComPtr<IWarningInfo> mailbox;
  ASSERT_EQ(CoCreateInstance(CLSID_WarningInfo, nullptr, CLSCTX_ALL, IID_IWarningInfo,
                             reinterpret_cast<void**>(&mailbox)),
            S_OK);
  ASSERT_EQ(mailbox->SetWarning(1111, kxtest::Bstr(u"stale"), nullptr), S_OK);
  // The handler runs in the middle of the post, after the stale warning has been cleared and
  // before the post looks for a new one. The reply itself is a success.
  Server().SetCallHandler("PostSimpleKeyEntity", [&](const kxtest::ServerCall&) {
    mailbox->SetWarning(1234, kxtest::Bstr(u"Saved, but mail was not sent."), nullptr);
    return Reply({});
  });
  // The warning number becomes a failure code: 1234 is 0x4D2, added to 0x80040000. A caller cannot
  // conclude from it that nothing was stored.
  EXPECT_EQ(entity.Post(Item(entity), ServerLink()), static_cast<HRESULT>(0x800404D2));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"Saved, but mail was not sent.");
  EXPECT_FALSE(entity.IsModified());  // the post itself went through
  // Empties the mailbox so that the warning does not outlast this test.
  mailbox->ClearWarning();
}

TEST_F(PostTest, ADelayedErrorIsReportedByTheNextPostOfAnUnchangedEntity) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"old"}, {u"BG_BUG_VER_STAMP", u"7"}});
  // Leaves an error on the entity without any change to its fields. The next post reports it with
  // the same mapping as a warning, 1234 to 0x800404D2.
  entity.SetDelayedError(1234, u"The mail of the last change failed.");
  // The capture has to be in place before the post, which writes its trace line while it handles
  // the error.
  kx::test::DebugOutputCapture output;
  EXPECT_EQ(entity.Post(Item(entity), ServerLink()), static_cast<HRESULT>(0x800404D2));
  EXPECT_EQ(kxtest::TakeErrorDescription(), u"The mail of the last change failed.");
  EXPECT_TRUE(output.Saw(u"[Zel] CKxBaseField::Post - delayed COM error is handled now - 1234"));
  EXPECT_FALSE(entity.HasDelayedError());
  // Reporting the error used it up, so the same unchanged entity now has nothing to post.
  EXPECT_EQ(entity.Post(Item(entity), ServerLink()), S_FALSE);
}

TEST_F(PostTest, UndoPutsEveryFieldBackAndUndoFieldOnlyOne) {
  auto& entity = Stored(12, {{u"BG_SUMMARY", u"old"}, {u"BG_STATUS", u"Open"}});
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", u"new"));
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_STATUS", u"Closed"));
  // The single-field undo must leave the other change alone, which the two checks below show.
  EXPECT_EQ(entity._UndoField(u"BG_STATUS"), S_OK);
  EXPECT_EQ(Current(entity, u"BG_STATUS"), u"Open");
  EXPECT_EQ(Current(entity, u"BG_SUMMARY"), u"new");
  // A null name is refused, and the later checks show that the remaining change was still there
  // for Undo to take back.
  EXPECT_EQ(entity._UndoField(nullptr), E_POINTER);
  EXPECT_EQ(entity.Undo(), S_OK);
  EXPECT_EQ(Current(entity, u"BG_SUMMARY"), u"old");
  EXPECT_FALSE(entity.IsModified());
}

TEST_F(PostTest, UnlockListEntitiesOnlyForgetsTheLockState) {
  // The notice comes without an item from the data object's callers and with the entity itself
  // through its COM object, which always passes itself.
  for (bool withItem : {false, true}) {
    auto& entity = Stored(12, {{u"BG_SUMMARY", u"old"}, {u"BG_BUG_VER_STAMP", u"7"}});
    Server().Enqueue("ObjectLock", kxtest::TextAnswer(LockAnswer("alice")));
    bool changed = false;
    ASSERT_EQ(entity._LockObject(ServerLink(), &changed), S_OK);
    ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", u"new"));
    // Called directly, without a post. It drops the lock state and nothing else: the change stays
    // pending and the stamp stays at 7 instead of moving to 8.
    EXPECT_EQ(entity._AfterPost_(u"UNLOCK_LIST_ENTITIES", withItem ? Item(entity) : nullptr, ServerLink()), S_OK);
    EXPECT_FALSE(entity.IsLocked()) << withItem;
    EXPECT_TRUE(entity.IsModified()) << withItem;
    EXPECT_EQ(Current(entity, u"BG_BUG_VER_STAMP"), u"7") << withItem;
  }
}

}  // namespace

namespace {

// Each blank value is posted twice on the same entity, first with the check active and then with
// it bypassed, so the bypass is the only difference between refusal and creation.
TEST_F(PostTest, ARequiredFieldLeftBlankStopsTheCreateUnlessTheFieldCheckIsBypassed) {
  for (const std::u16string blank : {u"", u"   "}) {
    SCOPED_TRACE(KxToUtf8(u"'" + blank + u"'"));
    Server().ClearCalls();
    auto& entity = New(-10, {u"BG_SUMMARY", u"BG_STATUS"});
    CKxBaseFieldTestAccess::MarkDefinitionsStale(entity);
    ASSERT_TRUE(entity.Fields().SetValue(u"BG_STATUS", u"Open"));
    // For the empty case the field is not set at all, so one row covers an untouched field and the
    // other a field holding three spaces.
    if (!blank.empty()) { ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", blank.c_str())); }
    EXPECT_EQ(entity.Post(Item(entity), ServerLink()), static_cast<HRESULT>(0x8004051B));
    EXPECT_EQ(kxtest::TakeErrorDescription(), u"Required field <Summary> can not be empty or SPACE filled.");
    EXPECT_EQ(Server().CallCount("PostSimpleKeyEntity"), 0u);
    EXPECT_TRUE(entity.IsVirtual());

    // The guard lasts to the end of the loop body, so the next row's first post meets the check
    // again.
    CFieldCheckBypassGuard bypass;
    Server().Enqueue("PostSimpleKeyEntity", Reply({{"ID", "21"}}));
    EXPECT_EQ(entity.Post(Item(entity), ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(ValueOf(Sent("PostSimpleKeyEntity"), "METHOD"), "CREATE");
    EXPECT_FALSE(entity.IsVirtual());
  }
}

// The counterpart of the refusal: no bypass is held, and a filled field is enough for the create
// to go through.
TEST_F(PostTest, ANewEntityWithItsRequiredFieldFilledIsCreated) {
  auto& entity = New(-10, {u"BG_SUMMARY"});
  CKxBaseFieldTestAccess::MarkDefinitionsStale(entity);
  ASSERT_TRUE(entity.Fields().SetValue(u"BG_SUMMARY", u"filled"));
  Server().Enqueue("PostSimpleKeyEntity", Reply({{"ID", "22"}}));
  EXPECT_EQ(entity.Post(Item(entity), ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
}

}  // namespace

namespace {

// The records of a collecting text, each as Items gives it.
std::vector<std::string> Records(const CBstr& text) {
  std::vector<std::string> out;
  CFRec reader;
  reader.Open(text);
  // ReadRecord answers 1 for each record it finds; any other answer ends the loop.
  while (reader.ReadRecord() == 1) {
    std::string items;
    for (int i = 0; i < reader.GetNumberOfAttributes(); ++i) {
      items += (items.empty() ? "" : ";") + KxToUtf8(reader.GetAttributeName(i)) + "=";
      const std::string value = KxToUtf8(reader.GetValuePos(i));
      // A value that begins with a brace is a nested record and is written out in the same short
      // form inside braces. Other values, such as 12 or "*", are copied.
      items += value.rfind("{", 0) == 0 ? "{" + Items(value) + "}" : value;
    }
    out.push_back(items);
  }
  return out;
}

// Batch posting gathers requests into one text instead of sending them. The three entities cover
// an update, one without changes, and a create.
TEST_F(PostTest, ABatchRecordCollectsOneRecordPerChangedEntity) {
  auto& stored = Stored(12, {{u"BG_SUMMARY", u"old"}, {u"BG_STATUS", u""}, {u"BG_BUG_VER_STAMP", u"7"}});
  auto& unchanged = Stored(13, {{u"BG_SUMMARY", u"same"}});
  // Two of its loaded fields appear in the create record although only BG_SUMMARY is set:
  // BG_STATUS goes out empty, while BG_BUG_ID is left out.
  auto& fresh = New(-10, {u"BG_BUG_ID", u"BG_SUMMARY", u"BG_STATUS"});
  ASSERT_TRUE(stored.Fields().SetValue(u"BG_STATUS", u"New"));
  ASSERT_TRUE(fresh.Fields().SetValue(u"BG_SUMMARY", u"first"));
  CBstr collected;
  EXPECT_EQ(stored.BuildBatchPostRecord(collected, ServerLink()), S_OK);
  // An unchanged entity answers S_FALSE and adds no record, so the same text can be passed through
  // a whole list of entities.
  EXPECT_EQ(unchanged.BuildBatchPostRecord(collected, ServerLink()), S_FALSE);
  EXPECT_EQ(fresh.BuildBatchPostRecord(collected, ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  // The update has "*" for its old values because BG_STATUS was empty before. The create has
  // neither OLD_VALUES nor UNLOCK, and names the entity by its temporary id -10.
  EXPECT_EQ(Records(collected),
            (std::vector<std::string>{
                "TYPE=BUG;ID=12;METHOD=POST;NEW_VALUES={BG_STATUS=New};OLD_VALUES=*;UNLOCK=1",
                "TYPE=BUG;ID=-10;METHOD=CREATE;NEW_VALUES={BG_STATUS=;BG_SUMMARY=first}",
            }));
}

}  // namespace
