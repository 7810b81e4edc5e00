// Reads of stored field texts: the typed value by the field's definition, by-code values, tree
// nodes, release, cycle and baseline objects, and the objects of reference fields.
#include "connection/factory_by_type_name.h"
#include "kx/oledate.h"
#include "metadata/baseline_factory_seam.h"
#include "metadata/release_factories_seam.h"
#include "connection/tree_manager_seam.h"
#include "metadata_system_fields.h"
#include "support/seam_guard.h"
#include "system_fields_convert_doubles.h"
#include "system_fields_fixture.h"

using convert_doubles::script;
using sf_doubles::Row;
using sf_doubles::section;

namespace {

typedef std::map<std::u16string, std::u16string> Columns;

constexpr HRESULT kNoNode = KX_HR(0x800403FF);       // 1023
constexpr HRESULT kInvalidNodeId = KX_HR(0x800403FE);  // 1022

// Builds the expected date as a variant date, whole days plus the time as a fraction of a day.
// 14:07:09 is 50829 seconds, so the fraction is 50829 / 86400, about 0.588. Parts left out are
// zero, which means midnight.
double DateOf(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0) {
  SYSTEMTIME time = {};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = hour;
  time.wMinute = minute;
  time.wSecond = second;
  double date = 0;
  EXPECT_TRUE(SystemTimeToVariantTime(&time, &date));
  return date;
}

// Reads stored texts through FieldTextToVariant with doubles behind it. A test first sets the
// definitions with Over, then calls Read and looks at value_. The shared script tells the doubles
// what to answer or how to fail, and records what they were asked.
class SystemFieldsReadTest : public sf_test::SystemFieldsTest {
 protected:
  void SetUp() override {
    sf_test::SystemFieldsTest::SetUp();
    if (HasFatalFailure()) return;
    // The doubles need the server and link made by the base SetUp, so they are installed after it.
    // TearDown goes the other way round: the fields object, the doubles, then the base.
    convert_doubles::Install(Server(), ServerLink());
  }
  void TearDown() override {
    fields_ = nullptr;
    convert_doubles::Uninstall();
    sf_test::SystemFieldsTest::TearDown();
  }

  // The object over the rows.
  void Over(std::vector<Row> rows) {
    // The rows have to be in the section before Build, as the new object takes its definitions
    // from there.
    section.rows = std::move(rows);
    fields_ = Build();
    ASSERT_TRUE(fields_);
  }
  // The read of the text; the value comes back in value_.
  HRESULT Read(const char16_t* field, const char16_t* text) {
    // Clearing first releases the object of an earlier read. It also makes VT_EMPTY after a failed
    // read mean that this read left no value.
    value_.Clear();
    return fields_->FieldTextToVariant(CBstr(field), CBstr(text), &value_, ServerLink());
  }

