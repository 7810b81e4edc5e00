// The field-object list of a table: its selection, label order, cache, and the field objects in
// it, over the project's own system fields as the project data builds them.
#include "connection/project_data.h"
#include "framework/list.h"
#include "metadata/project_system_fields.h"
#include "metadata_field_objects.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/seam_guard.h"
#include "system_fields_fixture.h"

using sf_doubles::HandlerDouble;
using sf_doubles::Row;
using sf_doubles::section;
using sf_test::Text;

namespace {

typedef std::map<std::u16string, std::u16string> Columns;

// A definition of a char column with the given further columns.
Row Char(const std::u16string& name, const std::u16string& table, Columns columns) {
  // emplace keeps an existing entry, so a row that names its own column type would not be
  // overridden.
  columns.emplace(u"SF_COLUMN_TYPE", u"char");
  return Row(name, table, columns);
}

// Takes its object from the project data through the real maker, not from Build, so the lists come
// from the path the project itself uses. Tests that change the section or add a handler build
// their own object afterwards.
class SystemFieldsListTest : public sf_test::SystemFieldsTest {
 protected:
  void SetUp() override {
    SystemFieldsTest::SetUp();
    if (HasFatalFailure()) return;
    // Both makers have to be in place before the object is requested at the end of SetUp.
    seams_.Install(&Global::SetSystemFieldsMaker, &Global::MakeSystemFields);
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
    const Columns system = {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}};
    // Works on a copy, so the shared system columns stay as they are. An empty label leaves the
    // column out altogether, which makes the field an unlabelled one.
    auto with = [](Columns columns, const std::u16string& label) {
      if (!label.empty()) columns[u"SF_USER_LABEL"] = label;
      return columns;
    };
    // Of these fifteen rows the TESTCYCL list takes nine. It leaves out TS_TEST_ID, TS_ATTACHMENT,
    // TS_TEST_VER_STAMP, the virtual TS_VIRTUAL, the inactive CY_HIDDEN and the unrelated
    // KPI_NAME. TS_USER_02 is inactive too, yet it is listed.
    section.rows = {
        Char(u"TC_STATUS", u"TESTCYCL", {{u"SF_USER_LABEL", u"Status"}}),
        Char(u"TC_PLAN_SCHEDULING_DATE", u"TESTCYCL", {{u"SF_USER_LABEL", u"Planned Exec Date"}}),
        Char(u"TC_TEST_ORDER", u"TESTCYCL", {}),
        Char(u"TS_TEST_ID", u"TEST", with(system, u"Test ID")),
        Char(u"TS_ATTACHMENT", u"TEST", with(system, u"Attachment")),
        Char(u"TS_TEST_VER_STAMP", u"TEST", with(system, u"")),
        Char(u"TS_NAME", u"TEST", [&] {
          // Marked required here so that a test can show the TESTCYCL list reporting it as not
          // required.
          Columns c = with(system, u"Test Name");
          c[u"SF_IS_REQUIRED"] = u"Y";
          return c;
        }()),
        Char(u"TS_USER_01", u"TEST", {{u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_USER_LABEL", u"alpha"}}),
        Char(u"TS_USER_02", u"TEST", {{u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"N"}, {u"SF_USER_LABEL", u"Status"}}),
        Char(u"TS_USER_03", u"TEST", {{u"SF_IS_SYSTEM", u"N"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_USER_LABEL", u"status"}}),
        Char(u"TS_VIRTUAL", u"TEST", {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_VIRTUAL", u"Y"}}),
        Char(u"TSC_NAME", u"TEST_CONFIGS", {{u"SF_IS_VIRTUAL", u"N"}, {u"SF_USER_LABEL", u"Configuration"}}),
        Char(u"CY_CYCLE", u"CYCLE", {{u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}, {u"SF_USER_LABEL", u"Name"}}),
        Char(u"CY_HIDDEN", u"CYCLE", {{u"SF_IS_ACTIVE", u"N"}, {u"SF_IS_VIRTUAL", u"N"}}),
        Char(u"KPI_NAME", u"KESSA_KPIS",
             {{u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}, {u"SF_IS_VIRTUAL", u"N"}, {u"SF_USER_LABEL", u"KPI"}}),
    };
    CComPtr<CSystemFields> fields;
    ASSERT_EQ(Global::GetProjectSystemFields(ServerLink(), fields), S_OK);
    fields_ = fields;
  }
  void TearDown() override {
    fields_ = nullptr;
    SystemFieldsTest::TearDown();
  }

  // A failure is recorded and gives a null list, so tests assert the result before reading items
  // from it.
  CComPtr<IList> List(const CBstr& table) {
    CComPtr<IList> list;
    EXPECT_EQ(fields_->GetFieldsList(table, ServerLink(), &list), S_OK);
    return list;
  }
  // Gives null when the item cannot be read, is no object or is no IKxField. The returned pointer
  // holds its own reference, so clearing the VARIANT does not take the field away.
  static CComPtr<IKxField> Item(IList* list, LONG index) {
    VARIANT item;
    VariantInit(&item);
    CComPtr<IKxField> field;
    if (SUCCEEDED(list->get_Item(index, &item)) && item.vt == VT_DISPATCH && item.pdispVal)
      item.pdispVal->QueryInterface(KxIidOf<IKxField>(), reinterpret_cast<void**>(&field));
    VariantClear(&item);
    return field;
  }
  static std::vector<std::u16string> Names(IList* list) {
    std::vector<std::u16string> names;
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    // The list counts from 1, so the last index equals the count.
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IKxField> field = Item(list, i);
      BSTR name = nullptr;
      if (field) field->get_Name(&name);
      // An entry is added even when the field is missing, which keeps the positions in step with
      // the list.
      names.push_back(kxtest::TakeText(name));
    }
    return names;
  }
  // The property object of the named field in the list.
  static CComPtr<IFieldProperty2> Property(IList* list, const std::u16string& name) {
    LONG count = 0;
    list->get_Count(&count);
    for (LONG i = 1; i <= count; ++i) {
      CComPtr<IKxField> field = Item(list, i);
      BSTR text = nullptr;
      field->get_Name(&text);
      if (kxtest::TakeText(text) != name) continue;
      CComPtr<IDispatch> property;
      field->get_Property(&property);
      CComPtr<IFieldProperty2> typed;
      if (property) property->QueryInterface(KxIidOf<IFieldProperty2>(), reinterpret_cast<void**>(&typed));
      return typed;
    }
    // The missing name is recorded as a failure and the result is null, which Label checks before
    // asking for the text.
    ADD_FAILURE() << "no field " << sf_test::Narrow(name);
    return nullptr;
  }
  static std::u16string Label(IList* list, const std::u16string& name) {
    CComPtr<IFieldProperty2> property = Property(list, name);
    BSTR label = nullptr;
    if (property) property->get_UserLabel(&label);
    return kxtest::TakeText(label);
  }

  kxtest::SeamGuards seams_;
};

TEST_F(SystemFieldsListTest, AnEmptyTableIsAnInvalidEntityType) {
  CComPtr<IList> list;
  // The empty name is refused with its own code and description, while the missing list pointer
  // below is refused as E_POINTER even for a real table.
  EXPECT_EQ(fields_->GetFieldsList(u"", ServerLink(), &list), static_cast<HRESULT>(0x800413EC));
  EXPECT_EQ(sf_test::TakeErrorDescription(), u"Invalid entity type.");
  EXPECT_FALSE(list);
  EXPECT_EQ(fields_->GetFieldsList(u"BUG", ServerLink(), nullptr), E_POINTER);
}

TEST_F(SystemFieldsListTest, LabelledFieldsComeFirstInLabelOrderThenTheOthersInListOrder) {
  CComPtr<IList> list = List(u"TESTCYCL");
  ASSERT_TRUE(list);
  // "status" sorts before "Status" (case-sensitive); the two "Status" keep their list order.
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"TS_USER_01", u"TSC_NAME", u"CY_CYCLE",
                                                       u"TC_PLAN_SCHEDULING_DATE", u"TS_USER_03", u"TC_STATUS",
                                                       u"TS_USER_02", u"TS_NAME", u"TC_TEST_ORDER"}));
}

TEST_F(SystemFieldsListTest, TheListIsCachedPerTableUntilItIsDropped) {
  CComPtr<IList> first = List(u"TESTCYCL");
  // A different spelling finds the same list, so the cache ignores case; the removal below does
  // too.
  CComPtr<IList> again = List(u"testcycl");
  ASSERT_TRUE(first);
  EXPECT_EQ(first.get(), again.get());
  // An empty table name drops nothing; it does not mean all tables.
  fields_->RemoveCachedFieldsList(u"");
  EXPECT_EQ(List(u"TESTCYCL").get(), first.get());
  fields_->RemoveCachedFieldsList(u"TestCycl");
  CComPtr<IList> fresh = List(u"TESTCYCL");
  ASSERT_TRUE(fresh);
  // The old list is still held by first, so the new one cannot have been given its address and the
  // comparison means something.
  EXPECT_NE(fresh.get(), first.get());
  EXPECT_EQ(Names(fresh), Names(first));
}

TEST_F(SystemFieldsListTest, FieldObjectsOfRelatedTablesCarryTheirPrefixes) {
  CComPtr<IList> list = List(u"TESTCYCL");
  ASSERT_TRUE(list);
  EXPECT_EQ(Label(list, u"TS_NAME"), u"Test: Test Name");
  EXPECT_EQ(Label(list, u"CY_CYCLE"), u"Test Set:Name");
  CComPtr<IFieldProperty2> name = Property(list, u"TS_NAME");
  ASSERT_TRUE(name);
  // Starts as true, so the false expected below must have been written by the call.
  VARIANT_BOOL required = VARIANT_TRUE;
  ASSERT_EQ(name->get_IsRequired(&required), S_OK);
  EXPECT_EQ(required, VARIANT_FALSE);

  // KPI_NAME is defined under KESSA_KPIS but listed for this table as well, and its label gets no
  // prefix.
  CComPtr<IList> kpis = List(u"KESSA_KPI_MILESTONE_SCOPEITEM");
  ASSERT_TRUE(kpis);
  EXPECT_EQ(Label(kpis, u"KPI_NAME"), u"KPI");
}

TEST_F(SystemFieldsListTest, AFieldWithoutAValidTypeFailsTheListAndNothingIsCached) {
  section.rows = {Row(u"BG_SUMMARY", u"BUG", {{u"SF_COLUMN_TYPE", u"blob"}})};
  // A new object over the replaced rows takes the place of the one from SetUp.
  fields_ = Build();
  ASSERT_TRUE(fields_);
  CComPtr<IList> list;
  EXPECT_EQ(fields_->GetFieldsList(u"BUG", ServerLink(), &list), static_cast<HRESULT>(0x800413F1));
  EXPECT_FALSE(list);
  // A list cached by the first call, even a partial one, would make this call succeed.
  EXPECT_EQ(fields_->GetFieldsList(u"BUG", ServerLink(), &list), static_cast<HRESULT>(0x800413F1));
}

// The handler is filed under BUG yet answers for other tables. Each step asks for a new table
// name, because a list cached under an earlier name would be returned without showing the
// handler's new behaviour.
TEST_F(SystemFieldsListTest, AHandlerMaySupplyTheSelectionOrChangeTheTable) {
  CComPtr<HandlerDouble> handler = kxtest::MakeFake<HandlerDouble>();
  Register(handler, {u"BUG"});
  fields_ = Build();
  ASSERT_TRUE(fields_);
  handler->fieldIList = [](std::u16string&, LONG& code, std::u16string& selection) {
    selection = Text(sf_test::Selection({{{u"SF_TABLE_NAME", u"CYCLE"}}}));
    code = 1001;
    return S_OK;
  };
  CComPtr<IList> list = List(u"ANY");
  ASSERT_TRUE(list);
  // CY_HIDDEN appears here although the TESTCYCL list drops it, since the supplied selection has
  // the table as its only condition.
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"CY_CYCLE", u"CY_HIDDEN"}));
  // A supplied selection is not a related-fields list: the label has no prefix.
  EXPECT_EQ(Label(list, u"CY_CYCLE"), u"Name");

  // With 1002 the handler changes the table instead, and the list is then built for TEST_CONFIGS,
  // whose one field is TSC_NAME.
  handler->fieldIList = [](std::u16string& table, LONG& code, std::u16string&) {
    table = u"TEST_CONFIGS";
    code = 1002;
    return S_OK;
  };
  list = List(u"OTHER");
  ASSERT_TRUE(list);
  EXPECT_EQ(Names(list), std::vector<std::u16string>{u"TSC_NAME"});

  handler->fieldIList = [](std::u16string&, LONG&, std::u16string&) { return E_ACCESSDENIED; };
  // A separate pointer, because list still holds the previous result and could not show that
  // nothing was handed out.
  CComPtr<IList> failed;
  EXPECT_EQ(fields_->GetFieldsList(u"THIRD", ServerLink(), &failed), E_ACCESSDENIED);
  EXPECT_FALSE(failed);
}

}  // namespace
