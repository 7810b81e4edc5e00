// The alert tests' fixture: the logged-in server link on the platform's test clock (the server's
// time stands still at its login value), the alert manager's maker installed for the project
// data, and an entity's alert part whose LoadAlerts answers a text the test gives (as the defect
// answers from its ALERT_DATA field).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "connection/alert_manager_maker.h"
#include "connection/project_data.h"
#include "defects/alerts/alert_manager.h"
#include "defects/alerts/alert_record.h"
#include "defects/alerts/alert_manager_part.h"
#include "defects_alerts.h"
#include "kx/clock.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "support/error_text.h"
#include "support/link_answers.h"
#include "support/cfrec_items.h"
#include "support/logged_in_server_link.h"
#include "support/marvalis/permissions_doubles.h"
#include "support/marvalis/real_customization.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"

namespace alerttest {

using kxtest::FieldItems;

inline constexpr HRESULT kNoneCleared = static_cast<HRESULT>(0x8004069A);     // 1690
inline constexpr HRESULT kSomeNotCleared = static_cast<HRESULT>(0x8004069B);  // 1691
inline constexpr HRESULT kNotCleared = static_cast<HRESULT>(0x8004069C);      // 1692
inline constexpr HRESULT kNoRemove = static_cast<HRESULT>(0x8004058E);        // 1422
inline constexpr HRESULT kNoPermission = static_cast<HRESULT>(0x80040514);    // 1300
inline constexpr HRESULT kUnknownError = static_cast<HRESULT>(0x80041388);    // 5000
inline constexpr HRESULT kBadEntityType = static_cast<HRESULT>(0x800413ED);   // 5101

// An entity's data part: the manager part whose cache loads from `alertData` with the entity's
// type and keys, counting its loads.
class EntityAlerts : public CBaseAlertAndFollowUpManager {
 public:
  EntityAlerts(const char16_t* type, LONG key1, LONG key2 = -1, LONG key3 = -1)
      : type_(type), key1_(key1), key2_(key2), key3_(key3) {}

  std::u16string alertData;
  int loads = 0;

 protected:
  HRESULT LoadAlerts(const CRemApiLinkXPtr&) override {
    ++loads;
    FillAlerts(CBstr(type_), key1_, key2_, key3_, CBstr(alertData.c_str()));
    return S_OK;
  }

 private:
  const char16_t* type_;
  LONG key1_, key2_, key3_;
};

// One alert record as the server writes it.
struct Alert {
  int id;
  int type;
  int status = 0;
  std::string description = "d";
  std::string date = "2024-03-05 10:00:00";
};

inline FieldItems ItemsOf(const Alert& a) {
  return {{"AT_ID", std::to_string(a.id)},
          {"AT_ALERT_TYPE", std::to_string(a.type)},
          {"AT_ALERT_STATUS", std::to_string(a.status)},
          {"AT_DESCRIPTION", a.description},
          {"AT_DATE", a.date}};
}

// The records one after another, as the server's reply and an entity's ALERT_DATA hold them.
inline std::string Records(const std::vector<FieldItems>& records) {
  std::string text;
  for (const FieldItems& r : records) text += kxtest::WriteFieldRecord(r);
  return text;
}
inline std::string Records(const std::vector<Alert>& alerts) {
  std::vector<FieldItems> records;
  for (const Alert& a : alerts) records.push_back(ItemsOf(a));
  return Records(records);
}
inline std::u16string Text16(const std::string& utf8) { return KxFromUtf8(utf8); }

// The value of an item of a request's record; "<absent>" when it has none.
inline std::string ItemOf(const FieldItems& items, const std::string& name) {
  for (const auto& [n, v] : items) {
    if (n == name) return v;
  }
  return "<absent>";
}
inline std::vector<std::string> NamesOf(const FieldItems& items) {
  std::vector<std::string> names;
  for (const auto& item : items) names.push_back(item.first);
  return names;
}

class AlertsTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    KxInstallTestClock();
    seams_.Install(&Global::SetAlertManagerMaker, &Global::MakeAlertManager);
    kxtest::LoggedInServerLinkTest::SetUp();
  }
  void TearDown() override {
    kxtest::LoggedInServerLinkTest::TearDown();
    customizationSeams_.Restore();
    seams_.Restore();
    KxUninstallTestClock();
  }
  kxtest::ServerLinkOptions Options() const override {
    kxtest::ServerLinkOptions options;
    options.group = u"00000001";
    return options;
  }

  // The server answers every call of the function with the text.
  void Answer(const std::string& function, const std::string& text) {
    Server().SetCallHandler(function, [text](const kxtest::ServerCall&) { return kxtest::TextAnswer(text); });
  }
  // The server refuses every call of the function.
  void Refuse(const std::string& function) {
    Server().SetCallHandler(function, [](const kxtest::ServerCall&) {
      return kxtest::WireAnswer{.packets = {kxtest::ErrorAnswer(-2147467259LL, "The server refused.")}};
    });
  }
  // The request record of the n-th call of the function (empty for a record without items).
  FieldItems Request(const std::string& function, size_t n = 0) {
    const auto calls = Server().CallsOf(function);
    if (calls.size() <= n) {
      ADD_FAILURE() << function << " was not called " << n + 1 << " time(s)";
      return {};
    }
    // A named call through the generic record call carries the record after the name.
    for (const auto& argument : calls[n].arguments) {
      if (!argument.value.empty() && argument.value[0] == '{') return kxtest::ReadFieldRecord(argument.value);
    }
    return {};
  }
  // The items of a nested record value.
  static FieldItems Nested(const FieldItems& items, const std::string& name) {
    return kxtest::ReadFieldRecord(ItemOf(items, name));
  }

  // The project's real customization with one table's modify and delete grants (group masks).
  void GrantOn(const char16_t* table, const std::u16string& modify, const std::u16string& remove) {
    const permtest::Rows tables = {{u"TB_TABLE_NAME", u"TB_USER_LABEL", u"TB_GRANT_ADD", u"TB_GRANT_MODIFY",
                                    u"TB_GRANT_DELETE", u"TB_OWNER_SENSIBLE_DELETE", u"TB_OWNER_FIELD_NAME",
                                    u"TB_AUDIT_ADD", u"TB_AUDIT_DELETE"},
                                   {{table, table, u"", modify, remove, u"", u"", u"", u""}}};
    kxtest::CustomizationSectionTexts sections;
    for (auto& [name, text] : kx::test::ReadWithCFRec(permtest::PermissionsRecord({}, tables))) {
      sections.emplace_back(name, text);
    }
    CComPtr<IDispatch> customization;
    kxtest::LoadRealCustomization(Server(), ServerLink(), sections, customizationSeams_, customization);
  }

  // The ids of a list of Alert objects, in list order.
  static std::vector<LONG> IdsOf(IList* list) {
    std::vector<LONG> ids;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      CComPtr<IAlert> alert;
      EXPECT_EQ(item.pdispVal->QueryInterface(KxIidOf<IAlert>(), reinterpret_cast<void**>(&alert)), S_OK);
      LONG id = 0;
      EXPECT_EQ(alert->get_ID(&id), S_OK);
      ids.push_back(id);
    }
    return ids;
  }

  kxtest::SeamGuards seams_;
  kxtest::SeamGuards customizationSeams_;
};

}  // namespace alerttest
