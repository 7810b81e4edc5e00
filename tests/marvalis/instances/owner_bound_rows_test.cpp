// The factories bound to one owner, one case per class with what it must send (written here, not
// read from its row): bound to an owner and listed, each sends its fetch function with its owner
// context; a deletion sends its delete function with the context and IDS; and its row names those
// functions, its type code and table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "instances/ex_rows.h"
#include "instances/root_rows.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/versioned_id.h"
#include "step_coverage_fixture.h"
#include "support/link_answers.h"

namespace kindtest {
namespace {

using kxtest::FieldItems;

// Runs nine factory classes through one table of cases against a scripted server. Cases builds a
// record per class with a maker, a binder and the expected requests; it reads the session's domain
// and project, so it needs the logged-in link. The first test checks each static row, makes and
// binds the factory, then compares the server's requests before and after one listing and one
// deletion. The second test binds only to the link, so no owner is set. Both park their factories
// in made_, which TearDown empties before it clears the project's cached lists.
class OwnerBoundRowsTest : public StepCoverageTest {
 protected:
  // Binds a new factory to its owner as its owner binds it; answers the binding's result.
  using Binder = std::function<HRESULT(IUnknown* factory, const CRemApiLinkXPtr& link)>;

  // One row of the table. The binder and maker are callables, so building the table neither makes
  // nor binds a factory; the test loop does both, one case at a time.
  struct Case {
    const char* name;
    std::function<CComPtr<IUnknown>()> make;
    // May be null when a class has no owner-bound row, so the test asserts it before reading
    // through it.
    const KxOwnerBoundFacts* row;
    LONG typeCode;
    const char16_t* table;
    Binder bind;
    const char* fetch;
    FieldItems fetchContext;  // the last items of the fetch request
    const char* remove;
    FieldItems deletion;  // the whole deletion request for the ids "4,9"
  };

  // Delays the creation of T until the loop calls make, and gives every class the same callable
  // type so that they fit in one table.
  template <class T>
  static std::function<CComPtr<IUnknown>()> Maker() {
    return [] { return kxtest::MakeClassObject<T>(); };
  }

  // The id text carries the domain and project of the logged-in session, so the owner key belongs
  // to the same project as the link. The session is used without a null check, hence only after
  // login.
  std::u16string Versioned(const WCHAR* table, LONG id, LONG version) {
    CKxUserSession* session = ServerLink().UserSession();
    return CVersionedID(session->DomainName(), session->ProjectName(), id, CBstr(table), version)
        .ToString()
        .GetString();
  }
  // Same construction as Versioned, but the last number is a baseline and the id class differs,
  // which changes what the fetch must send.
  std::u16string Baselined(const WCHAR* table, LONG id, LONG baseline) {
    CKxUserSession* session = ServerLink().UserSession();
    return CBaselinedID(session->DomainName(), session->ProjectName(), id, CBstr(table), baseline)
        .ToString()
        .GetString();
  }

