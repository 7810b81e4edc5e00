// The fields section's changes and what the project's system fields read of it: the 43 items of
// a changed field's record, the commit of the item "Fields" with the system fields built anew
// from the reloaded section, the definition values, and the cached field list a new user field
// drops.
#include "customization/fields_definitions.h"
#include "fields_fixture.h"
#include "connection/extension_provider_maker.h"
#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "runtime/permissions/hex_mask.h"
#include "support/server/field_record.h"

namespace fieldstest {
namespace {

using kxtest::Bstr;

// The names in the order in which a record must carry them: the test compares the whole sequence,
// so a moved item fails as much as a missing one. SF_REFERENCE_ID_COLUMN is not among them,
// although one of the rows below sets it.
const std::vector<std::u16string> kChangesItems = {
    u"SF_COLUMN_NAME",      u"SF_COLUMN_TYPE",          u"SF_TABLE_NAME",         u"SF_EDIT_MASK",
    u"SF_EDIT_STYLE",       u"SF_FIELD_SIZE",           u"SF_IS_SYSTEM",          u"SF_IS_ACTIVE",
    u"SF_IS_TO_SUM",        u"SF_ROOT_ID",              u"SF_USER_LABEL",         u"SF_USER_COLUMN_TYPE",
    u"SF_IS_BY_CODE",       u"SF_REFERENCE_TABLE",      u"SF_REFERENCE_NAME_COLUMN", u"SF_IS_CANFILTER",
    u"SF_CAN_GROUP",        u"SF_IS_CUSTOMIZABLE",      u"SF_IS_EDIT",            u"SF_IS_HISTORY",
    u"SF_IS_KEEP_VALUE",    u"SF_IS_KEY",               u"SF_IS_MAIL",            u"SF_IS_REQUIRED",
    u"SF_IS_VERIFY",        u"SF_IS_SEARCHABLE",        u"SF_IS_MULTIVALUE",      u"SF_IS_VIRTUAL",
    u"SF_KEY_ORDER",        u"SF_GRANT_MODIFY",         u"SF_OWNER_SENSIBLE",     u"SF_IS_VISIBLE_IN_NEW_BUG",
    u"SF_IS_TRANSITION_LOGIC", u"SF_IS_VISIBLE_FOR_GROUPS", u"SF_IS_UNDER_VCS",    u"IS_TEMPLATE",
    u"NEW",                 u"SF_IS_CROSS_SUBTYPE",     u"SF_IS_SUPPORTS_HISTORY", u"SF_IS_SUPPORTS_REQUIRED",
    u"IS_TRANSIENT",        u"SF_OUT_SANITIZATION",     u"SF_SUPPORTS_DATAHIDING",
};

// The section most tests here load. BG_STATUS holds values in loose form ("yes", an empty size,
// "0012") so that their conversion can be seen, and BG_USER_02 is inactive, which leaves it free
// for a new user field. Tests replace BG_SUMMARY as element 1, so the order of the rows must stay.
std::vector<FieldsRow> Rows() {
  return {
      FieldRow("BUG", "BG_STATUS", "Status", "char", true, true,
               {{"SF_IS_REQUIRED", "yes"}, {"SF_FIELD_SIZE", ""}, {"SF_ROOT_ID", "0012"},
                {"SF_REFERENCE_ID_COLUMN", "ST_ID"}, {"SF_GRANT_MODIFY", "5"}}),
      FieldRow("BUG", "BG_SUMMARY", "Summary", "char", true, true),
      FieldRow("BUG", "BG_USER_01", "One", "char", true, false, {{"SF_ROOT_ID", "3"}}),
      FieldRow("BUG", "BG_USER_02", "Two", "char", false, false),
  };
}

// The records of a changes text: their items in order.
std::vector<kx::test::RecordItems> Records(const CBstr& text) {
  // An empty changes text gives no records, since the loop ends at the first read that does not
  // return 1.
  std::vector<kx::test::RecordItems> records;
  CFRec reader(text);
  while (reader.ReadRecord() == 1) records.push_back(kx::test::ItemsOf(reader));
  return records;
}

// The marker keeps an absent item apart from an empty one: a test that expects empty text fails if
// the item was not sent at all. If a name occurs twice, the first value wins.
std::u16string Item(const kx::test::RecordItems& record, const std::u16string& name) {
  for (const auto& [key, value] : record) {
    if (key == name) return value;
  }
  return u"<missing>";
}

// The link's extension service provider: an object no test asks anything.
HRESULT MakeProvider(const CRemApiLinkXPtr&, IUnknown** provider) {
  CComPtr<ValueToCodeHandler> object = kxtest::MakeFake<ValueToCodeHandler>();
  // QueryInterface adds the reference the caller receives, so the object lives on after the local
  // pointer is gone.
  return object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(provider));
}

// Adds to the root fixture the makers that let the project build its system fields from the loaded
// section, and helpers that read the section's changes and those system fields.
class FieldsChangesTest : public FieldsRootTest {
 protected:
  void SetUp() override {
    FieldsRootTest::SetUp();
    if (HasFatalFailure()) return;
    SetClientType(u"Marvalis");
    // The first two makers are the real ones, so the tests run the path from section to system
    // fields; only the extension provider is replaced. The guards sit in seams_ with those of the
    // base fixture.
    seams_.Install(&Global::SetSystemFieldsMaker, &Global::MakeSystemFields);
    seams_.Install(&Global::SetFieldDefinitionsMaker, &Global::OpenCustomizationFieldDefinitions);
    seams_.Install(&Global::SetExtensionServiceProviderMaker, &MakeProvider);
  }
  void TearDown() override {
    {
      ProjectDataRef data;  // let go of before the link closes
      // The lookup can find no project, for instance when set-up stopped early, and then there is
      // nothing to release.
      if (SUCCEEDED(CProjectData::FindForLink(ServerLink(), data)) && !data.IsNull()) data->ReleaseSystemFields();
    }
    FieldsRootTest::TearDown();
  }
  // GetChangesText is called on the class behind the interface, hence the cast. It yields null for
  // another implementation, and the returned pointer holds no reference of its own.
  CCustomizationFields* Section() { return dynamic_cast<CCustomizationFields*>(fields_.p); }
  CBstr Changes() {
    CBstr text;
    EXPECT_EQ(Section()->GetChangesText(text), S_OK);
    return text;
  }
  // Asks the project on each call instead of keeping the object, so a call after a commit gets the
  // system fields that are current then. The error text is printed only if the call fails.
  CComPtr<CSystemFields> SystemFields() {
    CComPtr<CSystemFields> fields;
    EXPECT_EQ(Global::GetProjectSystemFields(ServerLink(), fields), S_OK)
        << kxtest::Utf8(Bstr(kxtest::TakeErrorDescription().c_str()));
    return fields;
  }
};

// Changes one label out of four fields and expects one record, which shows that untouched fields
// stay out of the text while the changed one is sent with all its items, not just the label.
TEST_F(FieldsChangesTest, AChangedFieldIsOneRecordOfTheFortyThreeItems) {
  LoadRoot(Rows());
  // A section that was only loaded has nothing to send; this rules out that loading marks fields
  // as changed.
  EXPECT_TRUE(Changes().IsEmpty());
  ASSERT_EQ(Field(u"BUG", u"BG_SUMMARY")->put_UserLabel(Bstr(u"Short summary")), S_OK);
  const std::vector<kx::test::RecordItems> records = Records(Changes());
  ASSERT_EQ(records.size(), 1u);
  std::vector<std::u16string> names;
  for (const auto& item : records[0]) names.push_back(item.first);
  EXPECT_EQ(names, kChangesItems);
  EXPECT_EQ(Item(records[0], u"SF_COLUMN_NAME"), u"BG_SUMMARY");
  EXPECT_EQ(Item(records[0], u"SF_USER_LABEL"), u"Short summary");
  EXPECT_EQ(Item(records[0], u"NEW"), u"N");
  EXPECT_EQ(Item(records[0], u"SF_FIELD_SIZE"), u"40");
  // A new-defect mask never computed goes out as the mask of all groups (0 to 2).
  EXPECT_EQ(Global::HexMaskToLong(Item(records[0], u"SF_IS_VISIBLE_IN_NEW_BUG").c_str()), 7);
  VARIANT_BOOL changed = VARIANT_FALSE;
  // The section's change must also show at the root, which is asked here through its
  // ICustomization2 interface.
  CComPtr<ICustomization2> second;
  ASSERT_EQ(customization_.QueryInterface(&second), S_OK);
  ASSERT_EQ(second->get_IsChanged(&changed), S_OK);
  EXPECT_EQ(changed, VARIANT_TRUE);
}

// BG_USER_01 is loaded with root 3 and the label "One"; once inactive, both go out as empty text,
// as does the user type. The items are still present in the record, because Item would return its
// marker for a missing one.
TEST_F(FieldsChangesTest, ADeactivatedUserFieldSendsNoRootLabelOrUserType) {
  LoadRoot(Rows());
  ASSERT_EQ(Field(u"BUG", u"BG_USER_01")->put_IsActive(VARIANT_FALSE), S_OK);
  const std::vector<kx::test::RecordItems> records = Records(Changes());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Item(records[0], u"SF_COLUMN_NAME"), u"BG_USER_01");
  EXPECT_EQ(Item(records[0], u"SF_IS_ACTIVE"), u"N");
  EXPECT_EQ(Item(records[0], u"SF_ROOT_ID"), u"");
  EXPECT_EQ(Item(records[0], u"SF_USER_LABEL"), u"");
  EXPECT_EQ(Item(records[0], u"SF_USER_COLUMN_TYPE"), u"");
}

