// The fixture of the post, refresh, lock and notification tests: a logged-in server link with a
// project connected, a connection that records the item events (and may refuse the update), and
// test entities of the object-type registry's BUG type put in the state a loaded entity has:
// bound to the project, with its id, its fields of level 0 and, for a stored entity, their server
// values. The values are set through the field map's own rules; the system fields are the real
// ones over definitions of the BUG fields (doubles of the customization's Fields section).
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "connection/link_connection.h"
#include "connection/project_data.h"
#include "connection/remapi_context.h"
#include "framework/kx_base_field.h"
#include "kx/comutil.h"
#include "metadata/object_type_manager.h"
#include "metadata/system_fields.h"
#include "runtime/records/cfrec.h"
#include "simple_key_entity.h"
#include "support/link_answers.h"
#include "support/logged_in_server_link.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"
#include "support/string_text.h"
#include "support/marvalis/system_fields_doubles.h"

// Reaches the members of an entity that no operation sets without the customization.
class CKxBaseFieldTestAccess {
 public:
  static void SetProjectData(CKxBaseField& entity, const ProjectDataRef& project) { entity.projectData_ = project; }
  // The required map is read again from the system fields before the next check, as after
  // Initialize.
  static void MarkDefinitionsStale(CKxBaseField& entity) { entity.definitionsStale_ = true; }
};

namespace posttest {

using kxtest::FieldItems;

using kxtest::Text;

// Records the connection's item events; the update verdict is the test's to choose.
class RecordingConnection : public ILinkConnection {
 public:
  VARIANT_BOOL Fire_OnAddingItem(BSTR, VARIANT) override { return VARIANT_TRUE; }
  void Fire_OnAddItem(BSTR objectType, VARIANT) override { events.push_back(u"OnAddItem " + std::u16string(objectType)); }
  void Fire_OnUpdateItem(BSTR objectType, VARIANT) override {
    events.push_back(u"OnUpdateItem " + std::u16string(objectType));
  }
  VARIANT_BOOL Fire_OnUpdatingItem(BSTR objectType, VARIANT) override {
    events.push_back(u"OnUpdatingItem " + std::u16string(objectType));
    return updateVerdict;
  }
  void SetTransferWord(LONG) override {}
  HRESULT ConnectionObject(IDispatch**) override { return E_NOTIMPL; }

