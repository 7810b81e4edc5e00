/*
 * Sets up a logged-in project whose requirement factory is the real one, fed from definitions and
 * section texts that a fake server supplies. Set-up goes in dependent steps: the base fixture
 * connects, the built classes are installed, the customization is loaded, and then the link is
 * asked for the factory. The counted reference in hold_ keeps that factory alive, while req_ is a
 * plain pointer to the same object. Tear-down lets go of the objects and caches before it removes
 * the classes and the connection under them. The entity fixture builds on this with one REQ entity
 * and its item.
 */
#include "req_fixture.h"

#include "../customization/rbt_fixture.h"
#include "connection/factory_class_install.h"
#include "connection/factory_getters.h"
#include "framework/entity_data_creators.h"
#include "kx/codepage.h"
#include "kx/com/comvariant.h"
#include "module/built_lists.h"
#include "support/marvalis/groups_actions_text.h"
#include "support/marvalis/real_customization.h"
#include "support/marvalis/types_text.h"
#include "support/server/fields_section.h"

namespace reqtest {

namespace {

// The risk-based testing fields of a requirement: the three records and the level fields.
const char16_t* const kRBTFields[] = {
    u"RQ_RBT_ANALYSIS_SETUP_DATA",    u"RQ_RBT_ANALYSIS_RESULT_DATA",  u"RQ_RBT_ASSESSMENT_DATA",
    u"RQ_RBT_BSNS_IMPACT",            u"RQ_RBT_FAIL_PROB",             u"RQ_RBT_FUNC_CMPLX",
    u"RQ_RBT_RISK",                   u"RQ_RBT_USE_CUSTOM_BSNS_IMPACT", u"RQ_RBT_USE_CUSTOM_FAIL_PROB",
    u"RQ_RBT_USE_CUSTOM_FUNC_CMPLX",  u"RQ_RBT_USE_CUSTOM_RISK",       u"RQ_RBT_CUSTOM_BSNS_IMPACT",
    u"RQ_RBT_CUSTOM_FAIL_PROB",       u"RQ_RBT_CUSTOM_FUNC_CMPLX",     u"RQ_RBT_CUSTOM_RISK",
    u"RQ_RBT_EFFECTIVE_BSNS_IMPACT",  u"RQ_RBT_EFFECTIVE_FAIL_PROB",   u"RQ_RBT_EFFECTIVE_FUNC_CMPLX",
    u"RQ_RBT_EFFECTIVE_RISK"};

// The flags become the texts Y and N, and no row is virtual. For example, system true with active
// false gives SF_IS_SYSTEM Y and SF_IS_ACTIVE N, the pair that RQ_REQ_HIDDEN needs.
fieldtest::Definition Row(const char16_t* column, const char16_t* type, bool system, bool active) {
  return {{u"SF_TABLE_NAME", u"REQ"}, {u"SF_COLUMN_NAME", column},         {u"SF_COLUMN_TYPE", type},
          {u"SF_IS_SYSTEM", system ? u"Y" : u"N"}, {u"SF_IS_ACTIVE", active ? u"Y" : u"N"}, {u"SF_IS_VIRTUAL", u"N"}};
}

}  // namespace

std::vector<std::u16string> ReqTest::RBTFields() { return {std::begin(kRBTFields), std::end(kRBTFields)}; }

fieldtest::Definitions ReqTest::Fields() const {
  // The base fixture's definitions stay in front, and the REQ rows are added to them.
  fieldtest::Definitions fields = FactoryTest::Fields();
  fields.push_back(Row(u"RQ_REQ_ID", u"number", true, true));
  fields.push_back(Row(u"RQ_REQ_NAME", u"char", false, true));
  fields.push_back(Row(u"RQ_REQ_STATUS", u"char", true, true));
  fields.push_back(Row(u"RQ_USER_01", u"char", false, true));
  // The relevance tests depend on this field being both system and inactive: it counts as relevant
  // to a type that does not list it.
  fields.push_back(Row(u"RQ_REQ_HIDDEN", u"char", true, false));
  for (const char16_t* column : kRBTFields) fields.push_back(Row(column, u"memo", false, true));
  return fields;
}

std::u16string ReqTest::TypesSectionText() {
  using typestest::RequirementFields;
  using typestest::TypeRecord;
  // Folder lists no fields. In a field entry the third value repeats the id of the type that holds
  // it, and the last says whether the type requires the field, so RQ_REQ_NAME is required in type
  // 3 and RQ_REQ_STATUS is not.
  return typestest::TypesText(
      u"t-1", {{u"REQ", TypeRecord(u"1", u"Folder") +
                            TypeRecord(u"3", u"Functional", u"Y",
                                       RequirementFields({{u"RQ_REQ_NAME", u"31", u"3", u"REQ", u"Y"},
                                                          {u"RQ_REQ_STATUS", u"32", u"3", u"REQ", u"N"}}),
                                       u"", u"2") +
                            TypeRecord(u"4", u"Business Model", u"N",
                                       RequirementFields({{u"RQ_USER_01", u"41", u"4", u"REQ", u"N"}}))}});
}

void ReqTest::SetUp() {
  FactoryTest::SetUp();
  // A fatal failure in the base set-up only returns from that function, so it has to be looked for
  // here before the steps that need the connection.
  if (HasFatalFailure()) return;
  // What the registries held before comes back after the test.
  seams_.Install(&Global::RegisterFactoryCreator, KxFactoryClass::kReq, nullptr);
  // This must come before the GetFactory call below, which has to find the requirements folder's
  // class for the cast to CReqFactory to succeed.
  Global::InstallBuiltLists();
  std::vector<kxtest::FieldsRow> rows;
  for (const char* column : {"RQ_REQ_ID", "RQ_REQ_NAME", "RQ_REQ_STATUS", "RQ_USER_01"})
    rows.push_back(kxtest::FieldRow("REQ", column, column, "char", true, false));
  const std::u16string groups =
      kxtest::GroupsSectionText(u"g-1", {{u"1", u"TDAdmin", u"", u"Y", u"N"}, {u"7", u"QA", u"", u"N", u"N"}});
  const kxtest::CustomizationSectionTexts sections = {
      {u"Groups", groups},
      {u"Fields", KxFromUtf8(kxtest::FieldsSectionText("f-1", rows))},
      {u"Types", TypesSectionText()},
      {u"RBT", kxtest::Text(rbttest::SectionText())}};
  // The fields section asks the by-code values of its reference fields; there are none.
  Server().SetCallHandler("GetByCodeValue", [](const kxtest::ServerCall&) { return kxtest::TextAnswer(""); });
  // The handler above has to be in place by now, because loading the fields section calls it.
  kxtest::LoadRealCustomization(Server(), ServerLink(), sections, seams_, customization_);
  if (HasFatalFailure()) {
    ADD_FAILURE() << "the customization: " << KxToUtf8(kxtest::TakeErrorDescription());
    return;
  }
  CComPtr<IDispatch> made;
  ASSERT_EQ(LinkFactories::GetFactory(KxFactoryClass::kReq, ServerLink(), &made), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  // The local made is released when SetUp returns, so hold_ takes the reference that keeps req_
  // valid until TearDown.
  ASSERT_EQ(made->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&hold_)), S_OK);
  req_ = dynamic_cast<CReqFactory*>(made.p);
  ASSERT_NE(req_, nullptr) << "the link makes the requirements folder's factory";
}