TEST_F(FieldsChangesTest, TheSystemFieldsReadTheDefinitionsOfTheLoadedSection) {
  LoadRoot(Rows());
  CComPtr<CSystemFields> fields = SystemFields();
  ASSERT_TRUE(fields);
  // The loaded texts come out in one fixed form: "yes" as "Y", an empty size as "0" and "0012" as
  // "12", while "5" stays as it is. The reference id column was loaded as "ST_ID" but reads as
  // empty, since the definitions do not carry that item.
  EXPECT_EQ(kxtest::Text(fields->GetFieldProperty(CBstr(u"BG_STATUS"), CBstr(u"SF_IS_REQUIRED"))), u"Y");
  EXPECT_EQ(kxtest::Text(fields->GetFieldProperty(CBstr(u"BG_STATUS"), CBstr(u"SF_FIELD_SIZE"))), u"0");
  EXPECT_EQ(kxtest::Text(fields->GetFieldProperty(CBstr(u"BG_STATUS"), CBstr(u"SF_ROOT_ID"))), u"12");
  EXPECT_EQ(kxtest::Text(fields->GetFieldProperty(CBstr(u"BG_STATUS"), CBstr(u"SF_GRANT_MODIFY"))), u"5");
  EXPECT_EQ(kxtest::Text(fields->GetFieldProperty(CBstr(u"BG_STATUS"), CBstr(u"SF_REFERENCE_ID_COLUMN"))), u"");
  // A field neither system nor active: no root, label or user type.
  EXPECT_EQ(kxtest::Text(fields->GetFieldProperty(CBstr(u"BG_USER_02"), CBstr(u"SF_USER_LABEL"))), u"");
  // The active user field is the counterpart: it is not a system field either, yet it keeps its
  // label.
  EXPECT_EQ(kxtest::Text(fields->GetFieldProperty(CBstr(u"BG_USER_01"), CBstr(u"SF_USER_LABEL"))), u"One");
}

