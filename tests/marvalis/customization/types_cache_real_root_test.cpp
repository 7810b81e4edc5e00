// The subtypes of a real root whose types section came from its cache file while the server sent
// a new fields section: a project connected again reads the cached sections, and the server's
// answer then brings only the changed fields.
#include <algorithm>
#include <string>
#include <vector>

#include "connection/project_data.h"
#include "customization_fields.h"
#include "customization_fixture.h"
#include "customization_types.h"
#include "framework/list.h"
#include "kx/codepage.h"
#include "runtime/constants/module_values.h"
#include "runtime/containers/plain_list_maker.h"
#include "support/cfrec_items.h"
#include "support/error_codes.h"
#include "support/link_answers.h"
#include "support/seam_guard.h"
#include "support/server/field_record.h"
#include "support/server/fields_section.h"
#include "support/marvalis/types_text.h"

namespace custtest {
namespace {

using typestest::Entity;
using typestest::SubtypeFields;
using typestest::SubtypeRecord;
using typestest::TypesText;

// The TEST fields of a fields section; shared: the columns that are cross-subtype.
std::string TestFieldsSection(const std::string& digest, const std::vector<std::string>& shared) {
  // The sections built here have the same three TEST columns and differ only in their digest and
  // in which columns are shared. A changed result can therefore come only from the shared flag.
  std::vector<kxtest::FieldsRow> rows;
  for (const char* column : {"TS_SCRIPT", "TS_STEPS", "TS_USER_01"}) {
    // The elements are std::string, so the comparison with the column goes by its characters and
    // not by its address.
    const bool isShared = std::find(shared.begin(), shared.end(), column) != shared.end();
    rows.push_back(kxtest::FieldRow("TEST", column, column, "char", true, false,
                                    {{"SF_IS_CROSS_SUBTYPE", isShared ? "Y" : "N"}}));
  }
  return kxtest::FieldsSectionText(digest, rows);
}

// Uses the real root and real sections, with the server's answers queued by hand. Each Connect()
// supplies one answer, and SubtypeColumns() then reads the result through the object model.
class TypesCacheRealRootTest : public CustomizationTest {
 protected:
  void SetUp() override {
    CustomizationTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    // The test depends on the file cache: without it, the second connection would have no types
    // section to read.
    Global::GetModuleValues().fileCache = 1;
    seams_.Install(&Global::SetCustomizationMaker, &Global::MakeCustomization);
    seams_.Install(&Global::SetPlainListMaker, &Global::MakeFrameworkPlainList);
  }
  void TearDown() override {
    Global::GetModuleValues().fileCache = 1;
    CustomizationTest::TearDown();
  }

  // The project's root loaded with the server's answer of these sections.
  void Connect(const kx::test::RecordItems& sections) {
    // The answer must be queued before GetCustomization below, which is the step that makes the
    // root ask the server for its sections.
    Server().Enqueue("GetProjectCustomizationData", kxtest::TextAnswer(KxToUtf8(kx::test::WriteWithCFRec(sections))));
    ProjectDataRef data;
    // A failed ASSERT leaves only this helper, which is why the test checks HasFatalFailure()
    // after each call.
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data), S_OK);
    CComPtr<IProjectCustomization> root;
    ASSERT_EQ(data->GetCustomization(ServerLink(), &root), S_OK);
  }
  // The columns of the subtype's typed fields, or the failure of a step.
  std::vector<std::u16string> SubtypeColumns(const char16_t* subtypeId) {
    // Each failing step returns one marker in angle brackets instead of columns, so a failed
    // comparison in the test names the step that went wrong.
    ProjectDataRef data;
    CComPtr<IList> subtypes;
    if (FAILED(CProjectData::FindForLink(ServerLink(), data)) ||
        FAILED(data->GetEntityCustomizationSubtypes(CBstr(u"TEST"), ServerLink(), &subtypes)) || !subtypes)
      return {u"<none>"};
    LONG count = 0;
    EXPECT_EQ(subtypes->get_Count(&count), S_OK);
    for (LONG i = 1; i <= count; ++i) {
      _variant_t item;
      EXPECT_EQ(subtypes->get_Item(i, &item), S_OK);
      CComPtr<ICustomizationSubtype> subtype;
      // The type is checked first because pdispVal has a meaning only in a variant that holds an
      // object.
      if (item.vt != VT_DISPATCH ||
          FAILED(item.pdispVal->QueryInterface(KxIidOf<ICustomizationSubtype>(), reinterpret_cast<void**>(&subtype))))
        return {u"<not a subtype>"};
      kxtest::OutBstr id;
      EXPECT_EQ(subtype->get_ID(&id), S_OK);
      if (id.Text() != subtypeId) continue;
      CComPtr<IList> fields;
      if (FAILED(subtype->get_Fields(&fields))) return {u"<no fields>"};
      std::vector<std::u16string> columns;
      // The outer loop's count is reused for the fields. This does no harm, since the function
      // returns from this iteration before the outer loop would test the count again.
      EXPECT_EQ(fields->get_Count(&count), S_OK);
      for (LONG f = 1; f <= count; ++f) {
        _variant_t typed;
        EXPECT_EQ(fields->get_Item(f, &typed), S_OK);
        CComPtr<ICustomizationTypedField> typedField;
        if (typed.vt != VT_DISPATCH || FAILED(typed.pdispVal->QueryInterface(KxIidOf<ICustomizationTypedField>(),
                                                                             reinterpret_cast<void**>(&typedField))))
          return {u"<not a typed field>"};
        CComPtr<IDispatch> field;
        // A typed field belongs to the subtype and has no column name read from it here. It leads
        // to the customization field, which knows the column.
        EXPECT_EQ(typedField->get_Field(&field), S_OK);
        CComPtr<ICustomizationField> customizationField;
        if (!field || FAILED(field.QueryInterface(&customizationField))) return {u"<no customization field>"};
        kxtest::OutBstr column;
        EXPECT_EQ(customizationField->get_ColumnName(&column), S_OK);
        columns.push_back(column.Text());
      }
      return columns;
    }
    return {u"<no subtype>"};
  }

