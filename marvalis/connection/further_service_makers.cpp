/*
 * Keeps one installable maker for each of seven services and creates the service through it. A Set
 * function puts a maker into the service's slot and passes back what Install returns; the matching
 * Create function forwards its arguments and the out pointer to the slot's Make. The slots are the
 * only state, so a maker has to be installed before its Create function can deliver an object.
 */
#include "connection/further_service_makers.h"

#include "runtime/containers/maker_slot.h"

namespace Global {

namespace {

// The template arguments are the interface made, then the maker's parameters in order, without the
// out pointer that ends each call. constinit makes the slots ready before dynamic initialisation
// starts, so a maker may be installed that early.
constinit CMakerSlot<IDispatch, const CRemApiLinkXPtr&, CBaseHierarchyTreeManager*> g_applicationTrees(
    u"The application entity tree manager is not available.");
// Same type as the slot above, so the compiler would not notice if a Set or Create function used
// the wrong one of the two.
constinit CMakerSlot<IDispatch, const CRemApiLinkXPtr&, CBaseHierarchyTreeManager*> g_changeTrees(
    u"The change entity tree manager is not available.");
// The connection comes first here and the link is a pointer; the policy and template slots take
// the link first, by reference.
constinit CMakerSlot<IDispatch, IKxConnection5*, const CRemApiLinkXPtr*> g_reports(
    u"The report manager is not available.");
constinit CMakerSlot<IDispatch, const CRemApiLinkXPtr&> g_excelReports(
    u"The business views Excel report manager is not available.");
// Takes the project data besides the link and makes a typed interface, not an IDispatch.
constinit CMakerSlot<_IDateConverter2, CProjectData*, const CRemApiLinkXPtr&> g_dates(
    u"The date converter is not available.");
constinit CMakerSlot<IPolicyStatus, const CRemApiLinkXPtr&, IKxConnection4*> g_policy(
    u"The template policy status is not available.");
constinit CMakerSlot<ITemplateManager, const CRemApiLinkXPtr&, IKxConnection4*> g_templates(
    u"The template manager is not available.");

}  // namespace

HierarchyTreeManagerMaker SetApplicationEntityTreeManagerMaker(HierarchyTreeManagerMaker maker) {
  return g_applicationTrees.Install(maker);
}
HierarchyTreeManagerMaker SetChangeEntityTreeManagerMaker(HierarchyTreeManagerMaker maker) { return g_changeTrees.Install(maker); }
HRESULT CreateApplicationEntityTreeManager(const CRemApiLinkXPtr& link, CBaseHierarchyTreeManager* folders,
                                           IDispatch** manager) {
  return g_applicationTrees.Make(link, folders, manager);
}
HRESULT CreateChangeEntityTreeManager(const CRemApiLinkXPtr& link, CBaseHierarchyTreeManager* folders,
                                      IDispatch** manager) {
  return g_changeTrees.Make(link, folders, manager);
}

ReportManagerMaker SetReportManagerMaker(ReportManagerMaker maker) { return g_reports.Install(maker); }
HRESULT CreateReportManager(IKxConnection5* connection, const CRemApiLinkXPtr* link, IDispatch** manager) {
  return g_reports.Make(connection, link, manager);
}

ExcelReportManagerMaker SetBusinessViewsExcelReportManagerMaker(ExcelReportManagerMaker maker) {
  return g_excelReports.Install(maker);
}
HRESULT CreateBusinessViewsExcelReportManager(const CRemApiLinkXPtr& link, IDispatch** manager) {
  return g_excelReports.Make(link, manager);
}

DateConverterMaker SetDateConverterMaker(DateConverterMaker maker) { return g_dates.Install(maker); }
HRESULT CreateDateConverter(CProjectData* data, const CRemApiLinkXPtr& link, _IDateConverter2** converter) {
  return g_dates.Make(data, link, converter);
}

PolicyStatusMaker SetPolicyStatusMaker(PolicyStatusMaker maker) { return g_policy.Install(maker); }
HRESULT CreatePolicyStatus(const CRemApiLinkXPtr& link, IKxConnection4* connection, IPolicyStatus** status) {
  return g_policy.Make(link, connection, status);
}

TemplateManagerMaker SetTemplateManagerMaker(TemplateManagerMaker maker) { return g_templates.Install(maker); }
HRESULT CreateTemplateManager(const CRemApiLinkXPtr& link, IKxConnection4* connection, ITemplateManager** manager) {
  return g_templates.Make(link, connection, manager);
}

}  // namespace Global
