// The KPI types over their section text without a root: lookups, the template check, the
// tolerance, additions and their records, a failed load, and loads on two threads that each read
// their own column record.
#include <gtest/gtest.h>

#include <thread>

#include "customization/kpi_types_section.h"
#include "customization/section_maker.h"
#include "kpi_types_text.h"
#include "framework_lists.h"
#include "kx/com/comptr.h"
#include "support/com_text.h"
#include "support/error_text.h"

namespace custtest {
namespace kpi_test {

using kxtest::Bstr;
using kxtest::OutBstr;

// Checks the KPI types section through its COM interfaces: a test loads a small text, calls the
// section or a type, and reads the outcome from the HRESULT, the getters or the changes text. The
// Section fixture makes a fresh object for each use, so loaded types and pending changes aren't
// carried between tests; the counter for new ids is the exception, as it belongs to the process.
// Changes are parsed back into records, so the tests can check which columns a put or an add would
// send.
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x800423F1);
constexpr HRESULT kDuplicate = static_cast<HRESULT>(0x800423F2);
constexpr HRESULT kCannotLoad = static_cast<HRESULT>(0x800423F3);
constexpr HRESULT kEmptyName = static_cast<HRESULT>(0x800423F4);
constexpr HRESULT kNegativeTolerance = static_cast<HRESULT>(0x800423F5);
constexpr HRESULT kIsTemplate = static_cast<HRESULT>(0x800423F7);
// Lookups, template refusals and failed loads are all expected to give this same description, so
// only the HRESULT tells those failures apart.
constexpr const char16_t* kCodeMapText = u"Unexpected Error : error code has no string attached";

// Owns one section through object, while section is an uncounted pointer to the same instance. The
// checks use EXPECT_EQ because the ASSERT macros return void and so can't be used in a constructor
// or in a method that returns a value. Both members are initialised before the constructor body
// fills them, though they are declared last.
struct Section {
  Section() { EXPECT_EQ(MakeCustomizationSection<CCustomizationKPITypes>(&object, &section), S_OK); }
  // The downcast holds because the constructor makes exactly this class.
  CCustomizationKPITypes* Types() { return static_cast<CCustomizationKPITypes*>(section); }
  HRESULT Load(const std::u16string& text) { return section->LoadSection(CBstr(text.c_str())); }
  std::u16string Changes() {
    CBstr changes;
    EXPECT_EQ(section->GetChangesText(changes), S_OK);
    return changes.GetString();
  }
  // A failed lookup is recorded with the name in the message, but the test goes on with whatever
  // pointer came back.
  CComPtr<ICustomizationKPIType> Type(const char16_t* name) {
    CComPtr<ICustomizationKPIType> type;
    EXPECT_EQ(Types()->get_KPIType(Bstr(name), &type), S_OK) << KxToUtf8(std::u16string(name));
    return type;
  }
  CComPtr<IUnknown> object;
  CCustomizationSection* section = nullptr;
};

// Takes a plain pointer, so a temporary from Type() can be passed: it keeps its reference until
// the full expression ends.
std::u16string NameOf(ICustomizationKPIType* type) {
  OutBstr name;
  EXPECT_EQ(type->get_Name(&name), S_OK);
  return name.Text();
}

TEST(KPITypesSectionTest, TypesAreFoundByNameInAnyCaseAndById) {
  Section s;
  ASSERT_EQ(s.Load(DefectsAndVelocityText()), S_OK);
  EXPECT_EQ(NameOf(s.Type(u"defects")), u"Defects");
  CComPtr<ICustomizationKPIType> byId;
  ASSERT_EQ(s.Types()->get_KPITypeByID(6, &byId), S_OK);
  EXPECT_EQ(NameOf(byId), u"Velocity");
  CComPtr<ICustomizationKPIType> missing;
  EXPECT_EQ(s.Types()->get_KPIType(Bstr(u"X"), &missing), kNotFound);
  EXPECT_EQ(kxtest::TakeErrorDescription(), kCodeMapText);
  EXPECT_EQ(s.Types()->get_KPITypeByID(7, &missing), kNotFound);
  // Both failed lookups were given the same pointer, so this shows that neither of them filled it.
  EXPECT_FALSE(missing);
  EXPECT_EQ(s.section->DigestHolder(u"KPITypes")->GetDigest(), CBstr(u"k-1"));

  CComPtr<ICustomizationKPIType> velocity = s.Type(u"Velocity");
  struct TextCase {
    HRESULT (ICustomizationKPIType::*get)(BSTR*);
    const char16_t* expected;
  };
  // Member pointers let one loop cover several getters. The expected values are the constants and
  // defaults that KPITypesText puts in a row; the numerator filter has no column there, so it must
  // read as empty.
  for (const TextCase& c : {TextCase{&ICustomizationKPIType::get_EntityType, u"BUG"},
                            TextCase{&ICustomizationKPIType::get_MeasurementType, u"COUNT"},
                            TextCase{&ICustomizationKPIType::get_NumeratorFunctionName, u"SUM"},
                            TextCase{&ICustomizationKPIType::get_NumeratorFunctionSumField, u"BG_X"},
                            TextCase{&ICustomizationKPIType::get_DenominatorFilter, u"{F}"},
                            TextCase{&ICustomizationKPIType::get_NumeratorFilter, u""}}) {
    OutBstr text;
    ASSERT_EQ((velocity.p->*c.get)(&text), S_OK);
    EXPECT_EQ(text.Text(), c.expected);
  }
  LONG target = 0;
  ASSERT_EQ(velocity->get_DefaultTargetValue(&target), S_OK);
  EXPECT_EQ(target, 7);
  VARIANT_BOOL flag = VARIANT_FALSE;
  ASSERT_EQ(velocity->get_KPIBetterWhenHigher(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);
  ASSERT_EQ(velocity->get_IsTemplate(&flag), S_OK);
  EXPECT_EQ(flag, VARIANT_FALSE);
  EXPECT_EQ(velocity->get_Name(nullptr), E_POINTER);
  CComPtr<IList> all;
  ASSERT_EQ(s.Types()->get_KPITypes(&all), S_OK);
  LONG count = 0;
  ASSERT_EQ(all->get_Count(&count), S_OK);
  EXPECT_EQ(count, 2);
  // Reading alone must not mark anything as changed.
  EXPECT_EQ(s.Changes(), u"");
}

TEST(KPITypesSectionTest, ATemplateTypeRefusesEveryPutButDeleted) {
  Section s;
  ASSERT_EQ(s.Load(DefectsAndVelocityText()), S_OK);
  CComPtr<ICustomizationKPIType> defects = s.Type(u"Defects");
  EXPECT_EQ(defects->put_Description(Bstr(u"d")), kIsTemplate);
  EXPECT_EQ(kxtest::TakeErrorDescription(), kCodeMapText);
  EXPECT_EQ(defects->put_DefaultTargetValue(3), kIsTemplate);
  EXPECT_EQ(defects->put_DefaultTolerance(1), kIsTemplate);
  EXPECT_EQ(defects->put_KPIBetterWhenHigher(VARIANT_FALSE), kIsTemplate);
  EXPECT_EQ(defects->put_Name(Bstr(u"Bugs")), kIsTemplate);
  // Five refused puts must leave no trace, or a later commit would send values for a template
  // type.
  EXPECT_EQ(s.Changes(), u"");
  // Deletion is the one put a template type accepts, and it yields a single record marked as both
  // Deleted and Updated.
  ASSERT_EQ(defects->put_Deleted(VARIANT_TRUE), S_OK);
  const auto records = ChangesRecords(s.Changes());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(ItemValue(records[0], u"KPIT_ID"), u"5");
  EXPECT_EQ(ItemValue(records[0], u"Deleted"), u"Y");
  EXPECT_EQ(ItemValue(records[0], u"Updated"), u"Y");
  EXPECT_EQ(ItemValue(records[0], u"New"), u"<none>");
}

TEST(KPITypesSectionTest, TheToleranceIsSentAsAWholeNumber) {
  Section s;
  ASSERT_EQ(s.Load(DefectsAndVelocityText()), S_OK);
  CComPtr<ICustomizationKPIType> velocity = s.Type(u"Velocity");
  DOUBLE tolerance = 0;
  ASSERT_EQ(velocity->get_DefaultTolerance(&tolerance), S_OK);
  EXPECT_EQ(tolerance, 3.0);
  EXPECT_EQ(velocity->put_DefaultTolerance(-0.5), kNegativeTolerance);
  // The refused -0.5 must not leave the type marked as changed.
  EXPECT_EQ(s.Changes(), u"");
  ASSERT_EQ(velocity->put_DefaultTolerance(2.75), S_OK);
  ASSERT_EQ(velocity->get_DefaultTolerance(&tolerance), S_OK);
  EXPECT_EQ(tolerance, 2.75);
  const auto records = ChangesRecords(s.Changes());
  ASSERT_EQ(records.size(), 1u);
  // The fraction is cut off, not rounded: 2.75 stays 2.75 in the getter but is sent as 2, where
  // rounding would give 3.
  EXPECT_EQ(ItemValue(records[0], u"KPIT_DEFAULT_TOLERANCE"), u"2");
  EXPECT_EQ(ItemValue(records[0], u"Updated"), u"Y");
}

TEST(KPITypesSectionTest, AddingRevivesARemovedTypeAndRefusesALiveOrBlankName) {
  Section s;
  ASSERT_EQ(s.Load(DefectsAndVelocityText()), S_OK);
  // A single space counts as blank just like the empty string.
  for (const char16_t* blank : {u"", u" "}) {
    CComPtr<ICustomizationKPIType> added;
    EXPECT_EQ(s.Types()->AddKPIType(Bstr(blank), Bstr(u"COUNT"), Bstr(u"BUG"), &added), kEmptyName);
    EXPECT_FALSE(added);
  }
  CComPtr<ICustomizationKPIType> added;
  // Names are compared without regard to case, so VELOCITY collides with the live Velocity. The
  // failed call leaves added empty for the next one.
  EXPECT_EQ(s.Types()->AddKPIType(Bstr(u"VELOCITY"), Bstr(u"COUNT"), Bstr(u"BUG"), &added), kDuplicate);
  ASSERT_EQ(s.Type(u"Velocity")->put_Deleted(VARIANT_TRUE), S_OK);
  ASSERT_EQ(s.Types()->AddKPIType(Bstr(u"velocity"), Bstr(u"COUNT"), Bstr(u"BUG"), &added), S_OK);
  // Equal pointers show that the removed type itself came back, with its old id 6, and not a new
  // type under the same name.
  EXPECT_EQ(added.p, s.Type(u"Velocity").p);
  LONG id = 0;
  ASSERT_EQ(added->get_ID(&id), S_OK);
  EXPECT_EQ(id, 6);
  // Starts as true, so the check passes only if get_Deleted really writes false.
  VARIANT_BOOL deleted = VARIANT_TRUE;
  ASSERT_EQ(added->get_Deleted(&deleted), S_OK);
  EXPECT_EQ(deleted, VARIANT_FALSE);
}

TEST(KPITypesSectionTest, ANewTypesRecordHasItsColumnsInTheCommitsOrder) {
  Section s;
  ASSERT_EQ(s.Load(DefectsAndVelocityText()), S_OK);
  CComPtr<ICustomizationKPIType> added;
  ASSERT_EQ(s.Types()->AddKPIType(Bstr(u"Lead time"), Bstr(u"AVG"), Bstr(u"REQ"), &added), S_OK);
  const auto records = ChangesRecords(s.Changes());
  // The two loaded types are untouched and contribute no record.
  ASSERT_EQ(records.size(), 1u);
  // The whole list is compared, so a missing, extra or moved column fails. New comes last, and a
  // new type carries no Updated item.
  EXPECT_EQ(ItemNames(records[0]),
            (std::vector<std::u16string>{
                u"KPIT_ID", u"KPIT_DEFAULT_TARGET_VALUE", u"KPIT_DEN_FILTER", u"KPIT_DEN_FUNCTION_NAME",
                u"KPIT_DEN_FUNCTION_FIELD", u"KPIT_DEN_TRANSITION_FIELD", u"KPIT_DEN_TRANSITION_FROM",
                u"KPIT_DEN_TRANSITION_TO", u"KPIT_DEN_TRANSITION_PERIOD", u"KPIT_DESCRIPTION", u"KPIT_ENTITY_TYPE",
                u"KPIT_MEASUREMENT_TYPE", u"KPIT_NAME", u"KPIT_NUM_FILTER", u"KPIT_NUM_FUNCTION_NAME",
                u"KPIT_NUM_FUNCTION_FIELD", u"KPIT_NUM_TRANSITION_FIELD", u"KPIT_NUM_TRANSITION_FROM",
                u"KPIT_NUM_TRANSITION_TO", u"KPIT_NUM_TRANSITION_PERIOD", u"KPIT_TREND_GROWS",
                u"KPIT_DEFAULT_TOLERANCE", u"New"}));
  EXPECT_EQ(ItemValue(records[0], u"KPIT_NAME"), u"Lead time");
  // AddKPIType takes the measurement type before the entity type; these two checks would catch a
  // swap.
  EXPECT_EQ(ItemValue(records[0], u"KPIT_ENTITY_TYPE"), u"REQ");
  EXPECT_EQ(ItemValue(records[0], u"KPIT_MEASUREMENT_TYPE"), u"AVG");
  EXPECT_EQ(ItemValue(records[0], u"KPIT_TREND_GROWS"), u"N");
  EXPECT_EQ(ItemValue(records[0], u"New"), u"Y");
  bool changed = false;
  ASSERT_EQ(s.section->IsSectionChanged(changed), S_OK);
  EXPECT_TRUE(changed);
}

TEST(KPITypesSectionTest, UpdatingTheMapNeverOverwritesAnotherType) {
  Section s;
  ASSERT_EQ(s.Load(DefectsAndVelocityText()), S_OK);
  // The arguments are the old name, then the new one. A new name held by another type is refused,
  // and that type must stay reachable.
  EXPECT_EQ(s.Types()->UpdateInternalKPITypeMap(Bstr(u"Velocity"), Bstr(u"Defects")), kDuplicate);
  EXPECT_EQ(NameOf(s.Type(u"Defects")), u"Defects");
  EXPECT_EQ(s.Types()->UpdateInternalKPITypeMap(Bstr(u"Nothing"), Bstr(u"Else")), kNotFound);
  ASSERT_EQ(s.Types()->UpdateInternalKPITypeMap(Bstr(u"Velocity"), Bstr(u"Speed")), S_OK);
  // Only the lookup key moves: the type is found as speed, yet its own name is still Velocity.
  EXPECT_EQ(NameOf(s.Type(u"speed")), u"Velocity");
  CComPtr<ICustomizationKPIType> old;
  EXPECT_EQ(s.Types()->get_KPIType(Bstr(u"Velocity"), &old), kNotFound);
}

TEST(KPITypesSectionTest, AFailedLoadKeepsTheTypesAndANewLinkKeepsThemToo) {
  Section s;
  ASSERT_EQ(s.Load(DefectsAndVelocityText()), S_OK);
  EXPECT_EQ(s.Load(u"no record"), kCannotLoad);
  EXPECT_EQ(kxtest::TakeErrorDescription(), kCodeMapText);
  EXPECT_EQ(NameOf(s.Type(u"Velocity")), u"Velocity");
  // The digest must stay with the types it was loaded with, so a failed load may replace neither.
  EXPECT_EQ(s.section->DigestHolder(u"KPITypes")->GetDigest(), CBstr(u"k-1"));
  s.section->SetSectionLink(CRemApiLinkXPtr(), CBstr(u"h@@d@@p"));
  EXPECT_EQ(NameOf(s.Type(u"Velocity")), u"Velocity");
}

// New ids come from one counter of the process that counts down from -1: run alone (as CTest runs
// each suite) the first two are -1 and -2; after other tests, the next two below theirs.
TEST(KPITypeIdsTest, NewTypesGetTheNextIdsBelowZeroOfTheProcess) {
  Section s;
  std::vector<LONG> ids;
  for (const char16_t* name : {u"A", u"B"}) {
    CComPtr<ICustomizationKPIType> added;
    // Empty measurement and entity types are accepted; only the name has to be filled.
    ASSERT_EQ(s.Types()->AddKPIType(Bstr(name), Bstr(u""), Bstr(u""), &added), S_OK);
    LONG id = 0;
    ASSERT_EQ(added->get_ID(&id), S_OK);
    ids.push_back(id);
  }
  ASSERT_LE(ids[0], -1);
  EXPECT_EQ(ids[1], ids[0] - 1);
  // The exact values hold only if no earlier test has moved the counter, hence the check that this
  // test is the sole one selected.
  if (::testing::UnitTest::GetInstance()->test_to_run_count() == 1) {
    EXPECT_EQ(ids, (std::vector<LONG>{-1, -2}));
  }
}

// Each load reads the column record of its own text.
TEST(KPITypesThreadTest, TwoSectionsLoadingAtOnceReadTheirOwnColumns) {
  Section a, b;
  // Both texts use id 1 but carry the name under different items, A and B, so a load that used the
  // other thread's columns would lose or mix up the name.
  const std::u16string textA = KPITypesText(u"a", {{u"1", u"Alpha", u"N", u"0"}}, u"A");
  const std::u16string textB = KPITypesText(u"b", {{u"1", u"Beta", u"N", u"0"}}, u"B");
  // Each thread gets its own section and its own plain int, so the counters need no atomic.
  auto loop = [](Section& s, const std::u16string& text, const char16_t* expected, int& wrong) {
    for (int i = 0; i < 1000; ++i) {
      if (s.Load(text) != S_OK) {
        ++wrong;
        // A failed load counts once and skips the lookup, which would otherwise test the previous
        // load's types.
        continue;
      }
      CComPtr<ICustomizationKPIType> type;
      if (s.Types()->get_KPITypeByID(1, &type) != S_OK || NameOf(type) != expected) ++wrong;
    }
  };
  int wrongA = 0, wrongB = 0;
  std::thread other([&] { loop(b, textB, u"Beta", wrongB); });
  loop(a, textA, u"Alpha", wrongA);
  // wrongB may be read only after the join, which makes the other thread's writes visible here.
  other.join();
  EXPECT_EQ(wrongA, 0);
  EXPECT_EQ(wrongB, 0);
}

}  // namespace kpi_test
}  // namespace custtest
