// The fixture of the factory tests: the field-value fixture's logged-in project (real system
// fields over a small Fields section, a customization double) with a test factory of the BUG
// type bound to the link as the server link binds a root factory.
#pragma once

#include <memory>
#include <string>

#include "connection/factory_getters.h"
#include "connection/project_data.h"
#include "entity_fields_fixture.h"
#include "metadata/object_type_manager.h"
#include "runtime/records/cfrec.h"
#include "support/error_text.h"
#include "support/string_text.h"
#include "test_factory.h"

namespace factorytest {

using kxtest::FieldItems;

using kxtest::Text;
using kxtest::Utf8;

class FactoryTest : public fieldvalues::EntityFieldsTest {
 protected:
  // BUG: BG_BUG_ID system, BG_SUMMARY and BG_STATUS active user fields, BG_ESTIMATE inactive,
  // BG_VIRTUAL virtual.
  fieldtest::Definitions Fields() const override {
    return {
        {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_BUG_ID"}, {u"SF_COLUMN_TYPE", u"number"},
         {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}},
        {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_SUMMARY"}, {u"SF_COLUMN_TYPE", u"char"},
         {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}},
        {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_STATUS"}, {u"SF_COLUMN_TYPE", u"char"},
         {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}},
        {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_ESTIMATE"}, {u"SF_COLUMN_TYPE", u"number"},
         {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"N"}, {u"SF_IS_VIRTUAL", u"N"}},
        {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_VIRTUAL"}, {u"SF_COLUMN_TYPE", u"char"},
         {u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"Y"}},
        {{u"SF_TABLE_NAME", u"TEST"}, {u"SF_COLUMN_NAME", u"TS_TEST_ID"}, {u"SF_COLUMN_TYPE", u"number"},
         {u"SF_IS_SYSTEM", u"Y"}},
    };
  }

  void SetUp() override {
    fieldvalues::EntityFieldsTest::SetUp();
    if (HasFatalFailure()) return;
    bug_ = Global::GetObjectTypeManager().FindByTableName(u"BUG");
    ASSERT_NE(bug_, nullptr);
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project_), S_OK);
    factory_ = std::make_unique<kxtest::TestFactoryData>(bug_);
    ASSERT_EQ(factory_->BindToLink(ServerLink()), S_OK);
  }
  void TearDown() override {
    // Cached entities and the factory go before the type descriptors they point at.
    if (!project_.IsNull()) {
      if (CDispCache* cache = project_->FindObjectCache(u"BUG")) cache->Empty();
    }
    factory_.reset();
    project_ = ProjectDataRef();
    fieldvalues::EntityFieldsTest::TearDown();
  }

  // The request record of the n-th list fetch.
  FieldItems ListRequest(size_t n = 0) { return Sent(n); }

  const CObjectTypeInfo* bug_ = nullptr;
  ProjectDataRef project_;
  std::unique_ptr<kxtest::TestFactoryData> factory_;
};

// The factory the link makes for the bug class (kept in the link's cache), once the test's creator
// of the class is installed (InstallBugClass); factory_ here is that object's IBaseFactory.
class LinkBugFactoryTest : public FactoryTest {
 protected:
  virtual void InstallBugClass() = 0;

  void SetUp() override {
    FactoryTest::SetUp();
    if (HasFatalFailure()) return;
    InstallBugClass();
    if (HasFatalFailure()) return;
    CComPtr<IDispatch> made;
    ASSERT_EQ(LinkFactories::GetFactory(KxFactoryClass::kBug, ServerLink(), &made), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    ASSERT_EQ(made->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&hold_)), S_OK);
    ASSERT_EQ(hold_->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory_)), S_OK);
  }
  void TearDown() override {
    factory_ = nullptr;
    ServerLink().ReleaseFactoryCache();
    if (!project_.IsNull()) {
      project_->RemoveCachedLists(CBstr(), 0, CBstr(u"BUG"), 1);
      if (CDispCache* cache = project_->FindObjectCache(u"BUG")) cache->Empty();
    }
    hold_ = nullptr;
    FactoryTest::TearDown();
  }

  CComPtr<IUnknown> hold_;
  CComPtr<IBaseFactory> factory_;
};

}  // namespace factorytest
