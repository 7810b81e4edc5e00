// The types section: its load (requirement types, subtypes with attributes and typed fields of
// both column sets, cross-subtype fields, default subtypes), its look-ups and refusals, the fields
// stamp, and a failed load leaving the section as it was.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "KxTestLib.h"
#include "KxTestLib_doubles.h"
#include "kx/codepage.h"
#include "runtime/records/cfrec.h"
#include "support/link_answers.h"
#include "types_fixture.h"

namespace typestest {
namespace {

// Nearly every test loads a types text into the shared section `types_` and then reads it back
// through the COM interfaces a client would use, checking result codes, error descriptions and
// object identity. The fields come from the double `fields_`, whose `stamp` tells the section that
// the fields have changed and whose `lookups` counter shows how often it was asked.
// `Load(StandardText())` is the usual starting point: digest t-1, requirement type 3 and the TEST
// subtypes AUTO and MANUAL. Where a test compares raw pointers, it proves that an object was kept,
// not rebuilt with equal content. A second fixture at the end adds a maker of entity views to
// check who keeps whom alive.
class TypesSectionTest : public TypesTest {};

TEST_F(TypesSectionTest, SubtypesComeInIdOrderAndTheDefaultIsNamedByTheEntity) {
  ASSERT_EQ(Load(StandardText()), S_OK);
  EXPECT_EQ(types_->GetDigest(), CBstr(u"t-1"));
  CComPtr<IList> subtypes;
  // The entity is asked for as "test" here and as "TEST" below, and both must find the same entry,
  // so entity names match in any letter case. Column names do not, as the refused "ts_steps" shows
  // further down.
  ASSERT_EQ(types_->GetEntityCustomizationSubtypes(kxtest::Bstr(u"test"), &subtypes), S_OK);
  EXPECT_EQ(Texts(subtypes.p, &ICustomizationSubtype::get_ID), (std::vector<std::u16string>{u"AUTO", u"MANUAL"}));
  EXPECT_EQ(Texts(subtypes.p, &ICustomizationSubtype::get_Name),
            (std::vector<std::u16string>{u"Automated", u"Manual"}));

  CComPtr<ICustomizationSubtype> defaultSubtype;
  ASSERT_EQ(types_->GetDefaultSubtype(kxtest::Bstr(u"TEST"), &defaultSubtype), S_OK);
  ASSERT_TRUE(defaultSubtype);
  kxtest::OutBstr id;
  ASSERT_EQ(defaultSubtype->get_ID(&id), S_OK);
  // MANUAL is second in the list, so this can only pass if the default comes from the entity's own
  // record and not from the order of the subtypes.
  EXPECT_EQ(id.Text(), u"MANUAL");

  // An entity the server did not list: success, no object, and an empty list of subtypes.
  CComPtr<ICustomizationSubtype> none;
  EXPECT_EQ(types_->GetDefaultSubtype(kxtest::Bstr(u"BUG"), &none), S_OK);
  EXPECT_FALSE(none);
  CComPtr<IList> empty;
  ASSERT_EQ(types_->GetEntityCustomizationSubtypes(kxtest::Bstr(u"BUG"), &empty), S_OK);
  // The count starts at -1 so that a 0 below must have been written by `get_Count`.
  LONG count = -1;
  ASSERT_EQ(empty->get_Count(&count), S_OK);
  EXPECT_EQ(count, 0);
}

TEST_F(TypesSectionTest, LookUpsOfWhatIsNotThereAreRefused) {
  // One load serves the whole table below: TEST names GONE as its default but lists only MANUAL,
  // and REQ has only type 0. The load itself succeeds, so a default that names no subtype is
  // reported when it is asked for, not when it is read.
  ASSERT_EQ(Load(TypesText(u"t-2", {{u"REQ", TypeRecord(u"0", u"Folder")},
                                    {u"TEST", Entity(u"GONE", {SubtypeRecord(u"MANUAL", u"Manual")})}})),
            S_OK);
  const HRESULT kInvalidParam = KX_HR(0x800413ECu);
  struct Case {
    const char* what;
    // The call is stored, not made, while the table is built; the loop can then clear the error
    // information right before each one runs. Each lambda owns its out pointer, so nothing is
    // carried from case to case.
    std::function<HRESULT()> call;
    HRESULT expected;
    std::u16string text;
  };
  const std::vector<Case> cases = {
      {"a default naming no subtype",
       [&] {
         CComPtr<ICustomizationSubtype> s;
         return types_->GetDefaultSubtype(kxtest::Bstr(u"TEST"), &s);
       },
       kInvalidParam, u"The specified subtype does not exist."},
      {"an unknown subtype id",
       [&] {
         CComPtr<ICustomizationSubtype> s;
         return types_->GetEntityCustomizationSubtype(kxtest::Bstr(u"TEST"), kxtest::Bstr(u"AUTO"), &s);
       },
       kInvalidParam, u"The specified subtype does not exist."},
      {"an unknown entity",
       [&] {
         CComPtr<ICustomizationSubtype> s;
         return types_->GetEntityCustomizationSubtype(kxtest::Bstr(u"BUG"), kxtest::Bstr(u"MANUAL"), &s);
       },
       kInvalidParam, u"The specified subtype does not exist."},
      {"an unknown requirement type",
       [&] {
         CComPtr<ICustomizationType> t;
         return types_->GetEntityCustomizationType(0, 7, &t);
       },
       kInvalidParam, u"The specified subtype does not exist."},
      {"an entity other than requirements",
       [&] {
         CComPtr<ICustomizationType> t;
         return types_->GetEntityCustomizationType(2, 0, &t);
       },
       E_FAIL, u""},
      {"the list of another entity's types",
       [&] {
         CComPtr<IList> l;
         return types_->GetEntityCustomizationTypes(1, &l);
       },
       E_FAIL, u""},
  };
  for (const Case& c : cases) {
    // COM keeps one error object per thread. Clearing it first means that a description left by an
    // earlier case cannot pass for this one's.
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(c.call(), c.expected) << c.what;
    // A case without an expected text checks the result code alone.
    if (!c.text.empty()) { EXPECT_EQ(TakeErrorDescription(), c.text) << c.what; }
  }
}

TEST_F(TypesSectionTest, AttributesAnswerByIdAndByNameAndAMissingOneIsSFalse) {
  ASSERT_EQ(Load(StandardText()), S_OK);
  CComPtr<ICustomizationSubtype> manual = Subtype(u"TEST", u"MANUAL");
  ASSERT_TRUE(manual);
  kxtest::OutBstr value;
  ASSERT_EQ(manual->GetAttributeValue(kxtest::Bstr(u"7"), &value), S_OK);
  EXPECT_EQ(value.Text(), u"green");
  kxtest::OutBstr byName;
  ASSERT_EQ(manual->GetAttributeValueByName(kxtest::Bstr(u"Color"), &byName), S_OK);
  EXPECT_EQ(byName.Text(), u"green");
  kxtest::OutBstr missing;
  // S_FALSE is a success code, so a caller that tests only with FAILED() takes a missing attribute
  // for a found one and must compare the result itself.
  EXPECT_EQ(manual->GetAttributeValue(kxtest::Bstr(u"8"), &missing), S_FALSE);
  EXPECT_EQ(missing.Text(), u"");
  kxtest::OutBstr missingByName;
  // "green" is the value of the attribute Color, not its name: the look-up by name must not match
  // on values.
  EXPECT_EQ(manual->GetAttributeValueByName(kxtest::Bstr(u"green"), &missingByName), S_FALSE);
}

TEST_F(TypesSectionTest, TypedFieldsAreReadWithTheColumnSetTheirColumnListNames) {
  ASSERT_EQ(Load(StandardText()), S_OK);
  // Subtype columns (ESTF_...) and, for every subtype, the table's cross-subtype field.
  struct Case {
    const char16_t* subtype;
    std::vector<std::u16string> columns;
  };
  // TS_USER_01 is expected under both subtypes because it is cross-subtype, while TS_STEPS and
  // TS_SCRIPT each belong to one of them.
  for (const Case& c : {Case{u"MANUAL", {u"TS_STEPS", u"TS_USER_01"}}, Case{u"AUTO", {u"TS_SCRIPT", u"TS_USER_01"}}}) {
    CComPtr<ICustomizationSubtype> subtype = Subtype(u"TEST", c.subtype);
    ASSERT_TRUE(subtype);
    CComPtr<IList> fields;
    ASSERT_EQ(subtype->get_Fields(&fields), S_OK);
    EXPECT_EQ(Columns(fields), c.columns) << KxToUtf8(std::u16string(c.subtype));
  }
  // Requirement columns (RTF_...) by position, with the required flag.
  CComPtr<ICustomizationReqType3> functional = Type(3);
  ASSERT_TRUE(functional);
  CComPtr<IList> fields;
  ASSERT_EQ(functional->get_Fields(&fields), S_OK);
  EXPECT_EQ(Columns(fields),
            (std::vector<std::u16string>{u"RQ_REQ_PRIORITY", u"RQ_REQ_STATUS", u"RQ_REQ_TYPE", u"RQ_USER_01"}));
  struct Required {
    const char16_t* column;
    VARIANT_BOOL required;
  };
  for (const Required& r : {Required{u"RQ_REQ_STATUS", VARIANT_TRUE}, Required{u"RQ_USER_01", VARIANT_FALSE}}) {
    CComPtr<ICustomizationTypedField> typed;
    ASSERT_EQ(functional->get_Field(kxtest::Bstr(r.column), &typed), S_OK);
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that succeeds without
    // writing its result fails the check.
    VARIANT_BOOL required = 7;
    ASSERT_EQ(typed->get_IsRequired(&required), S_OK);
    EXPECT_EQ(required, r.required) << KxToUtf8(std::u16string(r.column));
  }
  // A subtype's typed field leads back to its subtype; a requirement field to its type.
  CComPtr<ICustomizationTypedField> steps;
  ASSERT_EQ(Subtype(u"TEST", u"MANUAL")->GetField(kxtest::Bstr(u"TS_STEPS"), &steps), S_OK);
  CComPtr<ICustomizationSubtype> owner;
  ASSERT_EQ(steps->get_EntitySubtype(&owner), S_OK);
  // Raw pointers are compared, so the typed field has to lead back to the very object the section
  // hands out, not to a copy with the same id.
  EXPECT_EQ(owner.p, Subtype(u"TEST", u"MANUAL").p);
  CComPtr<ICustomizationTypedField> status;
  ASSERT_EQ(functional->get_Field(kxtest::Bstr(u"RQ_REQ_STATUS"), &status), S_OK);
  CComPtr<ICustomizationType> type;
  ASSERT_EQ(status->get_Type(&type), S_OK);
  LONG id = -1;
  ASSERT_EQ(type->get_ID(&id), S_OK);
  EXPECT_EQ(id, 3);
  // A column no typed field has.
  CComPtr<ICustomizationTypedField> none;
  // The field exists as TS_STEPS; the lower-case name is refused because columns are matched with
  // their letter case.
  EXPECT_EQ(Subtype(u"TEST", u"MANUAL")->GetField(kxtest::Bstr(u"ts_steps"), &none), KX_HR(0x800413ECu));
  EXPECT_EQ(TakeErrorDescription(), u"The specified field does not exist.");
}

TEST_F(TypesSectionTest, AChangedFieldsStampMakesTheTypedFieldsLookTheirFieldsUpAgain) {
  ASSERT_EQ(Load(StandardText()), S_OK);
  CComPtr<ICustomizationReqType3> functional = Type(3);
  ASSERT_TRUE(functional);
  CComPtr<IList> fields;
  // The counter is read after the load, which may have asked for fields itself; only the
  // difference from here on matters.
  const int before = fields_->lookups;
  ASSERT_EQ(functional->get_Fields(&fields), S_OK);
  EXPECT_EQ(fields_->lookups, before) << "an unchanged stamp asks nothing again";
  // Only the stamp changes and the fields stay the same, which shows that the stamp alone decides
  // whether the typed fields look again.
  fields_->stamp = u"f-2";
  // The list is released before the pointer serves as an out parameter again, since the call would
  // otherwise overwrite a reference that is still held.
  fields.Release();
  ASSERT_EQ(functional->get_Fields(&fields), S_OK);
  EXPECT_EQ(fields_->lookups, before + 4) << "each of the four typed fields looks its field up";
  fields.Release();
  ASSERT_EQ(functional->get_Fields(&fields), S_OK);
  EXPECT_EQ(fields_->lookups, before + 4) << "the new stamp is kept";
}

// A new fields section decides anew which fields every subtype shares: a field no longer
// cross-subtype leaves the subtypes that had it only as such, a newly cross-subtype one joins
// them, and a subtype's own typed fields stay.
TEST_F(TypesSectionTest, ChangedFieldsDecideAnewWhichFieldsEverySubtypeShares) {
  ASSERT_EQ(Load(StandardText()), S_OK);
  const auto fieldsOf = [&](const char16_t* subtype) {
    CComPtr<IList> fields;
    EXPECT_EQ(Subtype(u"TEST", subtype)->get_Fields(&fields), S_OK);
    return fields ? Columns(fields) : std::vector<std::u16string>{};
  };
  // Gives back the result code together with the field, so that the same helper serves the refused
  // look-ups and the comparisons of identity.
  const auto typedField = [&](const char16_t* subtype, const char16_t* column) {
    CComPtr<ICustomizationTypedField> field;
    const HRESULT hr = Subtype(u"TEST", subtype)->GetField(kxtest::Bstr(column), &field);
    return std::make_pair(hr, field);
  };
  // Taken before any change of the fields, as the reference for the later checks that MANUAL's own
  // typed field is still the same object.
  CComPtr<ICustomizationTypedField> ownSteps = typedField(u"MANUAL", u"TS_STEPS").second;
  ASSERT_TRUE(ownSteps);
  // The TEST fields of the server's new section: TS_STEPS shared, TS_USER_01 no longer.
  const auto sectionWith = [&](const std::u16string& stamp, bool stepsShared) {
    // Without this the old TEST fields would stay in the double beside the new ones. Fields of
    // other tables, such as the requirement columns, are left alone.
    std::erase_if(fields_->fields, [](const CComPtr<CCustomizationField>& field) {
      return field->Snapshot().tableName.CompareNoCase(u"TEST") == 0;
    });
    fields_->Add(u"TEST", u"TS_SCRIPT");
    CComPtr<CCustomizationField> steps = fields_->Add(u"TEST", u"TS_STEPS", stepsShared);
    fields_->Add(u"TEST", u"TS_USER_01");
    fields_->stamp = stamp;
    return steps;
  };
  CComPtr<CCustomizationField> newSteps = sectionWith(u"f-2", true);
  EXPECT_EQ(fieldsOf(u"AUTO"), (std::vector<std::u16string>{u"TS_SCRIPT", u"TS_STEPS"}));
  // TS_STEPS is now both MANUAL's own field and a shared one, and must still be listed once.
  EXPECT_EQ(fieldsOf(u"MANUAL"), std::vector<std::u16string>{u"TS_STEPS"});
  // TS_USER_01 is still a field of the table, but AUTO had it only because it was shared, so it is
  // refused there now.
  EXPECT_EQ(typedField(u"AUTO", u"TS_USER_01").first, KX_HR(0x800413ECu));
  EXPECT_EQ(TakeErrorDescription(), u"The specified field does not exist.");
  EXPECT_EQ(typedField(u"MANUAL", u"TS_STEPS").second.p, ownSteps.p) << "the row's own typed field stays";
  CComPtr<ICustomizationTypedField> sharedSteps = typedField(u"AUTO", u"TS_STEPS").second;
  ASSERT_TRUE(sharedSteps);
  CComPtr<IDispatch> field;
  ASSERT_EQ(sharedSteps->get_Field(&field), S_OK);
  // COM identity is defined on IUnknown, so both sides are compared as objects; the dispatch
  // pointer and the field pointer may differ although they belong to one object.
  EXPECT_TRUE(CComPtr<IUnknown>(field).IsEqualObject(static_cast<ICustomizationField*>(newSteps.p)))
      << "the new section's field";

  // A later section that keeps TS_STEPS shared keeps its typed field; one that does not drops it,
  // but never the subtype's own.
  sectionWith(u"f-3", true);
  // `sectionWith` made yet another TS_STEPS field, but the typed field that AUTO has for it must
  // be the same object as under f-2.
  EXPECT_EQ(typedField(u"AUTO", u"TS_STEPS").second.p, sharedSteps.p);
  sectionWith(u"f-4", false);
  EXPECT_EQ(fieldsOf(u"AUTO"), std::vector<std::u16string>{u"TS_SCRIPT"});
  EXPECT_EQ(fieldsOf(u"MANUAL"), std::vector<std::u16string>{u"TS_STEPS"});
}

TEST_F(TypesSectionTest, ATextWithoutARecordIsRefusedAndAnEmptyTextChangesNothing) {
  ASSERT_EQ(Load(StandardText()), S_OK);
  EXPECT_EQ(types_->ParseSectionText(u"no record here"), KX_HR(0x80041388u));
  EXPECT_EQ(TakeErrorDescription(), u"Unexpected empty parameter.");
  EXPECT_EQ(types_->LoadSection(static_cast<const VARIANT&>(_variant_t(u""))), S_OK);
  // A number is refused for its variant type, unlike a VT_EMPTY variant, which is a request to the
  // server and has its own test below.
  EXPECT_EQ(types_->LoadSection(static_cast<const VARIANT&>(_variant_t(static_cast<LONG>(3)))), E_INVALIDARG);
  EXPECT_TRUE(Type(3));
  EXPECT_EQ(types_->GetDigest(), CBstr(u"t-1"));
}

TEST_F(TypesSectionTest, AFailedLoadLeavesTheSectionAsItWas) {
  ASSERT_EQ(Load(StandardText()), S_OK);
  CComPtr<ICustomizationReqType3> functional = Type(3);
  // The second type's risk-analysis type is not one of 0, 1 and 2.
  const std::u16string bad = WriteWithCFRec({{u"TPR_TYPE_ID", u"9"}, {u"TPR_NAME", u"Bad"}, {u"TPR_RISK_ANALYSIS_TYPE", u"7"}});
  // The valid type 4 stands before the bad type 9, so the load fails after it has already read a
  // good record. The checks below show that this record is not kept either: type 4 is unknown, and
  // type 3 is still the same object.
  EXPECT_TRUE(FAILED(Load(TypesText(u"t-9", {{u"REQ", TypeRecord(u"4", u"Other") + bad}}))));
  EXPECT_EQ(types_->GetDigest(), CBstr(u"t-1"));
  EXPECT_EQ(Type(3).p, functional.p);
  CComPtr<ICustomizationType> other;
  EXPECT_EQ(types_->GetEntityCustomizationType(0, 4, &other), KX_HR(0x800413ECu));
}

TEST_F(TypesSectionTest, SubtypesStayAcrossLoadsWhichAddOnlyNewEntities) {
  ASSERT_EQ(Load(StandardText()), S_OK);
  CComPtr<ICustomizationSubtype> manual = Subtype(u"TEST", u"MANUAL");
  // TEST is already known, so its entry here is passed over together with the new subtype OTHER,
  // while BUG is new and is taken in. Requirement types follow another rule: each successful load
  // replaces them as a whole.
  ASSERT_EQ(Load(TypesText(u"t-2", {{u"TEST", Entity(u"", {SubtypeRecord(u"OTHER", u"Other")})},
                                    {u"BUG", Entity(u"", {SubtypeRecord(u"MAIN", u"Main")})}})),
            S_OK);
  EXPECT_EQ(Subtype(u"TEST", u"MANUAL").p, manual.p);
  CComPtr<ICustomizationSubtype> other;
  EXPECT_EQ(types_->GetEntityCustomizationSubtype(kxtest::Bstr(u"TEST"), kxtest::Bstr(u"OTHER"), &other),
            KX_HR(0x800413ECu));
  EXPECT_TRUE(Subtype(u"BUG", u"MAIN"));
  // BUG has an empty default: success and no object.
  CComPtr<ICustomizationSubtype> none;
  EXPECT_EQ(types_->GetDefaultSubtype(kxtest::Bstr(u"BUG"), &none), S_OK);
  EXPECT_FALSE(none);
  // The requirement types went with the load that listed none.
  CComPtr<ICustomizationType> gone;
  EXPECT_EQ(types_->GetEntityCustomizationType(0, 3, &gone), KX_HR(0x800413ECu));
}

TEST_F(TypesSectionTest, AnEmptyKindAsksTheServerForTheTypesAlone) {
  // The answer has to be queued first, because the load calls the server before it returns.
  Server().Enqueue("GetProjectCustomizationData",
                   kxtest::TextAnswer(KxToUtf8(WriteWithCFRec({{u"Types", StandardText(u"srv-7")}}))));
  VARIANT empty;
  // Sets the variant to VT_EMPTY, the kind that makes the section fetch its text itself.
  VariantInit(&empty);
  ASSERT_EQ(types_->LoadSection(empty), S_OK);
  const auto calls = Server().CallsOf("GetProjectCustomizationData");
  ASSERT_EQ(calls.size(), 1u);
  // Fatal on purpose: the next check indexes the first argument.
  ASSERT_FALSE(calls[0].arguments.empty());
  // The request is a record with the single key Types, so no other section is asked for.
  EXPECT_EQ(kx::test::ReadWithCFRec(KxFromUtf8(calls[0].arguments[0].value)), (RecordItems{{u"Types", u""}}));
  EXPECT_EQ(types_->GetDigest(), CBstr(u"srv-7"));
  EXPECT_TRUE(Type(3));
}

}  // namespace
}  // namespace typestest

