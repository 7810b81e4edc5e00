/*
 * Sets up a logged-in project in which defects can be created, read and locked against a scripted
 * server, and offers helpers to inspect the result. SetUp clears the shared g_plan, runs the base
 * set-up, then installs the release and cycle doubles and redirects item events to events_;
 * TearDown undoes this. The doubles turn stored texts into TreeItem objects, and the cycle double
 * looks up releases in g_plan. The remaining helpers obtain defects through the factory, reach
 * their data objects, build server replies and read back the requests that were sent.
 */
#include "bug_fixture.h"

#include <cwchar>

#include "connection/user_session.h"
#include "module/built_lists.h"
#include "support/counted.h"
#include "support/error_text.h"
#include "support/fake_object.h"

namespace bugtest {

// Shared by all tests of the program. SetUp resets it, so a test fills it after the fixture's
// SetUp has run.
ReleasePlan g_plan;

CComPtr<TreeItem> MakeTreeItem(LONG id) {
  return kxtest::MakeFake<TreeItem>([id](TreeItem& item) { item.value = id; });
}

namespace {

// A stored text read as the TreeItem of its number (nothing for an empty text).
void ItemOfText(const CBstr& text, VARIANT* value) {
  // Comes before the early return, so an empty text yields a valid empty variant and not whatever
  // the caller's memory held.
  VariantInit(value);
  if (text.IsEmpty()) return;
  value->vt = VT_DISPATCH;
  value->pdispVal = kxtest::Hand<IBaseField>(MakeTreeItem(static_cast<LONG>(wcstol(text.GetString(), nullptr, 10))));
}

class Releases : public kxtest::Counted<IReleaseFactoryInternal> {
 public:
  HRESULT ConvertFieldValue(LONG, const CBstr& text, VARIANT* value) override {
    ItemOfText(text, value);
    return S_OK;
  }
};

class Cycles : public kxtest::Counted<ICycleFactoryInternal> {
 public:
  HRESULT ConvertFieldValue(LONG, const CBstr& text, VARIANT* value) override {
    ItemOfText(text, value);
    return S_OK;
  }
  HRESULT GetReleaseOfCycle(LONG cycle, LONG* release) override {
    if (!release) return E_POINTER;
    auto found = g_plan.releaseOfCycle.find(cycle);
    // A cycle missing from the plan is an error and leaves the out value alone. With a plan of 5
    // to 2 and 6 to 3, cycle 6 gives release 3 and cycle 7 gives E_POINTER.
    if (found == g_plan.releaseOfCycle.end()) return E_POINTER;
    *release = found->second;
    return S_OK;
  }
};

fieldtest::Definition Column(const char16_t* name, const char16_t* type = u"char", bool system = false,
                             const char16_t* style = nullptr) {
  fieldtest::Definition definition = {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", name},
                                      {u"SF_COLUMN_TYPE", type},  {u"SF_IS_SYSTEM", system ? u"Y" : u"N"},
                                      {u"SF_IS_ACTIVE", u"Y"},     {u"SF_IS_VIRTUAL", u"N"}};
  // Without a style the key is left out altogether instead of being stored empty.
  if (style) definition[u"SF_EDIT_STYLE"] = style;
  return definition;
}

}  // namespace

// Every call makes a new double. That is harmless, as Releases keeps no state and Cycles reads the
// shared g_plan.
HRESULT MakeReleases(const CRemApiLinkXPtr&, IReleaseFactoryInternal** factory) {
  *factory = new Releases;
  return S_OK;
}

HRESULT MakeCycles(const CRemApiLinkXPtr&, ICycleFactoryInternal** factory) {
  *factory = new Cycles;
  return S_OK;
}

// The edit styles mark the two release and cycle pairs, detected and target. The other BUG columns
// have none. The last row belongs to the TEST table and is written out because Column always names
// BUG.
fieldtest::Definitions BugTest::Fields() const {
  return {
      Column(u"BG_BUG_ID", u"number", true),
      Column(u"BG_BUG_VER_STAMP", u"number", true),
      Column(u"BG_STATUS"),
      Column(u"BG_PROJECT"),
      Column(u"BG_SUMMARY"),
      Column(u"BG_PRIORITY"),
      Column(u"BG_DETECTED_BY"),
      Column(u"BG_RESPONSIBLE"),
      Column(u"BG_TO_MAIL"),
      Column(u"BG_SUBJECT"),
      Column(u"BG_HAS_CHANGE"),
      Column(u"BG_HAS_LINKAGE"),
      Column(u"BG_HAS_OTHERS_LINKAGE"),
      Column(u"BG_DETECTED_IN_REL", u"char", false, u"ReleaseSingleTreeCombo"),
      Column(u"BG_DETECTED_IN_RCYC", u"char", false, u"ReleaseCycleSingleTreeCombo"),
      Column(u"BG_TARGET_REL", u"char", false, u"ReleaseSingleTreeCombo"),
      Column(u"BG_TARGET_RCYC", u"char", false, u"ReleaseCycleSingleTreeCombo"),
      Column(u"ALERT_DATA", u"memo"),
      {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", u"TS_TEST_ID"}, {u"SF_COLUMN_TYPE", u"number"},
       {u"SF_IS_SYSTEM", u"Y"}},
  };
}

void BugTest::InstallBugClass() {
  // What the registries held before comes back after the test.
  seams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kBug, nullptr);
  // Both slots are saved and emptied before InstallBuiltLists runs. In the opposite order, the
  // nulls would wipe out anything it had registered there.
  seams_.Install(&Global::RegisterEntityDataCreator, static_cast<LONG>(2), nullptr);
  Global::InstallBuiltLists();
}

