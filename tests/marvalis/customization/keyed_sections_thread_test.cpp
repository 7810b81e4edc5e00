// The keyed sections read and changed on several threads while the test thread reloads them:
// readers always see a whole snapshot, items held across a reload stay usable, adds made beside
// reloads never corrupt a snapshot.
#include <gtest/gtest.h>

#include <atomic>

#include "customization/business_views_section.h"
#include "customization/entity_attributes_section.h"
#include "customization/kpi_types_section.h"
#include "customization/mail_conditions_section.h"
#include "customization/report_templates_section.h"
#include "customization/section_maker.h"
#include "framework_lists.h"
#include "kpi_types_text.h"
#include "kx/com/comptr.h"
#include "support/com_text.h"
#include "support/reload_race.h"

namespace custtest {
namespace keyed_threads_test {

using kxtest::Bstr;
using kxtest::OutBstr;

// Runs lookups on keyed sections while LoadSection replaces their contents, and counts wrong
// answers instead of asserting inside the reader callbacks. Each test loads once before the race,
// so readers start with data in place, then passes one callback that reads and one that reloads.
// Both work on the same section objects, and a shared atomic counter has to be zero at the end.
// CountOf turns a null list or a failed count into -1, which no check accepts, so a failure can't
// pass for an empty list.
LONG CountOf(IList* list) {
  LONG count = -1;
  if (!list || list->get_Count(&count) != S_OK) return -1;
  return count;
}

TEST(KeyedSectionsThreadTest, KPITypesReadAndAddedBesideReloads) {
  CComPtr<IUnknown> object;
  CCustomizationSection* section = nullptr;
  ASSERT_EQ(MakeCustomizationSection<CCustomizationKPITypes>(&object, &section), S_OK);
  auto* types = static_cast<CCustomizationKPITypes*>(section);
  // Both texts hold Velocity, so its lookup must succeed whichever load a reader meets; they
  // differ in digest and in length, two types against three.
  const std::u16string texts[2] = {DefectsAndVelocityText(u"a"),
                                   KPITypesText(u"b", {{u"5", u"Defects", u"Y", u"0"}, {u"6", u"Velocity", u"N", u"1"},
                                                       {u"7", u"Lead", u"N", u"2"}})};
  ASSERT_EQ(section->LoadSection(CBstr(texts[0].c_str())), S_OK);
  std::atomic<int> wrong{0};
  kxtest::RaceReadersAgainstReloads(
      [&](int reader) {
        CComPtr<ICustomizationKPIType> velocity;
        if (types->get_KPIType(Bstr(u"velocity"), &velocity) != S_OK) ++wrong;
        OutBstr name;
        if (!velocity || velocity->get_Name(&name) != S_OK || name.Text() != u"Velocity") ++wrong;
        CComPtr<IList> all;
        const LONG count = types->get_KPITypes(&all) == S_OK ? CountOf(all) : -1;
        // Two is a lower bound: the texts give two or three types, and Extra may have been added
        // on top.
        if (count < 2) ++wrong;
        if (reader == 0) {
          CComPtr<ICustomizationKPIType> added;
          // The result depends on timing and is ignored: a pass may find Extra still there from an
          // earlier one and be refused as a duplicate.
          static_cast<void>(types->AddKPIType(Bstr(u"Extra"), Bstr(u""), Bstr(u""), &added));
          bool changed = false;
          static_cast<void>(section->IsSectionChanged(changed));
          CBstr changes;
          if (section->GetChangesText(changes) != S_OK) ++wrong;
        }
      },
      [&](int round) { ASSERT_EQ(section->LoadSection(CBstr(texts[round % 2].c_str())), S_OK); });
  EXPECT_EQ(wrong.load(), 0);
}

TEST(KeyedSectionsThreadTest, ConditionsViewsTemplatesAndAttributesReadBesideReloads) {
  // The object member holds the counted reference; section is a plain pointer, usable only while
  // object lives.
  struct Made {
    CComPtr<IUnknown> object;
    CCustomizationSection* section = nullptr;
  } conditions, views, templates, attributes;
  ASSERT_EQ(MakeCustomizationSection<CCustomizationMailConditions>(&conditions.object, &conditions.section), S_OK);
  ASSERT_EQ(MakeCustomizationSection<CCustomizationBusinessViews>(&views.object, &views.section), S_OK);
  ASSERT_EQ(MakeCustomizationSection<CCustomizationReportProjectTemplates>(&templates.object, &templates.section),
            S_OK);
  ASSERT_EQ(MakeCustomizationSection<CCustomizationEntityAttributes>(&attributes.object, &attributes.section), S_OK);
  const std::u16string conditionsText =
      KeyedSectionText(u"m", {u"MC_USER", u"MC_CONDITION"}, {{u"@BG_STATUS", u"{S}"}, {u"alice", u"{A}"}});
  const std::u16string viewsText = KeyedSectionText(u"v", {u"BV_ID", u"BV_NAME", u"BV_LABEL"}, {{u"1", u"Open", u"O"}});
  const std::u16string templatesText =
      KeyedSectionText(u"t", {u"RPT_ID", u"RPT_NAME", u"RPT_CATEGORY", u"RPT_FIELD_LIST"}, {{u"2", u"S", u"T", u"A,B"}});
  CFRec entities;
  CFRec attribute;
  attribute.AddItem(u"A", u"1");
  attribute.AddItem(u"B", u"Severity");
  // The inner record is written out before its buffer becomes the value of BUG in the outer
  // record.
  attribute.WriteRecord();
  entities.AddItem(u"BUG", attribute.Buffer());
  const CBstr attributesText = Global::MakeSectionText(u"e", entities.GetRecordString().GetString());
  // The four loads run one after another, so a reader can meet sections from different rounds;
  // each check therefore relies on one section alone. A failed ASSERT_EQ leaves this lambda, not
  // the test.
  auto reload = [&] {
    ASSERT_EQ(conditions.section->LoadSection(CBstr(conditionsText.c_str())), S_OK);
    ASSERT_EQ(views.section->LoadSection(CBstr(viewsText.c_str())), S_OK);
    ASSERT_EQ(templates.section->LoadSection(CBstr(templatesText.c_str())), S_OK);
    ASSERT_EQ(attributes.section->LoadSection(attributesText), S_OK);
  };
  reload();
  std::atomic<int> wrong{0};
  kxtest::RaceReadersAgainstReloads(
      [&](int) {
        CComPtr<IList> list;
        if (static_cast<CCustomizationMailConditions*>(conditions.section)->get_Conditions(&list) != S_OK ||
            CountOf(list) != 2) {
          ++wrong;
        }
        // An out parameter overwrites the pointer without releasing what it held, so list is
        // emptied before its address is passed again.
        list.Release();
        CComPtr<ICustomizationBusinessView> view;
        if (static_cast<CCustomizationBusinessViews*>(views.section)->get_BusinessView(Bstr(u"open"), &view) != S_OK) {
          ++wrong;
        }
        CComPtr<ICustomizationReportProjectTemplate> found;
        // The order matters: found is used only after the lookup succeeded. The field list "A,B"
        // must come back as two entries.
        if (static_cast<CCustomizationReportProjectTemplates*>(templates.section)
                ->GetReportProjectTemplate(Bstr(u"s"), Bstr(u"t"), &found) != S_OK ||
            found->get_Fields(&list) != S_OK || CountOf(list) != 2) {
          ++wrong;
        }
        list.Release();
        // Success here is S_FALSE, not S_OK, and the one record under BUG gives a list of one.
        if (static_cast<CCustomizationEntityAttributes*>(attributes.section)->GetEntityAttributes(Bstr(u"BUG"), &list) !=
                S_FALSE ||
            CountOf(list) != 1) {
          ++wrong;
        }
      },
      [&](int) { reload(); });
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace keyed_threads_test
}  // namespace custtest
