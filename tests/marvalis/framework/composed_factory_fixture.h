// A composed simple-key factory of the BUG table bound to the logged-in project as the connection
// binds one, for the tests of its COM members; its list fetches answered by the test server.
#pragma once

#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "composed_factories.h"
#include "kx/com/combstr.h"
#include "kx/dispatch/dispatch_call.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/server/field_record.h"

namespace factorytest {

// A list reply record of one id with further items.
inline std::string IdRecord(LONG id, FieldItems extra = {}) {
  FieldItems items = {{"ID", std::to_string(id)}};
  for (auto& item : extra) items.push_back(item);
  return kxtest::WriteFieldRecord(items);
}

class ComposedFactoryTest : public FactoryTest {
 protected:
  void SetUp() override {
    FactoryTest::SetUp();
    if (HasFatalFailure()) return;
    CComObject<kxtest::CTestSimpleKeyFactory>* made = nullptr;
    ASSERT_EQ(CComObject<kxtest::CTestSimpleKeyFactory>::CreateInstance(&made), S_OK);
    composed_ = made;
    hold_ = made->GetUnknown();
    CComPtr<IKxFactoryLinkBinding> binding;
    ASSERT_EQ(hold_->QueryInterface(KxIidOf<IKxFactoryLinkBinding>(), reinterpret_cast<void**>(&binding)), S_OK);
    ASSERT_EQ(binding->BindToLink(ServerLink()), S_OK);
    ASSERT_EQ(hold_->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&factory_)), S_OK);
  }
  void TearDown() override {
    factory_ = nullptr;
    if (!project_.IsNull()) {
      project_->RemoveCachedLists(CBstr(), 0, CBstr(u"BUG"), 1);
      if (CDispCache* cache = project_->FindObjectCache(u"BUG")) cache->Empty();
    }
    hold_ = nullptr;
    FactoryTest::TearDown();
  }
  // Every list fetch answers `reply`.
  void AnswerEveryFetch(const std::string& reply) {
    Server().SetCallHandler("GetSimpleKeyEntity", [reply](const kxtest::ServerCall&) { return kxtest::TextAnswer(reply); });
  }
  CComPtr<IList> NewList(const char16_t* filter) {
    CComPtr<IList> list;
    const HRESULT hr = factory_->NewList(CComBSTR(filter), &list);
    EXPECT_EQ(hr, S_OK) << KxToUtf8(filter) << ": " << KxToUtf8(kxtest::TakeErrorDescription());
    EXPECT_EQ(SUCCEEDED(hr), list != nullptr);
    return list;
  }
  static std::vector<LONG> IdsOf(IList* list) {
    std::vector<LONG> ids;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      _variant_t id = item.vt == VT_DISPATCH ? KxDispatchCall(item.pdispVal, u"ID", DISPATCH_PROPERTYGET) : _variant_t();
      ids.push_back(id.vt == VT_I4 ? id.lVal : -999999);
    }
    return ids;
  }

  kxtest::CTestSimpleKeyFactory* composed_ = nullptr;  // the object held by hold_
  CComPtr<IUnknown> hold_;
  CComPtr<IBaseFactory> factory_;
};

}  // namespace factorytest
