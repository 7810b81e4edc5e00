// The link factories of defects over the factory tests' logged-in project: the link type's data
// creator and the factory getter by type name installed (link_doubles.h), the item events
// recorded, and factories bound to an owner as the owner entities bind them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "connection/factory_binding.h"
#include "connection/factory_by_type_name.h"
#include "connection/remapi_context.h"
#include "connection/user_session.h"
#include "framework/entity_data_creators.h"
#include "instances/root_rows.h"
#include "link_doubles.h"
#include "runtime/ids/extensible_id.h"
#include "support/marvalis/class_conformance.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"

namespace linktest {

class LinkFactoryTest : public factorytest::FactoryTest {
 protected:
  void SetUp() override {
    FactoryTest::SetUp();
    if (HasFatalFailure()) return;
    seams_.Install(&Global::RegisterEntityDataCreator, 31, &MakeLinkData);
    seams_.Install(&Global::SetFactoryByTypeNameGetter, &FactoryByTypeName);
    g_bugFactory = kxtest::MakeFake<BugFactoryDouble>();
    ServerLink().Context()->SetConnection(&events_);
  }
  void TearDown() override {
    if (ServerLink().Context()) ServerLink().Context()->SetConnection(&connection_);
    factories_.clear();
    if (!project_.IsNull()) {
      project_->RemoveCachedLists(CBstr(), 0, CBstr(u"LINK"), 1);
      if (CDispCache* cache = project_->FindObjectCache(u"LINK")) cache->Empty();
    }
    g_bugFactory = nullptr;
    seams_.Restore();
    FactoryTest::TearDown();
  }

  // The key text of an entity of the project ("DOMAIN:...~TYPE:<table>~ID:<id>").
  std::u16string KeyOf(const WCHAR* table, LONG id) {
    CKxUserSession* session = ServerLink().UserSession();
    return CExtensibleID(session->DomainName(), session->ProjectName(), id, CBstr(table)).ToString().GetString();
  }

  // A new factory of class T bound to the owner as its entity binds it: its type code, the key
  // given (a defect's key followed by the factory's suffix), its table.
  template <class T>
  T& Bind(LONG ownerType, const VARIANT& key, const WCHAR* ownerTable) {
    CComPtr<IUnknown> made = kxtest::MakeClassObject<T>();
    EXPECT_TRUE(made);
    factories_.push_back(made);
    T& factory = *dynamic_cast<T*>(made.p);
    EXPECT_EQ(factory.BindToOwner(ownerType, key, false, CBstr(ownerTable), ServerLink()), S_OK)
        << KxToUtf8(kxtest::TakeErrorDescription());
    return factory;
  }
  // The links of defect `id` to other entities, keyed as a defect keys them.
  CBug2OthersLinkFactory& DefectLinks(LONG id) {
    const std::u16string key = KeyOf(u"BUG", id) + u"~~BUG2OTHERLINK";
    return Bind<CBug2OthersLinkFactory>(2, _variant_t(key.c_str()), u"BUG");
  }
  template <class T>
  static CComPtr<IBaseFactory> AsFactory(T& factory) {
    CComPtr<IBaseFactory> answer;
    EXPECT_EQ(factory.GetUnknown()->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&answer)), S_OK);
    return answer;
  }
  template <class T>
  static CComPtr<ILinkFactory> AsLinkFactory(T& factory) {
    CComPtr<ILinkFactory> answer;
    EXPECT_EQ(factory.GetUnknown()->QueryInterface(KxIidOf<ILinkFactory>(), reinterpret_cast<void**>(&answer)), S_OK);
    return answer;
  }

  // The data part behind a factory.
  static CBaseFactory* FactoryPart(IUnknown* factory) {
    CComPtr<IKxFactoryLinkBinding> binding;
    if (!factory ||
        FAILED(factory->QueryInterface(KxIidOf<IKxFactoryLinkBinding>(), reinterpret_cast<void**>(&binding))))
      return nullptr;
    return static_cast<CBaseFactory*>(binding.get());
  }

  // The request records of the server function's calls, in order.
  std::vector<kxtest::FieldItems> Requests(const char* function) {
    std::vector<kxtest::FieldItems> requests;
    for (const kxtest::ServerCall& call : Server().CallsOf(function)) {
      for (const auto& argument : call.arguments) {
        if (!argument.value.empty() && argument.value[0] == '{') {
          requests.push_back(kxtest::ReadFieldRecord(argument.value));
          break;
        }
      }
    }
    return requests;
  }
  // The link records (NEW_VALUES) of the n-th "PostLink", one per record of its request.
  std::vector<kxtest::FieldItems> PostedLinks(size_t n = 0) {
    std::vector<kxtest::FieldItems> links;
    const std::vector<kxtest::ServerCall> calls = Server().CallsOf("PostLink");
    if (calls.size() <= n) return links;
    std::string request;
    for (const auto& argument : calls[n].arguments) {
      request = argument.value;
      break;
    }
    for (const kxtest::FieldItems& record : kxtest::ReadFieldRecords(request)) {
      EXPECT_EQ(record.size(), 1u) << "one NEW_VALUES per record";
      for (const auto& [name, value] : record) {
        EXPECT_EQ(name, "NEW_VALUES");
        links.push_back(kxtest::ReadFieldRecord(value));
      }
    }
    return links;
  }

  LinkEventsConnection events_;
  kxtest::SeamGuards seams_;
  std::vector<CComPtr<IUnknown>> factories_;
};

}  // namespace linktest
