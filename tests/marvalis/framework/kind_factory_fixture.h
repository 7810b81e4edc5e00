// The fixture of the tests of the kinds' test factories (kind_factories.h): the entity kinds'
// project with the folders' columns as active fields, factories bound to an owner as child
// factories are, the requests the loopback server saw, and every list fetch answered empty.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "connection/project_data.h"
#include "connection/remapi_context.h"
#include "connection/user_session.h"
#include "kind_factories.h"
#include "kinds_fixture.h"
#include "kx/codepage.h"
#include "runtime/ids/extensible_id.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/server/field_record.h"

namespace kindtest {

using kxtest::FieldItems;

enum class Kind { kChild, kTree, kDependent, kSimpleKey };

class KindFactoryTest : public KindsTest {
 protected:
  // The folders' columns are active fields, so the factory's field sets name them.
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions all = KindsTest::Fields();
    for (auto& definition : all)
      if (definition[u"SF_TABLE_NAME"] == u"ALL_LISTS") {
        definition[u"SF_IS_SYSTEM"] = u"N";
        definition[u"SF_IS_ACTIVE"] = u"Y";
        definition[u"SF_IS_VIRTUAL"] = u"N";
      }
    return all;
  }
  void SetUp() override {
    KindsTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project_), S_OK);
    Server().SetCallHandler("GetSimpleKeyEntity", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  }
  void TearDown() override {
    factories_.clear();
    if (!project_.IsNull()) {
      for (const char16_t* table : {u"ALL_LISTS", u"TEST_CRITERIA", u"DASHBOARD_PAGE_ITEMS", u"BUG"}) {
        DropLists(table);
        if (CDispCache* cache = project_->FindObjectCache(table)) cache->Empty();
      }
    }
    project_ = ProjectDataRef();
    KindsTest::TearDown();
  }

  // A factory of the kind for `table`, bound to its owner (type code and key) as a child factory
  // is bound; its IBaseFactory in `face`.
  template <class F>
  F* Bound(const char16_t* table, LONG ownerType, const _variant_t& owner, CComPtr<IBaseFactory>& face) {
    CComObject<F>* made = nullptr;
    EXPECT_EQ(CComObject<F>::CreateInstance(&made), S_OK);
    if (!made) return nullptr;
    factories_.emplace_back(made->GetUnknown());
    EXPECT_EQ(made->SetFieldType(Global::GetObjectTypeManager().FindByTableName(table)), S_OK);
    EXPECT_EQ(made->InitializeFactory(ownerType, owner, false, ServerLink()), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(made->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&face)), S_OK);
    return made;
  }
  CBaseFactory* Bound(Kind kind, const char16_t* table, LONG ownerType, const _variant_t& owner,
                      CComPtr<IBaseFactory>& face) {
    switch (kind) {
      case Kind::kChild:
        return Bound<kxtest::CTestChildKindFactory>(table, ownerType, owner, face);
      case Kind::kTree:
        return Bound<kxtest::CTestTreeKindFactory>(table, ownerType, owner, face);
      case Kind::kDependent:
        return Bound<kxtest::CTestDependentKindFactory>(table, ownerType, owner, face);
      case Kind::kSimpleKey:
        return Bound<kxtest::CTestSimpleKeyAddFactory>(table, ownerType, owner, face);
    }
    return nullptr;
  }

  // Empties the project's list cache of the table.
  void DropLists(const char16_t* table) {
    project_->RemoveCachedLists(CBstr(), ServerLink().Context()->Serial(), CBstr(table), 1);
  }
  // The request record of the n-th call of the server function.
  FieldItems Request(const char* function, size_t n = 0) {
    const std::vector<kxtest::ServerCall> calls = Server().CallsOf(function);
    if (calls.size() <= n) return {};
    for (const auto& argument : calls[n].arguments)
      if (!argument.value.empty() && argument.value[0] == '{') return kxtest::ReadFieldRecord(argument.value);
    return {};
  }
  // The names of the items before `name` and the items after it; all names and none when it is
  // absent.
  static std::vector<std::string> NamesBefore(const FieldItems& items, const std::string& name) {
    std::vector<std::string> names;
    for (const auto& item : items) {
      if (item.first == name) break;
      names.push_back(item.first);
    }
    return names;
  }
  static FieldItems After(const FieldItems& items, const std::string& name) {
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].first == name) return FieldItems(items.begin() + static_cast<std::ptrdiff_t>(i) + 1, items.end());
    return {};
  }
  std::u16string Group() {
    CKxUserSession* session = ServerLink().UserSession();
    return session ? std::u16string(session->Group().GetString(), static_cast<size_t>(session->Group().GetLength()))
                   : std::u16string();
  }

  ProjectDataRef project_;
  std::vector<CComPtr<IUnknown>> factories_;
};

inline _variant_t NoOwner() { return _variant_t(static_cast<LONG>(-1)); }
inline _variant_t OwnerKey(const CExtensibleID& id) { return _variant_t(id.ToString().GetString()); }

}  // namespace kindtest
