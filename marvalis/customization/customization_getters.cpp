// The section getters of the customization root. Each checks the released flag (except the
// permissions, actions and business views), waits for the section's mutex (except the
// permissions) and hands out the section's interface, or answers the missing-section error.
#include "customization/customization.h"
#include "customization_fields.h"
#include "runtime/com/method_boundary.h"

namespace {

typedef CustomizationSectionId Id;

}  // namespace

// One use of the macro defines one getter. The getter's name serves as the method and, as text, as
// the name given to KxMethod. The interface id and the type of the out pointer come from the same
// Interface argument, so the two cannot drift apart. GetSection does the work inside the method
// boundary.
#define KX_SECTION_GETTER(Getter, Interface, SectionId, CheckReleased, WaitSection)                       \
  HRESULT CCustomization::Getter(Interface** out) {                                                      \
    return KxMethod(this, #Getter, [&]() -> HRESULT {                                                    \
      return GetSection(SectionId, CheckReleased, WaitSection, KxIidOf<Interface>(), reinterpret_cast<void**>(out)); \
    });                                                                                                  \
  }

// The two flags stand in the order released check, then wait for the section. A new section needs
// one more line here; its id and interface must belong together, since the cast to void** keeps
// the compiler from noticing a mismatch. Where IDispatch is named, the caller has to query for the
// richer interface itself. The macro is undefined after the last use, so it stays local to these
// getters.
KX_SECTION_GETTER(get_Fields, ICustomizationFields, Id::kFields, true, true)
KX_SECTION_GETTER(get_Lists, ICustomizationLists, Id::kLists, true, true)
KX_SECTION_GETTER(get_Permissions, ICustomizationPermissions, Id::kPermissions, false, false)
KX_SECTION_GETTER(get_Users, ICustomizationUsers, Id::kUsers, true, true)
KX_SECTION_GETTER(get_UsersGroups, ICustomizationUsersGroups, Id::kGroups, true, true)
KX_SECTION_GETTER(get_Actions, ICustomizationActions, Id::kActions, false, true)
KX_SECTION_GETTER(get_Modules, ICustomizationModules, Id::kModules, true, true)
KX_SECTION_GETTER(get_MailConditions, ICustomizationMailConditions, Id::kMailConditions, true, true)
KX_SECTION_GETTER(get_Types, IDispatch, Id::kTypes, true, true)
KX_SECTION_GETTER(get_RBT, ICustomizationRBT, Id::kRBT, true, true)
KX_SECTION_GETTER(get_Workflow, ICustomizationWorkflow, Id::kWorkflow, true, true)
KX_SECTION_GETTER(get_EntityAttributes, ICustomizationEntityAttributes, Id::kEntityAttributes, true, true)
KX_SECTION_GETTER(get_Relations, ICustomizationRelations, Id::kRelations, true, true)
KX_SECTION_GETTER(get_KPITypes, ICustomizationKPITypes, Id::kKPITypes, true, true)
KX_SECTION_GETTER(get_ReportProjectTemplates, ICustomizationReportProjectTemplates, Id::kReportProjectTemplates,
                  true, true)
KX_SECTION_GETTER(get_EntitiesMetadata, ICustomizationEntitiesMetadata, Id::kEntitiesMetadata, true, true)
KX_SECTION_GETTER(get_BusinessViews, ICustomizationBusinessViews, Id::kBusinessViews, false, true)
KX_SECTION_GETTER(GetBreakdownTypes, IDispatch, Id::kBreakdownTypes, true, true)

#undef KX_SECTION_GETTER
