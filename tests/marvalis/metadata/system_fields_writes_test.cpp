// A client's value made ready to store: entity objects as their ids, by-code names as their
// codes, and every refusal built by the caller's error builders.
#include "metadata_system_fields.h"
#include "runtime/containers/lockable.h"
#include "system_fields_convert_doubles.h"
#include "system_fields_fixture.h"
#include "support/error_codes.h"

using convert_doubles::script;
using sf_doubles::Row;
using sf_doubles::section;

namespace {

// Runs values through fields_->NormalizeFieldValue, which changes value_ in place, and checks what
// comes out. SetUp fills section.rows with one row per kind of column and builds fields_
// afterwards, so a test chooses the conversion by the field name it passes to Write. Refusals are
// checked by return code, by the description that TakeErrorDescription gives and by the builder
// names that Caller records. value_ and caller_.built live through a whole test, so a second check
// of either needs a new value or a clear() first.
constexpr HRESULT kInternal = KX_HR(0x80041392);      // 5010
using kxtest::kInvalidParam;

// A caller whose error builders record which of them built a refusal.
class Caller : public CBase {
 public:
  // The overrides only note their name and pass their arguments on, so the returned code and the
  // error description still come from CBase.
  HRESULT MakeError(LONG code, const CBstr& text, REFGUID source, REFIID iid) override {
    built.push_back("MakeError");
    return CBase::MakeError(code, text, source, iid);
  }
  HRESULT MakeKxErrorId(LONG code, UINT stringId) override {
    built.push_back("MakeKxErrorId");
    return CBase::MakeKxErrorId(code, stringId);
  }
  HRESULT MakeFormatKxErrorId(LONG code, UINT stringId, const CBstr& insert1, const CBstr& insert2) override {
    built.push_back("MakeFormatKxErrorId");
    return CBase::MakeFormatKxErrorId(code, stringId, insert1, insert2);
  }
  // Names in call order, gathered until a test clears them. Comparing the whole vector with a
  // single name also shows that the builder did not go through another overridden one, since that
  // call would add a second name.
  std::vector<std::string> built;
};

class SystemFieldsWriteTest : public sf_test::SystemFieldsTest {
 protected:
  void SetUp() override {
    sf_test::SystemFieldsTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so it has to be asked for
    // here before the server is used. The check after Customize is there for the same reason.
    if (HasFatalFailure()) return;
    convert_doubles::Install(Server(), ServerLink());
    // Gives PRIORITIES two code and name pairs, so "High" is expected to become 5 and "Low" to
    // become 1.
    convert_doubles::Customize(Server(), {}, {{{"PRIORITIES", "PR_NAME"}, {{5, "High"}, {1, "Low"}}}});
    if (HasFatalFailure()) return;
    // BG_REF and BG_REFS differ in SF_IS_MULTIVALUE, which decides between one number and a text
    // of ids. BG_PRIORITY and RQ_TYPE_ID both translate names, but the ReqTypeCombo row is refused
    // in another way. BG_NAME has neither a reference nor a by-code mark and serves as the column
    // that converts nothing.
    section.rows = {
        Row(u"BG_REF", u"BUG", {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_REFERENCE_TABLE", u"BUG"}}),
        Row(u"BG_REFS", u"BUG",
            {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_IS_MULTIVALUE", u"Y"}, {u"SF_REFERENCE_TABLE", u"BUG"}}),
        Row(u"BG_PRIORITY", u"BUG",
            {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_REFERENCE_TABLE", u"PRIORITIES"},
             {u"SF_REFERENCE_ID_COLUMN", u"PR_ID"}, {u"SF_REFERENCE_NAME_COLUMN", u"PR_NAME"}}),
        Row(u"RQ_TYPE_ID", u"REQ",
            {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_EDIT_STYLE", u"ReqTypeCombo"}, {u"SF_REFERENCE_TABLE", u"REQ_TYPE"},
             {u"SF_REFERENCE_NAME_COLUMN", u"TPR_NAME"}}),
        Row(u"BG_SUBJECT", u"BUG", {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_IS_BY_CODE", u"Y"},
                                    {u"SF_ROOT_ID", CBstr(static_cast<int>(sf_test::kSubjectId)).GetString()}}),
        Row(u"BG_NAME", u"BUG", {{u"SF_COLUMN_TYPE", u"char"}}),
    };
    fields_ = Build();
    ASSERT_TRUE(fields_);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the fields go before the doubles they were built over are
    // uninstalled.
    fields_ = nullptr;
    convert_doubles::Uninstall();
    sf_test::SystemFieldsTest::TearDown();
  }

  // Normalises value_ for the field.
  HRESULT Write(const char16_t* field) { return fields_->NormalizeFieldValue(caller_, CBstr(field), &value_, ServerLink()); }

  // The true argument makes the variant add its own reference, so the helpers below can let their
  // local pointers go on return and the object still lives.
  static _variant_t Object(IDispatch* object) { return _variant_t(object, true); }
  static CComPtr<fakes::List> ListOf(std::vector<_variant_t> items) {
    CComPtr<fakes::List> list = kxtest::MakeFake<fakes::List>();
    list->items = std::move(items);
    return list;
  }
  static _variant_t Entity(LONG id) {
    CComPtr<fakes::Entity> entity = fakes::MakeEntity(_variant_t(id));
    return Object(static_cast<IBaseField*>(entity.p));
  }
  // A live object that lacks an entity's id, so a refusal comes from its kind and not from a null
  // pointer.
  static _variant_t NotAnEntity() {
    CComPtr<fakes::Plain> plain = kxtest::MakeFake<fakes::Plain>();
    return Object(static_cast<IProjectProperties*>(plain.p));
  }

  Caller caller_;
  _variant_t value_;
};

// Ids 3 and 9 become the single text "3;9", even though the list holds objects and not strings.
TEST_F(SystemFieldsWriteTest, AListOfEntitiesIsStoredAsTheirIdsInListOrder) {
  CComPtr<fakes::List> list = ListOf({Entity(3), Entity(9)});
  value_ = Object(static_cast<IList*>(list.p));
  ASSERT_EQ(Write(u"BG_REFS"), S_OK);
  EXPECT_EQ(value_.vt, VT_BSTR);
  EXPECT_EQ(kxtest::VariantText(value_), u"3;9");
}

// A good entity comes first in each list, so one bad item is enough to refuse the whole value. The
// number 4 is refused although it could pass for an id, and a null object is refused here although
// it is accepted when it is the whole value.
TEST_F(SystemFieldsWriteTest, AListItemThatIsNoEntityIsRefused) {
  const _variant_t bad[] = {NotAnEntity(), _variant_t(LONG(4)), _variant_t(static_cast<IDispatch*>(nullptr))};
  for (const _variant_t& item : bad) {
    SCOPED_TRACE(kxtest::Utf8(kxtest::Bstr(kxtest::VariantText(item))));
    CComPtr<fakes::List> list = ListOf({Entity(3), item});
    value_ = Object(static_cast<IList*>(list.p));
    // caller_ is shared by the passes of the loop; without this the second pass would find two
    // names.
    caller_.built.clear();
    EXPECT_EQ(Write(u"BG_REFS"), E_INVALIDARG);
    EXPECT_EQ(caller_.built, std::vector<std::string>{"MakeError"});
    EXPECT_EQ(sf_test::TakeErrorDescription(), u"The value of a reference field must be an entity with an id.");
  }
  // An object that is no list at all.
  value_ = NotAnEntity();
  EXPECT_EQ(Write(u"BG_REFS"), E_INVALIDARG);
}

// A single reference is stored as a VT_I4 number, while the multi-value field above stores text. A
// null object clears either kind of field and leaves an empty string, not VT_EMPTY or a null
// VT_DISPATCH.
TEST_F(SystemFieldsWriteTest, ASingleEntityIsStoredAsItsIdAndANullObjectAsNothing) {
  value_ = Entity(7);
  ASSERT_EQ(Write(u"BG_REF"), S_OK);
  EXPECT_EQ(value_.vt, VT_I4);
  EXPECT_EQ(value_.lVal, 7);

  for (const char16_t* field : {u"BG_REF", u"BG_REFS"}) {
    value_ = _variant_t(static_cast<IDispatch*>(nullptr));
    ASSERT_EQ(Write(field), S_OK);
    EXPECT_EQ(value_.vt, VT_BSTR);
    EXPECT_EQ(kxtest::VariantText(value_), u"");
  }

  value_ = NotAnEntity();
  EXPECT_EQ(Write(u"BG_REF"), E_INVALIDARG);
}

// Only a text that is not a number is looked up: "42" matches no name and still passes. The table
// compares values as text, so the type of a translated code, VT_I4, is checked in the by-reference
// part.
TEST_F(SystemFieldsWriteTest, AByCodeNameIsStoredAsItsCode) {
  struct Case {
    const char* what;
    _variant_t given;
    HRESULT hr;
    std::u16string stored;  // VariantText of the value after a success
  } cases[] = {
      {"a name", _variant_t(u"High"), S_OK, u"5"},
      {"a number stays", _variant_t(u"42"), S_OK, u"42"},
      {"a number value stays", _variant_t(LONG(42)), S_OK, u"42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    value_ = c.given;
    ASSERT_EQ(Write(u"BG_PRIORITY"), c.hr);
    EXPECT_EQ(kxtest::VariantText(value_), c.stored);
  }
  // A name given by reference is taken as its direct value.
  _variant_t name(u"Low");
  // Clear() frees what the loop left behind, because writing vt by hand releases nothing. The
  // variant then only points at name, which must stay alive until Write has replaced the value.
  value_.Clear();
  value_.vt = VT_BYREF | VT_VARIANT;
  value_.pvarVal = &name;
  ASSERT_EQ(Write(u"BG_PRIORITY"), S_OK);
  EXPECT_EQ(value_.vt, VT_I4);
  EXPECT_EQ(value_.lVal, 1);
}

TEST_F(SystemFieldsWriteTest, AnUnknownByCodeNameIsRefusedByTheCallersBuilders) {
  value_ = _variant_t(u"Nope");
  EXPECT_EQ(Write(u"BG_PRIORITY"), kInternal);
  EXPECT_EQ(sf_test::TakeErrorDescription(), u"Translation from code to value failed.");
  EXPECT_EQ(caller_.built, std::vector<std::string>{"MakeKxErrorId"});
  EXPECT_EQ(kxtest::VariantText(value_), u"Nope") << "a refused value is left as it was";

  // The same unknown name is refused differently per column: the plain by-code column gives a
  // fixed message, the request type column an invalid-parameter code with the name inserted.
  caller_.built.clear();
  value_ = _variant_t(u"Nope");
  EXPECT_EQ(Write(u"RQ_TYPE_ID"), kInvalidParam);
  EXPECT_EQ(sf_test::TakeErrorDescription(), u"The specified type <Nope> does not exist.");
  EXPECT_EQ(caller_.built, std::vector<std::string>{"MakeFormatKxErrorId"});

  // Without by-code values in the Fields section every name is unknown.
  convert_doubles::Customize(Server(), {}, {});
  // Customize returns nothing to test here, so its failures are picked up through the fatal
  // failure flag.
  ASSERT_FALSE(HasFatalFailure());
  value_ = _variant_t(u"High");
  EXPECT_EQ(Write(u"BG_PRIORITY"), kInternal);
  EXPECT_EQ(sf_test::TakeErrorDescription(), u"Translation from code to value failed.");
}

// This column is by code through SF_ROOT_ID and has no reference table, yet an entity object is
// still reduced to its id.
TEST_F(SystemFieldsWriteTest, ASubjectNodeObjectIsStoredAsItsId) {
  value_ = Entity(12);
  ASSERT_EQ(Write(u"BG_SUBJECT"), S_OK);
  EXPECT_EQ(value_.vt, VT_I4);
  EXPECT_EQ(value_.lVal, 12);
  value_ = NotAnEntity();
  EXPECT_EQ(Write(u"BG_SUBJECT"), E_INVALIDARG);
}

// Even an object that other columns refuse passes through BG_NAME unchanged, and a column without
// a row is no error. The last two checks show that these writes recorded no factory table and
// built no refusal.
TEST_F(SystemFieldsWriteTest, OtherValuesStayAsTheyAre) {
  value_ = _variant_t(u"text");
  ASSERT_EQ(Write(u"BG_NAME"), S_OK);
  EXPECT_EQ(kxtest::VariantText(value_), u"text");
  value_ = NotAnEntity();
  ASSERT_EQ(Write(u"BG_NAME"), S_OK);
  EXPECT_EQ(value_.vt, VT_DISPATCH);
  value_ = _variant_t(u"text");
  ASSERT_EQ(Write(u"BG_UNKNOWN"), S_OK);
  EXPECT_EQ(kxtest::VariantText(value_), u"text");
  EXPECT_TRUE(script.factoryTables.empty());
  EXPECT_TRUE(caller_.built.empty());
}

}  // namespace