TEST_F(FieldsChangesTest, ACommitSendsTheFieldsAndTheSystemFieldsAreBuiltAnewFromTheReload) {
  LoadRoot(Rows());
  ConnectActionPermission();
  connection_.object->service->answer = 2;
  // Reading the label now makes the system fields exist before the commit. Without this read, the
  // last check could pass with fields built for the first time after the reload.
  ASSERT_EQ(kxtest::Text(SystemFields()->GetFieldProperty(CBstr(u"BG_SUMMARY"), CBstr(u"SF_USER_LABEL"))),
            u"Summary");
  ASSERT_EQ(Field(u"BUG", u"BG_SUMMARY")->put_UserLabel(Bstr(u"Headline")), S_OK);

  // The server's answer to the commit holds the whole section again, with the new label in place.
  // It must be queued before Commit, which reads it as the reloaded data.
  std::vector<FieldsRow> reloaded = Rows();
  reloaded[1] = FieldRow("BUG", "BG_SUMMARY", "Headline", "char", true, true);
  Server().Enqueue("SetProjectCustomizationData",
                   kxtest::TextAnswer(CustomizationAnswer(kxtest::FieldsSectionText("f-2", reloaded))));
  Server().Enqueue("GetByCodeValue", ByCodeAnswer(""));
  ASSERT_EQ(customization_->Commit(), S_OK) << kxtest::Utf8(Bstr(kxtest::TakeErrorDescription().c_str()));

  const std::vector<kxtest::ServerCall> calls = Server().CallsOf("SetProjectCustomizationData");
  ASSERT_EQ(calls.size(), 1u);
  const kxtest::FieldItems sent = kxtest::ReadFieldRecord(calls[0].arguments[0].value);
  // Only the fields were changed, so "Fields" is the one item sent, and it holds one record.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, "Fields");
  const std::vector<kxtest::FieldItems> records = kxtest::ReadFieldRecords(sent[0].second);
  ASSERT_EQ(records.size(), 1u);
  // The first item of a record is SF_COLUMN_NAME, as in kChangesItems.
  EXPECT_EQ(records[0][0].second, "BG_SUMMARY");

  // After the commit the reloaded section counts as unchanged, so a second commit would not send
  // the same field again.
  EXPECT_TRUE(Changes().IsEmpty());
  EXPECT_EQ(kxtest::Text(SystemFields()->GetFieldProperty(CBstr(u"BG_SUMMARY"), CBstr(u"SF_USER_LABEL"))),
            u"Headline");
}