  std::vector<Case> Cases() {
    // Tries both step classes, since each has its own InitializeForRun. The run key 5 given here
    // is what the requests must show as RUNKEY "5". A class that matches neither answers
    // E_NOINTERFACE, which fails the test's S_OK check on binding.
    auto run = [](IUnknown* made, const CRemApiLinkXPtr& link) -> HRESULT {
      if (auto* steps = dynamic_cast<CStepFactory*>(made)) return steps->InitializeForRun(link, false, _variant_t(static_cast<LONG>(5)));
      if (auto* steps = dynamic_cast<CBPStepFactory*>(made))
        return steps->InitializeForRun(link, false, _variant_t(static_cast<LONG>(5)));
      return E_NOINTERFACE;
    };
    // Makes a binder for a given owner table. The table name comes back in the fetch as
    // SOURCE_TYPE and the key 5 as SOURCE_ID, so linkOwner(u"BUG") must lead to SOURCE_TYPE "BUG"
    // and SOURCE_ID "5".
    auto linkOwner = [](const WCHAR* table) {
      // Copies only the pointer. That is enough because callers pass string literals, which
      // outlive the returned binder.
      return [table](IUnknown* made, const CRemApiLinkXPtr& link) -> HRESULT {
        if (auto* links = dynamic_cast<CAll2BugLinkFactory*>(made))
          return links->BindToOwner(3, _variant_t(static_cast<LONG>(5)), false, CBstr(table), link);
        if (auto* links = dynamic_cast<CBug2OthersLinkFactory*>(made))
          return links->BindToOwner(1, _variant_t(static_cast<LONG>(5)), false, CBstr(table), link);
        return E_NOINTERFACE;
      };
    };
    // The coverage fetch must send this whole text back as OWNER_ITEM and also the baseline taken
    // out of it: id 6 at baseline 17 gives BASELINE_ID "17".
    const std::u16string baselined = Baselined(u"REQ", 6, 17);
    // Captures the text by value, because the binder runs after Cases has returned and its locals
    // are gone.
    auto covered = [baselined](IUnknown* made, const CRemApiLinkXPtr& link) -> HRESULT {
      CBaseFactory* part = FactoryPart(made);
      if (!part) return E_NOINTERFACE;
      return part->InitializeFactory(7, _variant_t(baselined.c_str()), false, link);
    };
    // The asset fetch must take this text apart instead of sending it whole: table TEST, id 5,
    // version 3 become FATHER_ID_TYPE "TEST", OWNER_ID "5" and VERSION_NUMBER "3".
    const std::u16string versioned = Versioned(u"TEST", 5, 3);
    auto assetOwner = [versioned](IUnknown* made, const CRemApiLinkXPtr& link) -> HRESULT {
      // Detach hands the variant's content to the call and leaves key empty. Each branch returns,
      // so it happens at most once per binding; if no class matches, key still frees its own text.
      _variant_t key(versioned.c_str());
      if (auto* items = dynamic_cast<CAssetRelationFactory*>(made))
        return items->InitializeForOwner(2, key.Detach(), false, CBstr(u"TEST"), link);
      if (auto* items = dynamic_cast<CUserAssetFactory*>(made))
        return items->InitializeForOwner(2, key.Detach(), false, CBstr(u"TEST"), link);
      if (auto* items = dynamic_cast<CAssetRepositoryItemFactory*>(made))
        return items->InitializeForOwner(2, key.Detach(), false, CBstr(u"TEST"), link);
      return E_NOINTERFACE;
    };
    // The last three items of a step fetch, in sending order. The two empty fields are part of the
    // expectation and must be present.
    const FieldItems stepFetch{{"RUNKEY", "5"}, {"HAS_LINKAGE", ""}, {"INCLUDE_RELATED_DATA", ""}};
    // Deleting steps repeats the run's key in front of the ids, unlike the link and coverage
    // deletions below.
    const FieldItems stepDeletion{{"RUNKEY", "5"}, {"IDS", "4,9"}};
    // Shared by the link and coverage cases: their deletions carry the ids alone, with no owner
    // field.
    const FieldItems linkDeletion{{"IDS", "4,9"}};
    // The three asset classes share one fetch function, so the table name in the request is what
    // tells them apart.
    auto assetFetch = [](const char* table) {
      return FieldItems{{"TABLE_NAME", table}, {"OWNER_ID", "5"}, {"FATHER_ID_TYPE", "TEST"}, {"VERSION_NUMBER", "3"}};
    };
    // The owner is absent here although the fetch sends it; the table and the ids are the whole
    // deletion.
    auto assetDeletion = [](const char* table) { return FieldItems{{"TABLE_NAME", table}, {"IDS", "4,9"}}; };
    // Entries follow the member order of Case. Classes that share a type code and table, such as
    // the two link factories with 31 and LINK, still get an entry each, because the row is looked
    // up by class.
    return {
        {"steps of a run", Maker<CStepFactory>(), kKxOwnerBound<CStepFactory>, 9, u"STEP", run, "GetStepValue",
         stepFetch, "DeleteStep", stepDeletion},
        {"steps of a business-process run", Maker<CBPStepFactory>(), kKxOwnerBound<CBPStepFactory>, 9, u"STEP", run,
         "GetStepValue", stepFetch, "DeleteStep", stepDeletion},
        {"links to defects", Maker<CAll2BugLinkFactory>(), kKxOwnerBound<CAll2BugLinkFactory>, 31, u"LINK",
         linkOwner(u"TEST"), "GetLinkValue", {{"SOURCE_ID", "5"}, {"SOURCE_TYPE", "TEST"}, {"TARGET_TYPE", "BUG"}},
         "DeleteLink", linkDeletion},
        {"links of a defect", Maker<CBug2OthersLinkFactory>(), kKxOwnerBound<CBug2OthersLinkFactory>, 31, u"LINK",
         linkOwner(u"BUG"), "GetLinkValue", {{"SOURCE_ID", "5"}, {"SOURCE_TYPE", "BUG"}, {"TARGET_TYPE", "OTHERS"}},
         "DeleteLink", linkDeletion},
        {"coverage of a covering entity", Maker<CCoverageFactory>(), kKxOwnerBound<CCoverageFactory>, 34,
         u"REQ_COVER", covered, "GetCoverage", {{"OWNER_ITEM", KxToUtf8(baselined)}, {"BASELINE_ID", "17"}},
         "RemoveReqCover", linkDeletion},
        {"coverage of a requirement", Maker<CReqCoverageFactory>(), kKxOwnerBound<CReqCoverageFactory>, 34,
         u"REQ_COVER", covered, "GetCoverage", {{"OWNER_ITEM", KxToUtf8(baselined)}, {"BASELINE_ID", "17"}},
         "RemoveReqCover", linkDeletion},
        {"asset relations", Maker<CAssetRelationFactory>(), kKxOwnerBound<CAssetRelationFactory>, 64,
         u"ASSET_RELATIONS", assetOwner, "GetSimpleKeyEntity", assetFetch("ASSET_RELATIONS"),
         "DeleteSimpleKeyEntity", assetDeletion("ASSET_RELATIONS")},
        {"user assets", Maker<CUserAssetFactory>(), kKxOwnerBound<CUserAssetFactory>, 65, u"USER_ASSETS",
         assetOwner, "GetSimpleKeyEntity", assetFetch("USER_ASSETS"), "DeleteSimpleKeyEntity",
         assetDeletion("USER_ASSETS")},
        {"asset repository items", Maker<CAssetRepositoryItemFactory>(), kKxOwnerBound<CAssetRepositoryItemFactory>,
         66, u"ASSET_REPOSITORY_ITEMS", assetOwner, "GetSimpleKeyEntity", assetFetch("ASSET_REPOSITORY_ITEMS"),
         "DeleteSimpleKeyEntity", assetDeletion("ASSET_REPOSITORY_ITEMS")},
    };
  }