  _variant_t value_;
};

// A text that does not fit its column type is no error: it comes back unchanged as a string with
// S_OK, as "12a" does for a number. The size of a number picks its type, so 5000000000, above the
// 32-bit limit of 2147483647, becomes VT_I8. A char column follows its user type where it has one,
// so "7" reads as VT_I4.
TEST_F(SystemFieldsReadTest, TheColumnTypeDecidesTheTypedValue) {
  struct Case {
    const char* what;
    Columns columns;
    std::u16string text;
    VARTYPE type;
    std::u16string expected;  // VariantText of the value
  } cases[] = {
      {"number", {{u"SF_COLUMN_TYPE", u"number"}}, u"12", VT_I4, u"12"},
      {"number beyond 32 bits", {{u"SF_COLUMN_TYPE", u"number"}}, u"5000000000", VT_I8, u"5000000000"},
      {"number that is no number", {{u"SF_COLUMN_TYPE", u"number"}}, u"12a", VT_BSTR, u"12a"},
      {"empty number", {{u"SF_COLUMN_TYPE", u"number"}}, u"", VT_BSTR, u""},
      {"float", {{u"SF_COLUMN_TYPE", u"float"}}, u"2.5", VT_R8, u"2.5"},
      {"char read as its user type", {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_USER_COLUMN_TYPE", u"number"}}, u"7", VT_I4,
       u"7"},
      {"char", {{u"SF_COLUMN_TYPE", u"char"}}, u"12", VT_BSTR, u"12"},
      {"memo", {{u"SF_COLUMN_TYPE", u"memo"}}, u"a\r\nb", VT_BSTR, u"a\r\nb"},
      {"time in the locale's format", {{u"SF_COLUMN_TYPE", u"time"}}, u"14:07:09", VT_BSTR, u"2:07:09 PM"},
      {"time too short to read", {{u"SF_COLUMN_TYPE", u"time"}}, u"14:07", VT_BSTR, u"14:07"},
      {"datetime that is no server date", {{u"SF_COLUMN_TYPE", u"datetime"}}, u"soon", VT_BSTR, u"soon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own definition for the same field name, so the object is built anew every
    // time.
    Over({Row(u"BG_F", u"BUG", c.columns)});
    ASSERT_EQ(Read(u"BG_F", c.text.c_str()), S_OK);
    EXPECT_EQ(value_.vt, c.type);
    EXPECT_EQ(kxtest::VariantText(value_), c.expected);
  }
}

TEST_F(SystemFieldsReadTest, DatesReadAsTheDayAndTimeTheyName) {
  Over({Row(u"BG_D", u"BUG", {{u"SF_COLUMN_TYPE", u"date"}}), Row(u"BG_DT", u"BUG", {{u"SF_COLUMN_TYPE", u"datetime"}})});
  ASSERT_EQ(Read(u"BG_D", u"2024-3-5"), S_OK);
  ASSERT_EQ(value_.vt, VT_DATE);
  // A date without a time is a whole number of days, which a double holds exactly, so equality is
  // a fair test here.
  EXPECT_EQ(value_.date, DateOf(2024, 3, 5));
  ASSERT_EQ(Read(u"BG_DT", u"2024-3-5 14:7:9"), S_OK);
  ASSERT_EQ(value_.vt, VT_DATE);
  // The time is a fraction that may differ in its last bits by the way it was computed. The
  // tolerance is half a second, expressed in days, so a result one second off still fails.
  EXPECT_NEAR(value_.date, DateOf(2024, 3, 5, 14, 7, 9), 1.0 / 86400 / 2);
}

// The same text "12" would be VT_I4 under a number definition. Without a definition it stays a
// string, and the read still succeeds.
TEST_F(SystemFieldsReadTest, AFieldWithoutADefinitionReadsAsItsText) {
  Over({Row(u"BG_F", u"BUG", {{u"SF_COLUMN_TYPE", u"number"}})});
  ASSERT_EQ(Read(u"BG_UNKNOWN", u"12"), S_OK);
  EXPECT_EQ(value_.vt, VT_BSTR);
  EXPECT_EQ(kxtest::VariantText(value_), u"12");
}

TEST_F(SystemFieldsReadTest, AnEntityTypeReadsAsItsTablesLabel) {
  Over({Row(u"LN_ENTITY_TYPE", u"LINK", {{u"SF_COLUMN_TYPE", u"char"}})});
  convert_doubles::Customize(Server(), {{u"BUG", u"Defect"}, {u"REQ", u""}}, {});
  // An ASSERT that fails inside Customize ends only that helper, so the test checks for it before
  // reading on.
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Read(u"LN_ENTITY_TYPE", u"BUG"), S_OK);
  EXPECT_EQ(kxtest::VariantText(value_), u"Defect");
  ASSERT_EQ(Read(u"LN_ENTITY_TYPE", u"REQ"), S_OK);
  EXPECT_EQ(kxtest::VariantText(value_), u"REQ") << "a table without a label keeps its name";
  // NONE is in neither of the two table rows, so an unknown table reads as its own name, like a
  // table whose label is empty.
  ASSERT_EQ(Read(u"LN_ENTITY_TYPE", u"NONE"), S_OK);
  EXPECT_EQ(kxtest::VariantText(value_), u"NONE");
}

TEST_F(SystemFieldsReadTest, AByCodeCodeReadsAsTheValueItStandsFor) {
  Over({Row(u"BG_PRIORITY", u"BUG",
            {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_REFERENCE_TABLE", u"PRIORITIES"},
             {u"SF_REFERENCE_ID_COLUMN", u"PR_ID"}, {u"SF_REFERENCE_NAME_COLUMN", u"PR_NAME"}})});
  // The values are filed under the pair of referenced table and name column, which has to match
  // the definition above. Code 5 then reads as "High", as a string although the column is a
  // number.
  convert_doubles::Customize(Server(), {}, {{{"PRIORITIES", "PR_NAME"}, {{5, "High"}, {1, "Low"}}}});
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Read(u"BG_PRIORITY", u"5"), S_OK);
  EXPECT_EQ(value_.vt, VT_BSTR);
  EXPECT_EQ(kxtest::VariantText(value_), u"High");

  // A code the values do not know fails when the number is turned into its object.
  EXPECT_EQ(Read(u"BG_PRIORITY", u"7"), E_FAIL);
  EXPECT_EQ(value_.vt, VT_EMPTY);

  // Without by-code values in the Fields section no code is known.
  convert_doubles::Customize(Server(), {}, {});
  ASSERT_FALSE(HasFatalFailure());
  // fields_ was not built again after the second Customize, yet code 5 is now unknown. The read
  // therefore asks the customization of the moment and does not keep the earlier values.
  EXPECT_EQ(Read(u"BG_PRIORITY", u"5"), E_FAIL);
  EXPECT_EQ(value_.vt, VT_EMPTY);
}

// Gives a BUG and a TEST field the same by-code tree definition, so the two tables can be compared
// over one scripted node, id 12 named A.
class SystemFieldsTreeReadTest : public SystemFieldsReadTest {
 protected:
  void SetUp() override {
    SystemFieldsReadTest::SetUp();
    if (HasFatalFailure()) return;
    const Columns byCode = {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_IS_BY_CODE", u"Y"}, {u"SF_ROOT_ID", u"2"}};
    Over({Row(u"BG_SUBJECT", u"BUG", byCode), Row(u"TS_SUBJECT", u"TEST", byCode)});
    script.nodes = {{12, u"A"}};
  }
};

TEST_F(SystemFieldsTreeReadTest, ANodeIdReadsAsTheNode) {
  ASSERT_EQ(Read(u"BG_SUBJECT", u"12"), S_OK);
  EXPECT_EQ(convert_doubles::Describe(value_), u"node A");
  // The text was turned into the number 12 and the tree was asked exactly once.
  EXPECT_EQ(script.nodeIdsAsked, std::vector<LONG>{12});

  // A subject kept as a record names the node id as its first item.
  CFRec record;
  record.AddItem(u"12", u"A");
  // The record is written out before its buffer is read, so that the buffer holds the item just
  // added.
  record.WriteRecord();
  ASSERT_EQ(Read(u"TS_SUBJECT", record.Buffer()), S_OK);
  EXPECT_EQ(convert_doubles::Describe(value_), u"node A");
}

// A stored id may outlive its node, so both codes for a missing node become S_FALSE with an empty
// value. Access denied is not the same as a missing node and reaches the caller as it is.
TEST_F(SystemFieldsTreeReadTest, ANodeThatIsGoneReadsEmptyWhileOtherFailuresAreReturned) {
  for (HRESULT missing : {kNoNode, kInvalidNodeId}) {
    script.nodeFailure = missing;
    EXPECT_EQ(Read(u"BG_SUBJECT", u"12"), S_FALSE);
    EXPECT_EQ(value_.vt, VT_EMPTY);
  }
  script.nodeFailure = E_ACCESSDENIED;
  EXPECT_EQ(Read(u"BG_SUBJECT", u"12"), E_ACCESSDENIED);
  EXPECT_EQ(value_.vt, VT_EMPTY);
}

TEST_F(SystemFieldsTreeReadTest, WithoutATreeManagerTheReadFailsClearly) {
  // With no maker for the tree manager the read has nobody to ask. It must answer E_NOTIMPL with a
  // description and not use a null manager.
  kxtest::SeamGuard noTree(&Global::SetTreeManagerMaker, nullptr);
  EXPECT_EQ(Read(u"BG_SUBJECT", u"12"), E_NOTIMPL);
  EXPECT_EQ(sf_test::TakeErrorDescription(), u"The test-plan tree manager is not available.");
  EXPECT_EQ(value_.vt, VT_EMPTY);
}

// The three fields are told apart by their edit style. BG_TARGET_REL is a number column and the
// others are char, yet all of them are read as objects and not by their column type.
class SystemFieldsReleaseReadTest : public SystemFieldsReadTest {
 protected:
  void SetUp() override {
    SystemFieldsReadTest::SetUp();
    if (HasFatalFailure()) return;
    Over({Row(u"BG_TARGET_REL", u"BUG",
              {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_USER_COLUMN_TYPE", u"char"},
               {u"SF_EDIT_STYLE", u"ReleaseSingleTreeCombo"}}),
          Row(u"BG_TARGET_RCYC", u"BUG", {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_EDIT_STYLE", u"ReleaseCycleMultiTreeCombo"}}),
          Row(u"BG_BASELINE", u"BUG", {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_EDIT_STYLE", u"BaselineSingleTreeCombo"}})});
  }
};

TEST_F(SystemFieldsReleaseReadTest, TheFactoriesConvertTheStoredText) {
  ASSERT_EQ(Read(u"BG_TARGET_REL", u"1001"), S_OK);
  EXPECT_EQ(convert_doubles::Describe(value_), u"releases 15 1001");
  // The factory receives the stored text whole: "3;4" is not split before the conversion.
  ASSERT_EQ(Read(u"BG_TARGET_RCYC", u"3;4"), S_OK);
  EXPECT_EQ(convert_doubles::Describe(value_), u"cycles 18 3;4");
  ASSERT_EQ(Read(u"BG_BASELINE", u"9"), S_OK);
  EXPECT_EQ(convert_doubles::Describe(value_), u"baseline 9");
  // The baseline read leaves no entry here, so it does not go through the conversion that releases
  // and cycles share.
  EXPECT_EQ(script.conversions, (std::vector<std::u16string>{u"releases 15 1001", u"cycles 18 3;4"}));
}

// Unlike a tree node, a release, cycle or baseline that cannot be converted is not reported. Even
// E_OUTOFMEMORY from a factory ends as S_OK with an empty value, so a caller can tell only by the
// VT_EMPTY.
TEST_F(SystemFieldsReleaseReadTest, AFailingOrMissingFactoryReadsEmptyWithSuccess) {
  script.conversionFailure = E_OUTOFMEMORY;
  script.baselineFailure = kNoNode;
  for (const char16_t* field : {u"BG_TARGET_REL", u"BG_TARGET_RCYC", u"BG_BASELINE"}) {
    SCOPED_TRACE(kxtest::Utf8(kxtest::Bstr(field)));
    EXPECT_EQ(Read(field, u"3"), S_OK);
    EXPECT_EQ(value_.vt, VT_EMPTY);
  }
  // The fresh script takes back both failures and empties the record of conversions. The empty
  // values of the second loop then come from the missing getters alone, and conversions shows that
  // no factory was reached.
  script = convert_doubles::Script();
  kxtest::SeamGuard noReleases(&Global::SetReleaseFactoryGetter, nullptr);
  kxtest::SeamGuard noCycles(&Global::SetCycleFactoryGetter, nullptr);
  kxtest::SeamGuard noBaselines(&Global::SetBaselineFactoryGetter, nullptr);
  for (const char16_t* field : {u"BG_TARGET_REL", u"BG_TARGET_RCYC", u"BG_BASELINE"}) {
    SCOPED_TRACE(kxtest::Utf8(kxtest::Bstr(field)));
    EXPECT_EQ(Read(field, u"3"), S_OK);
    EXPECT_EQ(value_.vt, VT_EMPTY);
  }
  EXPECT_TRUE(script.conversions.empty());
}

// ---- Reference objects ----

class SystemFieldsObjectReadTest : public SystemFieldsReadTest {
 protected:
  // Covers a single reference, a reference of multiple values, and RN_TEST_ID, which names a
  // referenced table but is read as a plain number.
  void SetUp() override {
    SystemFieldsReadTest::SetUp();
    if (HasFatalFailure()) return;
    Over({Row(u"BG_REF", u"BUG", {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_REFERENCE_TABLE", u"BUG"}}),
          Row(u"BG_REFS", u"BUG",
              {{u"SF_COLUMN_TYPE", u"char"}, {u"SF_IS_MULTIVALUE", u"Y"}, {u"SF_REFERENCE_TABLE", u"BUG"}}),
          Row(u"RN_TEST_ID", u"RUN", {{u"SF_COLUMN_TYPE", u"number"}, {u"SF_REFERENCE_TABLE", u"TEST"}})});
  }
  // The id of an entity object.
  static std::u16string IdOf(const VARIANT& item) {
    CComPtr<IBaseField> entity;
    // The type is tested before pdispVal, since the union holds a pointer only for VT_DISPATCH.
    // The text returned for anything else cannot equal an id, so the comparison in the test fails
    // readably and nothing crashes.
    if (item.vt != VT_DISPATCH || !item.pdispVal ||
        FAILED(item.pdispVal->QueryInterface(KxIidOf<IBaseField>(), reinterpret_cast<void**>(&entity))))
      return u"(no entity)";
    _variant_t id;
    EXPECT_EQ(entity->get_ID(&id), S_OK);
    return kxtest::VariantText(id);
  }
};

TEST_F(SystemFieldsObjectReadTest, ASingleReferenceReadsAsTheEntityOfItsId) {
  ASSERT_EQ(Read(u"BG_REF", u"7"), S_OK);
  EXPECT_EQ(IdOf(value_), u"7");
  EXPECT_EQ(script.factoryTables, std::vector<std::u16string>{u"BUG"});
  // The size is asserted first because the next line reads element 0. The id has to reach the
  // factory as a number, not as the stored text.
  ASSERT_EQ(script.factories[u"BUG"]->itemRequests.size(), 1u);
  EXPECT_EQ(script.factories[u"BUG"]->itemRequests[0].vt, VT_I4);
}

TEST_F(SystemFieldsObjectReadTest, SeveralReferencesReadAsAListOfTheirEntities) {
  // The blank after the separator is dropped and the closing semicolon adds no empty third item,
  // so the text yields the ids 3 and 9.
  ASSERT_EQ(Read(u"BG_REFS", u"3; 9;"), S_OK);
  ASSERT_EQ(value_.vt, VT_DISPATCH);
  CComPtr<IList> list;
  ASSERT_EQ(value_.pdispVal->QueryInterface(KxIidOf<IList>(), reinterpret_cast<void**>(&list)), S_OK);
  LONG count = 0;
  ASSERT_EQ(list->get_Count(&count), S_OK);
  ASSERT_EQ(count, 2);
  std::vector<std::u16string> ids;
  for (LONG i = 1; i <= count; ++i) {
    _variant_t item;
    ASSERT_EQ(list->get_Item(i, &item), S_OK);
    ids.push_back(IdOf(item));
  }
  EXPECT_EQ(ids, (std::vector<std::u16string>{u"3", u"9"}));
  // The factory was asked for a new list once for the whole text, not once for each id.
  EXPECT_EQ(script.factories[u"BUG"]->newListFilters, std::vector<std::u16string>{u"[empty]"});
}

TEST_F(SystemFieldsObjectReadTest, RawIdFieldsKeepTheirValue) {
  ASSERT_EQ(Read(u"RN_TEST_ID", u"7"), S_OK);
  EXPECT_EQ(value_.vt, VT_I4);
  EXPECT_EQ(value_.lVal, 7);
  // No factory was asked for at all, although the definition names TEST as the referenced table.
  EXPECT_TRUE(script.factoryTables.empty());
}

TEST_F(SystemFieldsObjectReadTest, FailuresOfTheFactoriesAreReturned) {
  {
    // The inner block limits the guard, so the factories are available again for the rest of the
    // test.
    kxtest::SeamGuard noFactories(&Global::SetFactoryByTypeNameGetter, nullptr);
    EXPECT_EQ(Read(u"BG_REF", u"7"), E_NOTIMPL);
    EXPECT_EQ(sf_test::TakeErrorDescription(), u"The factories of the entity kinds are not available.");
    EXPECT_EQ(value_.vt, VT_EMPTY);
  }

  // This read of an empty text makes the BUG factory. Without it, factories[u"BUG"] on the next
  // line would insert a null entry and the assignment would go through a null pointer.
  ASSERT_EQ(Read(u"BG_REFS", u""), S_OK) << "the factory is made on first use";
  script.factories[u"BUG"]->newListResult = E_OUTOFMEMORY;
  // Failing to make the list ends the read with the factory's own code, and no half-built list is
  // left in the value.
  EXPECT_EQ(Read(u"BG_REFS", u"3;9"), E_OUTOFMEMORY);
  EXPECT_EQ(value_.vt, VT_EMPTY);
}

}  // namespace
