// Reads of by-code and entity-type fields on several threads while the test thread reloads the
// project's real customization (loaded from the loopback server's answer): each read shows the
// value of the old or of the new customization, never a failure.
#include <atomic>
#include <string>

#include "connection/project_data.h"
#include "customization/customization.h"
#include "customization/section_text.h"
#include "customization_root.h"
#include "kx/codepage.h"
#include "metadata/object_type_manager.h"
#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "support/cfrec_items.h"
#include "support/com_text.h"
#include "support/link_answers.h"
#include "support/marvalis/field_objects_fixture.h"
#include "support/reload_race.h"
#include "support/server/fields_section.h"

namespace fieldtest {
namespace {

std::string CustomizationAnswer() {
  const std::u16string tables =
      kx::test::WriteWithCFRec({{u"TB_TABLE_NAME", u"TB_TABLE_NAME"}, {u"TB_USER_LABEL", u"TB_USER_LABEL"}}) +
      kx::test::WriteWithCFRec({{u"TB_TABLE_NAME", u"BUG"}, {u"TB_USER_LABEL", u"Defect"}});
  return KxToUtf8(kx::test::WriteWithCFRec(
      {{u"Fields", KxFromUtf8(kxtest::FieldsSectionText("f-1", {}))},
       {u"Tables", std::u16string(Global::MakeSectionText(u"tb-1", tables.c_str()).GetString())}}));
}

class FieldReadsReloadTest : public FieldObjectsTest {
 protected:
  Definitions Fields() const override {
    return {
        {{u"SF_TABLE_NAME", u"BUG"}, {u"SF_COLUMN_NAME", u"BG_SEVERITY_CODE"}, {u"SF_COLUMN_TYPE", u"number"},
         {u"SF_REFERENCE_TABLE", u"PRIORITIES"}, {u"SF_REFERENCE_NAME_COLUMN", u"PR_NAME"}},
        {{u"SF_TABLE_NAME", u"LINK"}, {u"SF_COLUMN_NAME", u"LN_ENTITY_TYPE"}, {u"SF_COLUMN_TYPE", u"char"}},
    };
  }
  void SetUp() override {
    FieldObjectsTest::SetUp();
    if (HasFatalFailure()) return;
    Global::CreateObjectTypeManager();
    seams_.Install(&Global::SetCustomizationMaker, &Global::MakeCustomization);
    // Each load asks the by-code values again; the odd loads call code 5 "Urgent".
    Server().SetCallHandler("GetByCodeValue", [this](const kxtest::ServerCall&) {
      const char* five = urgent_.load() ? "Urgent" : "High";
      return kxtest::TextAnswer(kxtest::ByCodeAnswerRecord("PRIORITIES", "PR_NAME", {{1, "Low"}, {5, five}}));
    });
    Server().SetCallHandler("GetProjectCustomizationData",
                            [](const kxtest::ServerCall&) { return kxtest::TextAnswer(CustomizationAnswer()); });
    ASSERT_EQ(CProjectData::FindForLink(ServerLink(), data_), S_OK);
    CComPtr<IProjectCustomization> root;
    ASSERT_EQ(data_->GetCustomization(ServerLink(), &root), S_OK);
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(root->GetDispatch(&dispatch), S_OK);
    ASSERT_EQ(dispatch.QueryInterface(&customization_), S_OK);
    ASSERT_EQ(Global::GetProjectSystemFields(ServerLink(), fields_), S_OK);
  }
  void TearDown() override {
    fields_ = nullptr;
    customization_.Release();
    data_ = ProjectDataRef();
    FieldObjectsTest::TearDown();
  }
  // The text a read shows; the HRESULT's hex digits for a failure or a value that is no text.
  std::u16string Read(const char16_t* field, const char16_t* text) {
    _variant_t value;
    const HRESULT hr = fields_->FieldTextToVariant(CBstr(field), CBstr(text), &value, ServerLink());
    if (hr != S_OK || value.vt != VT_BSTR) return u"failed " + KxFromUtf8(std::to_string(static_cast<unsigned>(hr)));
    return kxtest::Text(value.bstrVal);
  }

  std::atomic<bool> urgent_{false};
  ProjectDataRef data_;
  CComPtr<ICustomization> customization_;
  CComPtr<CSystemFields> fields_;
};

TEST_F(FieldReadsReloadTest, ReadsDuringAReloadShowTheOldOrTheNewValues) {
  ASSERT_EQ(Read(u"BG_SEVERITY_CODE", u"5"), u"High");
  ASSERT_EQ(Read(u"LN_ENTITY_TYPE", u"BUG"), u"Defect");
  std::atomic<int> wrong{0};
  kxtest::RaceReadersAgainstReloads(
      [&](int reader) {
        const std::u16string five = Read(u"BG_SEVERITY_CODE", u"5");
        if (five != u"High" && five != u"Urgent") ++wrong;
        if (Read(u"LN_ENTITY_TYPE", u"BUG") != u"Defect") ++wrong;
      },
      [&](int round) {
        urgent_ = round % 2 == 0;
        EXPECT_EQ(customization_->Load(), S_OK);
      },
      20, 3, 10);
  EXPECT_EQ(wrong.load(), 0);
  // The last reload (round 19) called it "High" again.
  EXPECT_EQ(Read(u"BG_SEVERITY_CODE", u"5"), u"High");
}

}  // namespace
}  // namespace fieldtest