  VARIANT_BOOL updateVerdict = VARIANT_TRUE;
  std::vector<std::u16string> events;
};

class EntityPostTest : public kxtest::LoggedInServerLinkTest {
 protected:
  void SetUp() override {
    kxtest::LoggedInServerLinkTest::SetUp();
    if (HasFatalFailure()) return;
    Global::CreateObjectTypeManager();
    bug_ = Global::GetObjectTypeManager().FindByTableName(u"BUG");
    ASSERT_NE(bug_, nullptr);
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project_), S_OK);
    ServerLink().Context()->SetConnection(&connection_);
    sf_doubles::Install();
    seams_.Install(&Global::SetSystemFieldsMaker, &Global::MakeSystemFields);
    sf_doubles::section.rows = {
        {u"BG_BUG_ID", u"BUG", {{u"SF_USER_LABEL", u"Defect ID"}}},
        {u"BG_SUMMARY", u"BUG",
         {{u"SF_USER_LABEL", u"Summary"}, {u"SF_IS_REQUIRED", u"Y"}, {u"SF_IS_VISIBLE_FOR_GROUPS", u"1"}}},
        {u"BG_STATUS", u"BUG", {{u"SF_USER_LABEL", u"Status"}}},
        {u"BG_PRIORITY", u"BUG", {{u"SF_USER_LABEL", u"Priority"}}},
        {u"BG_ATTACHMENT", u"BUG", {{u"SF_USER_LABEL", u"Attachment"}}},
        {u"BG_BUG_VER_STAMP", u"BUG", {{u"SF_USER_LABEL", u"Version stamp"}, {u"SF_DATA_TYPE", u"number"}}},
    };
  }
  void TearDown() override {
    entities_.clear();
    if (!project_.IsNull()) {
      // Cached entities go before the type descriptors they point at.
      if (CDispCache* cache = project_->FindObjectCache(u"BUG")) cache->Empty();
      project_->ReleaseSystemFields();
    }
    sf_doubles::Uninstall();
    ServerLink().Context()->SetConnection(nullptr);
    project_ = ProjectDataRef();
    Global::DestroyObjectTypeManager();
    kxtest::LoggedInServerLinkTest::TearDown();
  }

  // A stored entity of the type with the id and the fields' server values (level 0).
  kxtest::SimpleKeyEntityData& Stored(LONG id, const std::map<std::u16string, std::u16string>& values,
                                      const CObjectTypeInfo* type = nullptr) {
    kxtest::SimpleKeyEntityData& entity = Bound(type ? type : bug_, values);
    entity.Ids().SetExtensibleID(entity.Type(), ServerLink(), _variant_t(static_cast<int>(id)));
    for (const auto& [name, value] : values) entity.Fields().StoreServerValue(name.c_str(), value.c_str());
    entity.SetVirtual(false);
    return entity;
  }
  // A new entity with the temporary id and the fields present but empty.
  kxtest::SimpleKeyEntityData& New(LONG temporaryId, const std::vector<std::u16string>& names) {
    std::map<std::u16string, std::u16string> values;
    for (const auto& name : names) values[name];
    kxtest::SimpleKeyEntityData& entity = Bound(bug_, values);
    entity.Ids().SetExtensibleID(entity.Type(), ServerLink(), _variant_t(static_cast<int>(temporaryId)));
    entity.Fields().LoadAllEmpty();
    entity.SetVirtual(true);
    return entity;
  }
  IDispatch* Item(const kxtest::SimpleKeyEntityData& entity) {
    for (auto& held : entities_)
      if (&held->Data() == &entity) return held.p;
    return nullptr;
  }
  CComPtr<kxtest::SimpleKeyEntity>& Holder(const kxtest::SimpleKeyEntityData& entity) {
    for (auto& held : entities_)
      if (&held->Data() == &entity) return held;
    return entities_.front();
  }

  // The request record of the n-th call of the function.
  FieldItems Sent(const std::string& function, size_t n = 0) {
    std::vector<kxtest::ServerCall> calls = Server().CallsOf(function);
    if (calls.size() <= n || calls[n].arguments.empty()) return {};
    return kxtest::ReadFieldRecord(calls[n].arguments[0].value);
  }
  static std::string ValueOf(const FieldItems& items, const std::string& name) {
    for (const auto& [item, value] : items)
      if (item == name) return value;
    return "<absent>";
  }
  static std::u16string Current(CKxBaseField& entity, const WCHAR* name) {
    CBstr value(u"<not loaded>");
    entity.Fields().CurrentValue(name, value);
    return Text(value);
  }

  const CObjectTypeInfo* bug_ = nullptr;
  ProjectDataRef project_;
  RecordingConnection connection_;
  kxtest::SeamGuards seams_;  // the derived fixtures' seams too
  std::vector<CComPtr<kxtest::SimpleKeyEntity>> entities_;

 private:
  kxtest::SimpleKeyEntityData& Bound(const CObjectTypeInfo* type, const std::map<std::u16string, std::u16string>& values) {
    entities_.push_back(kxtest::MakeSimpleKeyEntity(type));
    kxtest::SimpleKeyEntityData& entity = entities_.back()->Data();
    CKxBaseFieldTestAccess::SetProjectData(entity, project_);
    std::vector<CBstr> names;
    for (const auto& entry : values) names.emplace_back(entry.first.c_str());
    entity.SetLevelFieldSet(RefPtr<CFieldSet>(new CFieldSet(names)), 0);
    return entity;
  }
};

}  // namespace posttest
