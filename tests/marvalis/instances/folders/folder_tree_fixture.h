// The fixture of the folder-tree tests: the field-value tests' logged-in project with both folder
// tables added, a scripted "GetSimpleKeyEntity" that answers by request content from a small tree
// (A 3 under Root, B 5 under A, C 7 under Unattached; tests add rows; a listing holds the owner's
// own row first), and the two tree managers made as the connection makes them.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "connection/project_data.h"
#include "entity_fields_fixture.h"
#include "instances/folders/folder_classes.h"
#include "kx/com/combstr.h"
#include "support/link_answers.h"
#include "support/server/field_record.h"
#include "support/string_text.h"

namespace foldertest {

// The system fields of the application-entity folder table, as the folders list them.
constexpr const char* kSystemFields =
    "AEF_ITEM_ID,AEF_ITEM_NAME,AEF_FATHER_ID,AEF_NO_OF_SONS,AEF_ATTACHMENT,AEF_ITEM_PATH,AEF_VER_STAMP";

// 1023 (KxOLE_NONODE) as an HRESULT.
constexpr HRESULT kNoNode = static_cast<HRESULT>(0x800403FF);

// One folder row of the scripted server.
struct Row {
  std::string name{};
  LONG father = 0;
  LONG sons = 0;
  std::string attachment{};
  std::string path{};
};

class FolderTreeTest : public fieldvalues::EntityFieldsTest {
 protected:
  fieldtest::Definitions Fields() const override {
    fieldtest::Definitions all = fieldvalues::EntityFieldsTest::Fields();
    const char16_t* tables[][2] = {{u"APPLICATION_ENTITY_FOLDER", u"AEF_"}, {u"CHANGE_ENTITY_FOLDER", u"CIT_CEF_"}};
    for (const auto& [table, prefix] : tables) {
      const bool application = std::u16string(prefix) == u"AEF_";
      const std::pair<const char16_t*, const char16_t*> columns[] = {
          {u"ITEM_ID", u"Y"},    {u"ITEM_NAME", u"Y"},
          {u"FATHER_ID", u"Y"},  {u"NO_OF_SONS", u"Y"},
          {u"ATTACHMENT", u"Y"}, {u"ITEM_PATH", u"Y"},
          {u"VER_STAMP", u"Y"},  {application ? u"DESCR" : u"DESCRIPTION", u"N"}};
      for (const auto& [column, system] : columns) {
        all.push_back({{u"SF_TABLE_NAME", table},
                       {u"SF_COLUMN_NAME", std::u16string(prefix) + column},
                       {u"SF_COLUMN_TYPE", u"char"},
                       {u"SF_IS_SYSTEM", system}});
      }
    }
    return all;
  }

