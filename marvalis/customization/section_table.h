// The customization root's sections in the order in which the root creates them: the record
// name of each, the display name of its "not initialized" error, the interface the root hands
// out, whether the root initialises it and gives it every new server link, and its maker.
#pragma once

#include "customization/customization_section.h"
#include "kx/windows.h"

enum class CustomizationSectionId : int {
  kLists,
  kFields,
  kModules,
  kPermissions,
  kUsers,
  kGroups,
  kActions,
  kMailConditions,
  kKPITypes,
  kBusinessViews,
  kBreakdownTypes,
  kTypes,
  kRBT,
  kWorkflow,
  kEntityAttributes,
  kRelations,
  kEntitiesMetadata,
  kReportProjectTemplates,
};
constexpr int kCustomizationSectionCount = 18;

struct CustomizationSectionRow {
  CustomizationSectionId id;
  // The record item the section travels in ("Tables" for the permissions, which also carry
  // "TransitionsRules"; "Workflow" for the workflow flags, which are only ever committed).
  const WCHAR* sectionName;
  // Fills "%s are not initialized." when the section cannot be handed out.
  const WCHAR* displayName;
  // The interface the getters hand out; a section object without it is not handed out.
  const IID* keptInterface;
  // Bound to the root's link and project key right after its creation.
  bool initialised;
  // Takes every new server link the root is given.
  bool takesLink;
};

// The row of a section.
const CustomizationSectionRow& CustomizationSectionRowOf(CustomizationSectionId id);
inline const CustomizationSectionRow& CustomizationSectionRowAt(int index) {
  return CustomizationSectionRowOf(static_cast<CustomizationSectionId>(index));
}

namespace Global {

// The maker the root creates a section with: the one installed for it, else its own class.
CustomizationSectionMaker CustomizationSectionMakerOf(CustomizationSectionId id);
// Installs a maker for one section (null goes back to its own class) and returns the one
// installed before. For replacing a section by another implementation in a whole process (test
// doubles); roots made afterwards use it.
CustomizationSectionMaker SetCustomizationSectionMaker(CustomizationSectionId id, CustomizationSectionMaker maker);

}  // namespace Global