void BugTest::SetUp() {
  g_plan = ReleasePlan();
  factorytest::LinkBugFactoryTest::SetUp();
  // A fatal failure in the base set-up only returns from that function, so it has to be checked
  // here before the link is used.
  if (HasFatalFailure()) return;
  seams_.Install(&Global::SetReleaseFactoryGetter, &MakeReleases);
  seams_.Install(&Global::SetCycleFactoryGetter, &MakeCycles);
  // The context belongs to the link the base set-up made, so this has to follow it. Events are
  // recorded from this point on.
  ServerLink().Context()->SetConnection(&events_);
}

void BugTest::TearDown() {
  // Gives the context its former connection back, so it does not point to events_ once the fixture
  // is gone. The context may be missing if the set-up failed early.
  if (ServerLink().Context()) ServerLink().Context()->SetConnection(&connection_);
  Global::RemoveBuiltLists();
  factorytest::LinkBugFactoryTest::TearDown();
  // Restored last, so the base tear-down still runs with the doubles in place.
  seams_.Restore();
}

// A failed fetch is recorded as a test failure and gives a null pointer, so callers should assert
// on the result before using it.
CComPtr<IBug2> BugTest::Defect(LONG id) {
  CComPtr<IDispatch> item;
  EXPECT_EQ(factory_->get_Item(_variant_t(id), &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IBug2> bug;
  if (item) {
    EXPECT_EQ(item->QueryInterface(KxIidOf<IBug2>(), reinterpret_cast<void**>(&bug)), S_OK);
  }
  return bug;
}

CComPtr<IBug2> BugTest::NewDefect() {
  CComPtr<IDispatch> item;
  VARIANT none;
  // Null is the form of AddItem that asks for a new defect object, as opposed to a text, which is
  // posted at once.
  none.vt = VT_NULL;
  EXPECT_EQ(factory_->AddItem(none, &item), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
  CComPtr<IBug2> bug;
  if (item) {
    EXPECT_EQ(item->QueryInterface(KxIidOf<IBug2>(), reinterpret_cast<void**>(&bug)), S_OK);
  }
  return bug;
}

CKxBaseBug& BugTest::Data(IUnknown* defect) {
  CComPtr<IUnknown> identity;
  // By the COM identity rule, asking for IUnknown gives the same pointer whichever interface the
  // caller holds, so the cast below starts from a known base.
  EXPECT_EQ(defect->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
  auto* bug = dynamic_cast<CBug*>(identity.p);
  EXPECT_NE(bug, nullptr);
  auto* data = dynamic_cast<CKxBaseBug*>(bug->Data());
  EXPECT_NE(data, nullptr);
  // The reference is valid only while the caller keeps the defect alive, because identity gives up
  // its own reference on return.
  return *data;
}

kxtest::WireAnswer BugTest::Records(const std::vector<std::pair<LONG, FieldItems>>& records) {
  return kxtest::TextAnswer(Reply(records));
}

std::vector<FieldItems> BugTest::Requests(const char* function) {
  std::vector<FieldItems> requests;
  for (const kxtest::ServerCall& call : Server().CallsOf(function)) {
    for (const auto& argument : call.arguments) {
      // The first argument that begins with a brace is taken as the record. A call without one
      // adds nothing, so the size of the result counts calls with a record, not all calls.
      if (!argument.value.empty() && argument.value[0] == '{') {
        requests.push_back(kxtest::ReadFieldRecord(argument.value));
        break;
      }
    }
  }
  return requests;
}

std::vector<std::string> BugTest::Arguments(const char* function, size_t n) {
  std::vector<std::string> values;
  const std::vector<kxtest::ServerCall> calls = Server().CallsOf(function);
  // With too few calls the result is empty, so callers check the size before indexing.
  if (calls.size() <= n) return values;
  for (const auto& argument : calls[n].arguments) values.push_back(argument.value);
  return values;
}

std::string BugTest::ValueOf(const FieldItems& record, const std::string& name) {
  for (const auto& [item, value] : record)
    if (item == name) return value;
  // A marker instead of an empty text keeps a missing item apart from one that is present but
  // empty.
  return "<absent>";
}

std::string BugTest::LockAnswer(LONG id) {
  const FieldItems state = {
      {"LOCKED", "Y"}, {"LK_USER", "alice"}, {"LK_CLIENT_MACHINE_NAME", "alice-pc"}, {"LK_LOCK_TIME_OUT", "1"}};
  // The lock state is a record nested as text under the defect's own name: id 12 gives the item
  // "BUG_12". Answers for several defects can be joined by appending the strings.
  return kxtest::WriteFieldRecord({{"BUG_" + std::to_string(id), kxtest::WriteFieldRecord(state)}});
}

std::u16string BugTest::UserName() {
  CKxUserSession* session = ServerLink().UserSession();
  return session ? std::u16string(session->UserName().GetString()) : std::u16string();
}

}  // namespace bugtest