namespace typestest {
namespace {

// An entity-subtype view as the metadata makes it: it holds its customization subtype counted.
class ViewCom : public kxtest::FakeRoot, public KxNotImplemented<ITestOther, IDispatchImpl<ITestOther>> {
 public:
  BEGIN_COM_MAP(ViewCom)
    COM_INTERFACE_ENTRY(ITestOther)
    COM_INTERFACE_ENTRY2(IDispatch, ITestOther)
  END_COM_MAP()
  ~ViewCom() { ++destroyed; }

  // The subtype in turn keeps the view it has handed out, so the two hold each other until the
  // section drops the subtype and that link is cut.
  CComPtr<ICustomizationSubtype> subtype;
  std::u16string entity;
  // Both counters are static and outlive a single test, which is why the fixture sets them back to
  // zero.
  static inline int made = 0;
  static inline int destroyed = 0;
};

// Stands in for the metadata's maker. `QueryInterface` gives the caller a reference of its own,
// and the local one ends with the function, so afterwards the view lives by its callers alone.
HRESULT MakeView(const CRemApiLinkXPtr&, const CBstr& entityName, ICustomizationSubtype* subtype, IDispatch** view) {
  CComPtr<ViewCom> made = kxtest::MakeFake<ViewCom>([&](ViewCom& v) {
    v.subtype = subtype;
    v.entity = entityName.GetString();
  });
  ++ViewCom::made;
  return made.QueryInterface(view);
}

class EntitySubtypeViewTest : public TypesTest {
 protected:
  void SetUp() override {
    TypesTest::SetUp();
    // A fatal assertion leaves only the function it stands in, so a failed base `SetUp` would
    // otherwise carry on here with a half-built fixture.
    if (HasFatalFailure()) return;
    seams_.Install(&Global::SetEntitySubtypeMaker, &MakeView);
    ViewCom::made = ViewCom::destroyed = 0;
    ASSERT_EQ(Load(StandardText()), S_OK);
  }
};

TEST_F(EntitySubtypeViewTest, TheViewIsMadeOnceAndOutlivesTheSectionThatDropsIt) {
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(Subtype(u"TEST", u"MANUAL")->GetEntitySubtype(&first), S_OK);
  ASSERT_EQ(Subtype(u"TEST", u"MANUAL")->GetEntitySubtype(&second), S_OK);
  EXPECT_EQ(first.p, second.p);
  EXPECT_EQ(ViewCom::made, 1);
  CComPtr<ITestOther> view;
  ASSERT_EQ(first.QueryInterface(&view), S_OK);
  // The cast down is valid because `MakeView` is the installed maker and creates nothing but
  // `ViewCom`. The raw pointer holds no reference and may be used only while `first` does.
  auto* object = static_cast<ViewCom*>(view.p);
  EXPECT_EQ(object->entity, u"TEST");
  // Letting go of these two leaves `first` as the client's only reference, on which the counts at
  // the end depend.
  second.Release();
  view.Release();

  // The section bound anew drops its subtypes: the view keeps its subtype, which answers.
  ASSERT_EQ(types_->InitializeSection(ServerLink(), CBstr(serverLink_.ProjectKey().c_str())), S_OK);
  // The root and the fixture each hold the section; both let go, so neither keeps it alive while
  // the view's subtype is asked.
  root_->com->types.Release();
  types_.Release();
  kxtest::OutBstr id;
  ASSERT_EQ(object->subtype->get_ID(&id), S_OK);
  EXPECT_EQ(id.Text(), u"MANUAL");
  EXPECT_EQ(ViewCom::destroyed, 0);
  // The subtype no longer holds the view: the client's reference was the last.
  first.Release();
  EXPECT_EQ(ViewCom::destroyed, 1);
}

}  // namespace
}  // namespace typestest
