// The fixture of the version-control tests: the test-plan fixture's project under version
// control, the TEST version-control columns defined, and the test plan's version object makers
// installed.
#pragma once

#include <memory>
#include <string>

#include "connection/factory_by_type_name.h"
#include "connection/project_data.h"
#include "framework/entity_service_makers.h"
#include "framework/kx_base_field.h"
#include "runtime/ids/versioned_id.h"
#include "support/string_text.h"
#include "../test_plan_fixture.h"
#include "testplan/vcs/version_control.h"
#include "testplan/vcs/version_data.h"
#include "testplan_rows.h"

namespace plantest {

// Puts version control on top of the inherited test-plan project: Fields and Options extend what
// the base fixture supplies, and SetUp then installs the makers of the real version objects.
// Stored answers a test through the test server, and VersionDataOf and ControlOf reach the object
// under test by QueryInterface. ViewAsVersion swaps the entity's id so that it shows a stored
// version, and Cached reads back what a call left in the project's data cache.
inline fieldtest::Definition VcColumn(const char16_t* name, const char16_t* type = u"char") {
  return {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", name}, {u"SF_COLUMN_TYPE", type},
          {u"SF_IS_SYSTEM", u"Y"},     {u"SF_IS_ACTIVE", u"Y"},   {u"SF_IS_VIRTUAL", u"N"}};
}

// 2024-03-05 10:20:30 as an OLE date.
constexpr double kCheckInMoment = 45356.0 + (10 * 3600 + 20 * 60 + 30) / 86400.0;

class VersionObjectsTest : public TestPlanTest {
 protected:
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions fields = TestPlanTest::Fields();
    // Each column takes VcColumn's default type, char, the date and time columns included, so
    // tests store their values as text.
    for (const char16_t* name :
         {u"TS_VC_STATUS", u"TS_VC_CHECKIN_DATE", u"TS_VC_CHECKIN_TIME", u"TS_VC_CHECKOUT_DATE",
          u"TS_VC_CHECKOUT_TIME", u"TS_VC_CHECKIN_COMMENTS", u"TS_VC_CHECKOUT_COMMENTS", u"TS_VC_CHECKIN_USER_NAME",
          u"TS_VC_CHECKOUT_USER_NAME"})
      fields.push_back(VcColumn(name));
    return fields;
  }
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options = TestPlanTest::Options();
    options.sessionItems[u"VCS"] = u"Y";
    return options;
  }
  // The factory getter of the tests: the link's test factory for "TEST", none for another table.
  static HRESULT TestFactoryByTypeName(const CRemApiLinkXPtr&, const WCHAR* typeName, IDispatch** factory) {
    *factory = nullptr;
    // A null name is compared as an empty string and so ends in E_NOTIMPL, as does a call when no
    // factory is set.
    if (!testFactory_ || CBstr(typeName ? typeName : u"").CompareNoCase(u"TEST") != 0) return E_NOTIMPL;
    return testFactory_->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(factory));
  }
  void TearDown() override {
    // The static reference would otherwise outlive this test, so it is dropped before the base
    // fixture is torn down.
    testFactory_ = nullptr;
    TestPlanTest::TearDown();
  }
  // Static because TestFactoryByTypeName is installed as a plain function and has no fixture
  // instance to read from.
  inline static CComPtr<IBaseFactory> testFactory_;

  void SetUp() override {
    TestPlanTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    testSeams_.Install(&Global::SetVersionDataMaker, &Global::MakeVersionData);
    testSeams_.Install(&Global::SetVersionControlMaker, &Global::MakeVersionControl);
    // An id's entity is reached through the factory of its table: the link's test factory.
    testFactory_ = Factory();
    testSeams_.Install(&Global::SetFactoryByTypeNameGetter, &TestFactoryByTypeName);
  }

  // Test 12 with these fields besides its name and type.
  CComPtr<ITest3> Stored(FieldItems fields, LONG id = 12) {
    fields.push_back({"TS_NAME", "Login"});
    fields.push_back({"TS_TYPE", "MANUAL"});
    AnswerTests({{id, fields}});
    return Test(id);
  }
  CComPtr<IVersionData> VersionDataOf(ITest3* test) {
    CComPtr<IVersionedEntity> versioned;
    EXPECT_EQ(test->QueryInterface(KxIidOf<IVersionedEntity>(), reinterpret_cast<void**>(&versioned)), S_OK);
    CComPtr<IDispatch> made;
    EXPECT_EQ(versioned->get_VersionData(&made), S_OK) << KxToUtf8(kxtest::TakeErrorDescription());
    CComPtr<IVersionData> data;
    // An EXPECT does not stop the function, so made can still be null here; the null result then
    // fails the caller's ASSERT_TRUE.
    if (made) {
      EXPECT_EQ(made->QueryInterface(KxIidOf<IVersionData>(), reinterpret_cast<void**>(&data)), S_OK);
    }
    return data;
  }
  // A version control of test 12 with the prefix.
  CComPtr<IVersionControl> ControlOf(const char16_t* prefix, LONG id = 12) {
    RefPtr<CKxBaseField> entity;
    EXPECT_EQ(FactoryObject().GetItem(_variant_t(id), &entity), S_OK);
    CComPtr<IDispatch> made;
    EXPECT_EQ(Global::MakeVersionControl(ServerLink(), ProjectDataRef(), entity, CBstr(prefix), &made), S_OK);
    CComPtr<IVersionControl> control;
    if (made) {
      EXPECT_EQ(made->QueryInterface(KxIidOf<IVersionControl>(), reinterpret_cast<void**>(&control)), S_OK);
    }
    return control;
  }
  static void ViewAsVersion(ITest3* test, LONG version) {
    CKxBaseTest& data = Data(test);
    CKxBaseField::LockGuard guard(data);
    const CExtensibleID* own = data.Ids().ExtensibleId();
    ASSERT_NE(own, nullptr);
    // The new id is built from own before the replacement runs; own points at the replaced id and
    // must not be used afterwards. Only the version is new, the other parts are carried over.
    data.Ids().ReplaceExtensibleId(
        std::make_unique<CVersionedID>(own->GetDomain(), own->GetProject(), own->GetID(), own->GetType(), version));
  }
  std::u16string Cached(const CBstr& key) {
    ProjectDataRef project;
    // When no project is found for the link, the expectation fails and the result is an empty
    // text.
    EXPECT_EQ(CProjectData::FindForLink(ServerLink(), project), S_OK);
    CBstr text;
    if (!project.IsNull()) project->GetCachedData(CBstr(u"TEST"), key, text);
    return kxtest::Text(text);
  }
};

}  // namespace plantest