  void SetUp() override {
    fieldvalues::EntityFieldsTest::SetUp();
    if (HasFatalFailure()) return;
    rows_ = {{3, {"A", 0, 1, "", "AAA"}}, {5, {"B", 3, 0, "y", "AAAAAB"}}, {7, {"C", -2, 0, "N", "AAC"}}};
    Server().SetCallHandler("GetSimpleKeyEntity", [this](const kxtest::ServerCall& call) { return Answer(call); });
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), project_), S_OK);
  }
  void TearDown() override {
    managers_.clear();
    project_ = ProjectDataRef();
    fieldvalues::EntityFieldsTest::TearDown();
  }

  // A new tree manager of the tree (42 application, 45 change), as the connection makes one.
  CComPtr<IBaseHierarchyTreeManager> Manager(LONG typeCode = 42) {
    CComPtr<IDispatch> made;
    CBaseHierarchyTreeManager* folders = project_->GetHierarchyTreeManager(typeCode);
    const HRESULT hr = typeCode == 42 ? Global::MakeApplicationEntityTreeManager(ServerLink(), folders, &made)
                                      : Global::MakeChangeEntityTreeManager(ServerLink(), folders, &made);
    EXPECT_EQ(hr, S_OK);
    CComPtr<IBaseHierarchyTreeManager> manager;
    if (made) made.QueryInterface(&manager);
    managers_.push_back(manager);
    return manager;
  }
  // Drops the managers Manager made.
  void ReleaseManagers() { managers_.clear(); }
  // The folder of the id through a new manager, which is released at once (the node map keeps the
  // folder).
  CComPtr<IBaseEntityFolder2> Node(LONG id, LONG typeCode = 42) {
    CComPtr<IDispatch> node;
    CComPtr<IBaseHierarchyTreeManager> manager = Manager(typeCode);
    managers_.pop_back();
    EXPECT_EQ(manager->get_NodeById(id, &node), S_OK) << id;
    CComPtr<IBaseEntityFolder2> folder;
    if (node) node.QueryInterface(&folder);
    return folder;
  }
  static std::u16string Name(IBaseEntityFolder* folder) {
    CComBSTR name;
    EXPECT_EQ(folder->get_Name(&name), S_OK);
    return std::u16string(name.View());
  }
  static IUnknown* Identity(IUnknown* object) {
    CComPtr<IUnknown> identity;
    object->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity));
    return identity.p;
  }
  // The names of the folders of a list, in order.
  static std::vector<std::u16string> Names(IList* list) {
    std::vector<std::u16string> names;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      EXPECT_EQ(list->get_Item(i, &item), S_OK);
      CComPtr<IBaseEntityFolder> folder;
      if (item.vt == VT_DISPATCH)
        item.pdispVal->QueryInterface(KxIidOf<IBaseEntityFolder>(), reinterpret_cast<void**>(&folder));
      names.push_back(folder ? Name(folder) : u"<not a folder>");
    }
    return names;
  }
  // The requests of "GetSimpleKeyEntity" so far, the first record of each.
  std::vector<kxtest::FieldItems> Requests() {
    std::vector<kxtest::FieldItems> requests;
    for (size_t i = 0; i < Fetches(); ++i) requests.push_back(Sent(i));
    return requests;
  }

  void SetRow(LONG id, Row row) {
    std::lock_guard<std::mutex> guard(rowsLock_);
    rows_[id] = std::move(row);
  }
  // Rows every listing of the owner adds, in this order (folders of other fathers, a row 0).
  void AddListed(LONG owner, std::vector<std::pair<LONG, Row>> extra) {
    std::lock_guard<std::mutex> guard(rowsLock_);
    extraRows_[owner] = std::move(extra);
  }

  ProjectDataRef project_;

 private:
  static kxtest::FieldItems Fields(const char* prefix, const Row& row) {
    const std::string p(prefix);
    return {{p + "ITEM_NAME", row.name},
            {p + "FATHER_ID", std::to_string(row.father)},
            {p + "NO_OF_SONS", std::to_string(row.sons)},
            {p + "ATTACHMENT", row.attachment},
            {p + "ITEM_PATH", row.path},
            {p + "VER_STAMP", "1"}};
  }
  kxtest::WireAnswer Answer(const kxtest::ServerCall& call) {
    kxtest::FieldItems request;
    for (const auto& argument : call.arguments)
      if (!argument.value.empty() && argument.value[0] == '{') request = kxtest::ReadFieldRecord(argument.value);
    std::map<std::string, std::string> items(request.begin(), request.end());
    const char* prefix = items["TABLE_NAME"] == "CHANGE_ENTITY_FOLDER" ? "CIT_CEF_" : "AEF_";
    std::lock_guard<std::mutex> guard(rowsLock_);
    std::vector<std::pair<LONG, kxtest::FieldItems>> records;
    if (items.count("IDS")) {
      const LONG id = std::stol(items["IDS"]);
      if (rows_.count(id)) records.emplace_back(id, Fields(prefix, rows_[id]));
    } else if (items.count("OWNER_ID")) {
      const LONG owner = std::stol(items["OWNER_ID"]);
      // The owner's own row first, as the server sends it.
      if (rows_.count(owner)) records.emplace_back(owner, Fields(prefix, rows_[owner]));
      for (const auto& [id, row] : rows_)
        if (row.father == owner) records.emplace_back(id, Fields(prefix, row));
      for (const auto& [id, row] : extraRows_[owner]) records.emplace_back(id, Fields(prefix, row));
    }
    return kxtest::TextAnswer(Reply(records));
  }

  std::mutex rowsLock_;
  std::map<LONG, Row> rows_;
  std::map<LONG, std::vector<std::pair<LONG, Row>>> extraRows_;
  std::vector<CComPtr<IBaseHierarchyTreeManager>> managers_;
};

}  // namespace foldertest