void ReqTest::TearDown() {
  // The framework runs TearDown even after a failed SetUp, so each step must cope with members
  // never filled; hence the null checks on the project and its cache. The borrowed pointer is
  // cleared before the reference behind it is released.
  req_ = nullptr;
  hold_ = nullptr;
  customization_ = nullptr;
  ServerLink().ReleaseFactoryCache();
  if (!project_.IsNull()) {
    if (CDispCache* cache = project_->FindObjectCache(u"REQ")) cache->Empty();
  }
  Global::RemoveBuiltLists();
  FactoryTest::TearDown();
}

CComPtr<ISupportEntityTypes> ReqTest::EntityTypes() {
  CComPtr<ISupportEntityTypes> types;
  // A function that returns a value cannot use a fatal assertion, so a failure gives back null and
  // the caller has to test for it.
  EXPECT_EQ(hold_->QueryInterface(KxIidOf<ISupportEntityTypes>(), reinterpret_cast<void**>(&types)), S_OK);
  return types;
}

FieldItems ReqTest::Request(const char* function, size_t n) {
  std::vector<kxtest::ServerCall> calls = Server().CallsOf(function);
  // Calls count from zero: with one call made, n = 1 finds none and gives an empty record, which
  // then fails the caller's comparison.
  if (calls.size() <= n) return {};
  // The record is the first argument that starts with a brace; plain arguments before it are
  // passed over.
  for (const auto& argument : calls[n].arguments)
    if (!argument.value.empty() && argument.value[0] == '{') return kxtest::ReadFieldRecord(argument.value);
  return {};
}

void ReqEntityTest::SetUp() {
  ReqTest::SetUp();
  if (HasFatalFailure()) return;
  // Both pointers are borrowed, so nothing is released for them here.
  entity_ = &Entity(u"REQ", 0, true, RBTFields());
  item_ = Item(*entity_);
  ASSERT_NE(item_, nullptr);
}

void ReqEntityTest::Put(const char16_t* field, const std::u16string& text) {
  // A failure leaves this method only; the calling test runs on unless it checks for a fatal
  // failure.
  ASSERT_EQ(entity_->_put_Field(field, CComVariant(text.c_str()), item_, ServerLink(), false), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
}

std::u16string ReqEntityTest::FieldText(const char16_t* field) {
  CComVariant value;
  EXPECT_EQ(entity_->get_Field(field, &value, item_, ServerLink()), S_OK);
  // Empty and null are sorted out first, as null has no text to convert to. Other values are
  // converted, so a number 3 reads as "3".
  if (value.vt == VT_EMPTY || value.vt == VT_NULL) return u"";
  EXPECT_EQ(value.ChangeType(VT_BSTR), S_OK);
  return kxtest::Text(value.bstrVal);
}

}  // namespace reqtest
