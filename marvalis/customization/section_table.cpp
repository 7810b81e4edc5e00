/*
 * Maps each customization section id to its fixed descriptive row and to the function that makes
 * the section object. A constant table holds the rows and the built-in makers; a parallel array of
 * atomic pointers holds replacement makers and starts out null. A maker lookup tries the array
 * first and falls back to the table, so installing a replacement leaves the rows untouched. Both
 * arrays are indexed by the numeric value of the id without a range check, so callers must pass
 * one of the 18 declared ids.
 */
#include "customization/section_table.h"

#include <atomic>

#include "customization/actions_section.h"
#include "customization/breakdown_types_section.h"
#include "customization/business_views_section.h"
#include "customization/customization_field.h"
#include "customization/rbt_section.h"
#include "customization/entities_metadata_section.h"
#include "customization/entity_attributes_section.h"
#include "customization/fields_section.h"
#include "customization/kpi_types_section.h"
#include "customization/lists_section.h"
#include "customization/mail_conditions_section.h"
#include "customization/modules_section.h"
#include "customization_fields.h"
#include "customization/permissions_section.h"
#include "customization/relations_section.h"
#include "customization/report_templates_section.h"
#include "customization/section_maker.h"
#include "customization/types_section.h"
#include "customization/users_groups_section.h"
#include "customization/users_section.h"
#include "customization/workflow_flags.h"
#include "customization_root.h"
#include "customization_business_views.h"
#include "customization_entities.h"
#include "customization_kpi_types.h"
#include "customization_mail_conditions.h"
#include "customization_report_templates.h"
#include "customization_sections.h"
#include "customization_types.h"

namespace {

typedef CustomizationSectionId Id;

struct SectionEntry {
  // Its id repeats the entry's index, but lookups go by index alone and never compare the two, so
  // a misplaced entry would be returned for another section. Example: kPermissions is 3, so its
  // entry must be the fourth.
  CustomizationSectionRow row;
  // Applies while g_installed holds null for the section.
  CustomizationSectionMaker maker;
};

// In creation order; the index is the section's id.
const SectionEntry kSections[kCustomizationSectionCount] = {
    {{Id::kLists, u"Lists", u"Customization lists", &IID_ICustomizationLists, true, true}, &MakeCustomizationSection<CCustomizationLists>},
    {{Id::kFields, u"Fields", u"Customization fields", &IID_ICustomizationFields, true, true},
     &MakeCustomizationSection<CCustomizationFields>},
    {{Id::kModules, u"Modules", u"Customization modules", &IID_ICustomizationModules2, true, true},
     &MakeCustomizationSection<CCustomizationModules>},
    {{Id::kPermissions, u"Tables", u"Permissions", &IID_ICustomizationPermissions, true, true},
     &MakeCustomizationSection<CCustomizationPermissions>},
    {{Id::kUsers, u"Users", u"Users", &IID_ICustomizationUsers, true, true}, &MakeCustomizationSection<CCustomizationUsers>},
    {{Id::kGroups, u"Groups", u"Users groups", &IID_ICustomizationUsersGroups, true, true},
     &MakeCustomizationSection<CCustomizationUsersGroups>},
    {{Id::kActions, u"Actions", u"Actions", &IID_ICustomizationActions, true, true}, &MakeCustomizationSection<CCustomizationActions>},
    {{Id::kMailConditions, u"MailConditions", u"Mail Conditions", &IID_ICustomizationMailConditions, true, true},
     &MakeCustomizationSection<CCustomizationMailConditions>},
    {{Id::kKPITypes, u"KPITypes", u"KPI Types", &IID_ICustomizationKPITypes, true, true}, &MakeCustomizationSection<CCustomizationKPITypes>},
    {{Id::kBusinessViews, u"BusinessViews", u"BusinessViews", &IID_ICustomizationBusinessViews, true, true},
     &MakeCustomizationSection<CCustomizationBusinessViews>},
    {{Id::kBreakdownTypes, u"BreakdownTypes", u"Breakdown Types", &IID_ICustomizationBreakdownTypes, true, false},
     &MakeCustomizationSection<CCustomizationBreakdownTypes>},
    {{Id::kTypes, u"Types", u"Customization Types", &IID_ICustomizationTypes, true, true}, &MakeCustomizationSection<CCustomizationTypes>},
    {{Id::kRBT, u"RBT", u"Customization RBT", &IID_ICustomizationRBT2, true, true},
     &MakeCustomizationSection<CCustomizationRBT>},
    {{Id::kWorkflow, u"Workflow", u"Customization Workflow", &IID_ICustomizationWorkflow, true, false},
     &MakeCustomizationSection<CCustomizationWorkflow>},
    {{Id::kEntityAttributes, u"EntityAttributes", u"Customization Entity Attributes",
      &IID_ICustomizationEntityAttributes, false, false},
     &MakeCustomizationSection<CCustomizationEntityAttributes>},
    {{Id::kRelations, u"Relations", u"Customization Relations", &IID_ICustomizationRelations, false, false},
     &MakeCustomizationSection<CCustomizationRelations>},
    {{Id::kEntitiesMetadata, u"EntitiesMetadata", u"Entities Metadata", &IID_ICustomizationEntitiesMetadata, false,
      false},
     &MakeCustomizationSection<CCustomizationEntitiesMetadata>},
    {{Id::kReportProjectTemplates, u"ReportProjectTemplates", u"Report Project Templates",
      &IID_ICustomizationReportProjectTemplates, true, true},
     &MakeCustomizationSection<CCustomizationReportProjectTemplates>},
};

// Constant initialization puts the nulls in place before any dynamic initializer runs, so a maker
// installed from another file's static initializer is not wiped afterwards. Atomic elements let
// one thread install a maker while another looks one up.
constinit std::atomic<CustomizationSectionMaker> g_installed[kCustomizationSectionCount] = {};

}  // namespace

// The reference points into the constant table, so it stays valid for the life of the program and
// reading it needs no lock.
const CustomizationSectionRow& CustomizationSectionRowOf(CustomizationSectionId id) {
  return kSections[static_cast<int>(id)].row;
}

namespace Global {

CustomizationSectionMaker CustomizationSectionMakerOf(CustomizationSectionId id) {
  // Loaded once into a local: testing and returning the element with two separate loads could see
  // a maker first and then null after a concurrent reset.
  CustomizationSectionMaker installed = g_installed[static_cast<int>(id)].load();
  return installed ? installed : kSections[static_cast<int>(id)].maker;
}

CustomizationSectionMaker SetCustomizationSectionMaker(CustomizationSectionId id, CustomizationSectionMaker maker) {
  // Reading the old maker and storing the new one are one atomic step, so no installation slips in
  // between unnoticed. Handing the returned value back later, null included, restores the earlier
  // state.
  return g_installed[static_cast<int>(id)].exchange(maker);
}

}  // namespace Global