TEST_F(FieldsChangesTest, AfterACommitThatChangesAColumnTypeTheNextReadConvertsByTheNewType) {
  LoadRoot(Rows());
  ConnectActionPermission();
  connection_.object->service->answer = 2;
  // Converts the same text "17" every time, so a difference in the result comes from the field's
  // type alone. The system fields are fetched inside the lambda, because an object kept from
  // before the commit would still hold the old type.
  const auto read = [this](const char16_t* field) {
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(SystemFields()->FieldTextToVariant(CBstr(field), CBstr(u"17"), &value, ServerLink()), S_OK);
    // Passing false makes the wrapper take over the variant without copying it, so a string in it
    // is freed once, by the wrapper.
    return _variant_t(value, false);
  };
  // Read twice: the second read takes the field's resolved definition.
  for (int i = 0; i < 2; ++i) {
    const _variant_t before = read(u"BG_SUMMARY");
    ASSERT_EQ(before.vt, VT_BSTR);
    EXPECT_EQ(kxtest::Text(CBstr(before.bstrVal)), u"17");
  }
  // The put changes only the label, which gives the commit something to send. The new column type
  // arrives with the reloaded section below.
  ASSERT_EQ(Field(u"BUG", u"BG_SUMMARY")->put_UserLabel(Bstr(u"Number")), S_OK);

  std::vector<FieldsRow> reloaded = Rows();
  reloaded[1] = FieldRow("BUG", "BG_SUMMARY", "Number", "number", true, true);
  Server().Enqueue("SetProjectCustomizationData",
                   kxtest::TextAnswer(CustomizationAnswer(kxtest::FieldsSectionText("f-2", reloaded))));
  Server().Enqueue("GetByCodeValue", ByCodeAnswer(""));
  ASSERT_EQ(customization_->Commit(), S_OK) << kxtest::Utf8(Bstr(kxtest::TakeErrorDescription().c_str()));

  // The column is now "number", so "17" becomes the integer 17 where it was a string before. A
  // definition kept from the earlier reads would still give VT_BSTR.
  const _variant_t after = read(u"BG_SUMMARY");
  ASSERT_EQ(after.vt, VT_I4);
  EXPECT_EQ(after.lVal, 17);
  EXPECT_EQ(read(u"BG_STATUS").vt, VT_BSTR);  // the other fields keep their types
}

TEST_F(FieldsChangesTest, ANewUserFieldDropsTheTablesCachedFieldList) {
  LoadRoot(Rows());
  CComPtr<CSystemFields> fields = SystemFields();
  ASSERT_TRUE(fields);
  CComPtr<IList> first, again, afterAdd;
  ASSERT_EQ(fields->GetFieldsList(CBstr(u"BUG"), ServerLink(), &first), S_OK)
      << kxtest::Utf8(Bstr(kxtest::TakeErrorDescription().c_str()));
  ASSERT_EQ(fields->GetFieldsList(CBstr(u"BUG"), ServerLink(), &again), S_OK);
  // The same pointer twice shows that the second call was answered from the cache and not by an
  // equal new list.
  ASSERT_EQ(first, again);
  LONG count = 0;
  ASSERT_EQ(first->get_Count(&count), S_OK);
  // All four BUG rows are listed, the inactive BG_USER_02 included.
  EXPECT_EQ(count, 4);
  CComPtr<IDispatch> added;
  ASSERT_EQ(fields_->AddActiveField(Bstr(u"BUG"), &added), S_OK)
      << kxtest::Utf8(Bstr(kxtest::TakeErrorDescription().c_str()));
  // Adding a field activates the inactive user column of the table instead of making up a new
  // name.
  EXPECT_EQ(ColumnOf(added), u"BG_USER_02");
  ASSERT_EQ(fields->GetFieldsList(CBstr(u"BUG"), ServerLink(), &afterAdd), S_OK);
  // first still holds the old list, so its address cannot be used again for the new one and
  // different pointers do mean a new list.
  EXPECT_NE(afterAdd, first);
}

}  // namespace
}  // namespace fieldstest