  kxtest::SeamGuards seams_;
};

// Checks that the shared fields of a subtype are worked out from the current fields section and
// are not kept with the cached types. The types stay the same across both connections, while the
// shared column moves from TS_USER_01 to TS_SCRIPT.
TEST_F(TypesCacheRealRootTest, ANewFieldsSectionOverCachedTypesDecidesWhichFieldsEverySubtypeShares) {
  // MANUAL has TS_STEPS as a field of its own and AUTO has none, so whatever AUTO shows can only
  // be a shared column.
  const std::u16string types = TypesText(
      u"t-1", {{u"TEST", Entity(u"MANUAL", {SubtypeRecord(u"MANUAL", u"Manual", SubtypeFields({{u"TS_STEPS", u"MANUAL", u"TEST"}})),
                                           SubtypeRecord(u"AUTO", u"Automated")})}});
  // The first answer brings both sections, with the digests f-1 and t-1, and so fills the cache
  // for the second connection.
  Connect({{u"Fields", KxFromUtf8(TestFieldsSection("f-1", {"TS_USER_01"}))}, {u"Types", types}});
  if (HasFatalFailure()) return;
  EXPECT_EQ(SubtypeColumns(u"AUTO"), std::vector<std::u16string>{u"TS_USER_01"});

  // Connected again: the cached fields and types are read first, then the server sends only the
  // fields, in which TS_USER_01 is no longer shared and TS_SCRIPT is.
  serverLink_.Close();
  serverLink_.Open(Options());
  if (HasFatalFailure()) return;
  // The number of calls so far is also the index of the next one, so calls[before] is the request
  // of the second connection.
  const size_t before = Server().CallsOf("GetProjectCustomizationData").size();
  // The answer holds no types section, so subtypes found after this must come from the cache.
  Connect({{u"Fields", KxFromUtf8(TestFieldsSection("f-2", {"TS_SCRIPT"}))}});
  if (HasFatalFailure()) return;
  const std::vector<kxtest::ServerCall> calls = Server().CallsOf("GetProjectCustomizationData");
  // Exactly one new request is expected. The two checks also guard the indexing that follows.
  ASSERT_EQ(calls.size(), before + 1);
  ASSERT_FALSE(calls[before].arguments.empty());
  bool typesAsked = false;
  // The first argument of the request names the sections with the digest the client already has
  // for each. Sending t-1 for Types proves that the cached section was read before the server was
  // asked.
  for (const auto& [name, digest] : kxtest::ReadFieldRecord(calls[before].arguments[0].value)) {
    if (name != "Types") continue;
    typesAsked = true;
    EXPECT_EQ(digest, "t-1") << "the types came from their cache file";
  }
  // Without this check the test would pass if the request did not mention Types, since the loop
  // would then compare nothing.
  EXPECT_TRUE(typesAsked);
  EXPECT_EQ(SubtypeColumns(u"AUTO"), std::vector<std::u16string>{u"TS_SCRIPT"});
  // MANUAL keeps its own TS_STEPS and gains the newly shared TS_SCRIPT. TS_USER_01 is gone because
  // it was there only as a shared column.
  EXPECT_EQ(SubtypeColumns(u"MANUAL"), (std::vector<std::u16string>{u"TS_SCRIPT", u"TS_STEPS"}));
}

}  // namespace
}  // namespace custtest
