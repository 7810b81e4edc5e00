// The fixture of the field-value tests: the logged-in server link of one project whose Fields
// section is the small table below (the real system fields and value checks run over it), a
// customization double (the data-hiding tables, the permission check), a connection that records
// the field events and lets a test answer them, and test entities initialised as the factory
// initialises them. A test may hand its entities a real permissions section instead of the
// permission double.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "connection/customization_maker.h"
#include "connection/link_connection.h"
#include "framework/kx_base_field.h"
#include "simple_key_entity.h"
#include "support/com_text.h"
#include "support/error_text.h"
#include "support/marvalis/field_objects_fixture.h"
#include "support/server/field_record.h"

namespace fieldvalues {

// Records the field events; a test may answer OnSettingItemValue.
class RecordingConnection : public ILinkConnection {
 public:
  VARIANT_BOOL Fire_OnAddingItem(BSTR type, VARIANT item) override {
    events.push_back(u"OnAddingItem " + std::u16string(type ? type : u"") + (item.vt == VT_DISPATCH ? u" object" : u""));
    return onAdding ? onAdding(item) : VARIANT_TRUE;
  }
  void Fire_OnAddItem(BSTR, VARIANT) override {}
  void Fire_OnUpdateItem(BSTR, VARIANT) override {}
  VARIANT_BOOL Fire_OnDeletingItem(BSTR, VARIANT) override {
    ++deletingAnnounced;
    return VARIANT_TRUE;
  }
  VARIANT_BOOL Fire_OnSettingItemValue(BSTR, VARIANT, BSTR field, VARIANT* value) override;
  void Fire_OnSetItemValue(BSTR, VARIANT, BSTR field, VARIANT value) override;
  VARIANT_BOOL Fire_OnGettingItemValue(BSTR, VARIANT, BSTR field) override;
  void Fire_OnGetItemValue(BSTR, VARIANT, BSTR field, VARIANT*) override;
  void SetTransferWord(LONG) override {}
  HRESULT ConnectionObject(IDispatch**) override { return E_NOTIMPL; }

  // Null: consent, value unchanged.
  std::function<VARIANT_BOOL(VARIANT*)> onSetting;
  // Null: consent.
  std::function<VARIANT_BOOL(const VARIANT&)> onAdding;
  std::vector<std::u16string> events;
  // How many removals of an item were announced (OnDeletingItem).
  int deletingAnnounced = 0;
};

// What the permission double saw and answers.
struct PermissionScript {
  HRESULT answer = S_OK;
  int calls = 0;
  bool sawWorkflowBypass = false;
  bool sawFieldCheckBypass = false;
  // Runs inside the check (on the checking thread).
  std::function<void()> during;
  // HasModifyPermission: its answer, and the (table, group mask) of each question.
  bool modifyPermitted = true;
  std::vector<std::pair<std::u16string, std::u16string>> modifyAsked;
};

class EntityFieldsTest : public fieldtest::FieldObjectsTest {
 public:
  // What the permission double of the running test saw and answers.
  static PermissionScript permissions;
  // The types section the customization double hands out; none (E_NOTIMPL) when null. Cleared
  // after each test.
  static CComPtr<IDispatch> types;

 protected:
  void SetUp() override;
  void TearDown() override;
  fieldtest::Definitions Fields() const override;

  // A test entity of the table ("BUG" or "TEST"), initialised on the fixture's link (a virtual
  // one gets a temporary id), with level 0 naming the fields.
  kxtest::SimpleKeyEntityData& Entity(const char16_t* table, LONG id, bool isVirtual,
                                      const std::vector<std::u16string>& level0);
  IDispatch* Item(const CKxBaseField& entity);
  // From now on the project's permission checks are those of a real permissions section that has
  // read the customization record (its "Fields" and "Tables" rows), not the double's.
  void UsePermissionsSection(const std::u16string& record);

  // A reply of "GetSimpleKeyEntity": one record per id with its FIELDS.
  static std::string Reply(const std::vector<std::pair<LONG, kxtest::FieldItems>>& records);
  kxtest::FieldItems Sent(size_t n = 0);
  size_t Fetches() { return Server().CallCount("GetSimpleKeyEntity"); }

  static std::u16string Read(CKxBaseField& entity, const CRemApiLinkXPtr& link, const char16_t* name,
                             HRESULT expected = S_OK);

  RecordingConnection connection_;

 private:
  std::vector<CComPtr<kxtest::SimpleKeyEntity>> entities_;
};

}  // namespace fieldvalues