  void TearDown() override {
    // Releases the factories while the link and project they were bound to still exist.
    made_.clear();
    // The project may never have been set if the set-up failed early.
    if (!project_.IsNull()) {
      for (const WCHAR* table : {u"ASSET_RELATIONS", u"USER_ASSETS", u"ASSET_REPOSITORY_ITEMS"}) {
        project_->RemoveCachedLists(CBstr(), 0, CBstr(table), 1);
        // A table without an object cache answers null, and then there is nothing to empty.
        if (CDispCache* cache = project_->FindObjectCache(table)) cache->Empty();
      }
    }
    // Comes last, since the steps above still use the base fixture's project.
    StepCoverageTest::TearDown();
  }

  // Holds each factory beyond its loop pass, so it is released in TearDown and not between two
  // cases.
  std::vector<CComPtr<IUnknown>> made_;
};

// The last `n` items of a record, or all of it.
FieldItems Last(const FieldItems& record, size_t n) { return Tail(record, n); }

TEST_F(OwnerBoundRowsTest, EachFactoryListsAndDeletesWithItsRowsFunctionsAndOwnerContext) {
  // An empty text answer lets each of the eight calls succeed without returning records; the test
  // looks only at what was sent.
  for (const char* function : {"GetStepValue", "GetLinkValue", "GetCoverage", "GetSimpleKeyEntity", "DeleteStep",
                               "DeleteLink", "RemoveReqCover", "DeleteSimpleKeyEntity"})
    Server().SetCallHandler(function, [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.row, nullptr) << "the class has an owner-bound row";
    EXPECT_EQ(KxToUtf8(c.row->fetch.name), c.fetch);
    EXPECT_EQ(KxToUtf8(c.row->remove.name), c.remove);
    EXPECT_EQ(c.row->typeCode, c.typeCode);
    EXPECT_EQ(std::u16string(c.row->table), c.table);

    CComPtr<IUnknown> made = c.make();
    ASSERT_TRUE(made);
    made_.push_back(made);
    CBaseFactory* part = FactoryPart(made);
    ASSERT_NE(part, nullptr);
    // Read before the binding, so the values can only come from construction.
    EXPECT_EQ(part->EntityType(), c.typeCode) << "the constructor takes its row's type code";
    EXPECT_EQ(std::u16string(part->TableName().GetString()), c.table);
    ASSERT_EQ(c.bind(made, ServerLink()), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());

    // Cases share functions, so the log may already hold requests of an earlier case. The second
    // step case, for example, starts after the first one's GetStepValue; counting before and after
    // isolates its own request.
    const size_t fetches = Requests(c.fetch).size();
    CComPtr<IBaseFactory> entities;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&entities)), S_OK);
    CComPtr<IList> list;
    EXPECT_EQ(entities->NewList(CComBSTR(u"[force_refresh]"), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> sent = Requests(c.fetch);
    ASSERT_EQ(sent.size(), fetches + 1) << "one fetch by the row's function";
    // Only the tail is compared, because the filter's fields stand in front of the owner context.
    // For steps, the last three items must match and the next check requires at least a fourth
    // before them.
    EXPECT_EQ(Last(sent.back(), c.fetchContext.size()), c.fetchContext);
    EXPECT_GT(sent.back().size(), c.fetchContext.size()) << "the filter request comes first";

    const size_t deletions = Requests(c.remove).size();
    CBstr deleted, record;
    // Accepts any success code, not just S_OK; the request sent is what matters.
    EXPECT_TRUE(SUCCEEDED(part->DeleteItems(CBstr(u"4,9"), deleted, record)))
        << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> removed = Requests(c.remove);
    ASSERT_EQ(removed.size(), deletions + 1) << "one deletion by the row's function";
    // Compared whole, unlike the fetch, so one extra or misplaced field fails the case.
    EXPECT_EQ(removed.back(), c.deletion);
  }
}

// A factory bound to no owner sends the owner context of none: id -1 where the row always sends it,
// nothing where it sends the id only when there is one.
TEST_F(OwnerBoundRowsTest, AnUnboundFactorySendsTheContextOfNoOwner) {
  Server().SetCallHandler("GetLinkValue", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  Server().SetCallHandler("GetSimpleKeyEntity", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  // Expected tail and the fields that must be missing. The links case still expects TARGET_TYPE
  // "BUG", since that value belongs to the class and not to the owner.
  const struct {
    const char* name;
    std::function<CComPtr<IUnknown>()> make;
    const char* fetch;
    FieldItems tail;
    std::vector<std::string> absent;
  } cases[] = {
      {"links", Maker<CAll2BugLinkFactory>(), "GetLinkValue",
       {{"SOURCE_ID", "-1"}, {"SOURCE_TYPE", ""}, {"TARGET_TYPE", "BUG"}}, {}},
      {"asset relations", Maker<CAssetRelationFactory>(), "GetSimpleKeyEntity", {{"TABLE_NAME", "ASSET_RELATIONS"}},
       {"OWNER_ID", "FATHER_ID_TYPE", "BASELINE_ID", "VERSION_NUMBER"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CComPtr<IUnknown> made = c.make();
    ASSERT_TRUE(made);
    made_.push_back(made);
    CBaseFactory* part = FactoryPart(made);
    ASSERT_NE(part, nullptr);
    // Gives the factory a link but no owner, in place of the owner-binding calls of the first
    // test.
    ASSERT_EQ(part->BindToLink(ServerLink()), S_OK);
    CComPtr<IBaseFactory> entities;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&entities)), S_OK);
    CComPtr<IList> list;
    EXPECT_EQ(entities->NewList(CComBSTR(u"[force_refresh]"), &list), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    const std::vector<FieldItems> sent = Requests(c.fetch);
    // Stops here when nothing was sent, because back() on an empty vector is undefined.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(Last(sent.back(), c.tail.size()), c.tail);
    // Looks through the whole request: the one-item tail would not reveal an owner field placed
    // before TABLE_NAME.
    for (const std::string& name : c.absent) EXPECT_EQ(ValueOf(sent.back(), name), "<none>") << name;
  }
}

}  // namespace
}  // namespace kindtest
