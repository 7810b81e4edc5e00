// The objects of higher layers that the connection's further services hand out: the folder-tree
// managers of application and change entities, the report managers, the date converter (a filter
// of the connected project) and the template policy objects. Each layer installs its maker; until
// it does, asking for the object fails with E_NOTIMPL and "... is not available.".
#pragma once

#include "KxAPIOLELib_fwd.h"
#include "kx/windows.h"

class CBaseHierarchyTreeManager;
class CProjectData;
class CRemApiLinkXPtr;

namespace Global {

// A new tree manager over the project's folder registry of its entity type, holding a copy of the
// link; one reference for the caller.
typedef HRESULT (*HierarchyTreeManagerMaker)(const CRemApiLinkXPtr& link, CBaseHierarchyTreeManager* folders,
                                    IDispatch** manager);
HierarchyTreeManagerMaker SetApplicationEntityTreeManagerMaker(HierarchyTreeManagerMaker maker);
HierarchyTreeManagerMaker SetChangeEntityTreeManagerMaker(HierarchyTreeManagerMaker maker);
[[nodiscard]] HRESULT CreateApplicationEntityTreeManager(const CRemApiLinkXPtr& link,
                                                         CBaseHierarchyTreeManager* folders, IDispatch** manager);
[[nodiscard]] HRESULT CreateChangeEntityTreeManager(const CRemApiLinkXPtr& link, CBaseHierarchyTreeManager* folders,
                                                    IDispatch** manager);

// A new report manager given the connection and (null when the connection could not give its
// interface) a copy of the link.
typedef HRESULT (*ReportManagerMaker)(IKxConnection5* connection, const CRemApiLinkXPtr* link, IDispatch** manager);
ReportManagerMaker SetReportManagerMaker(ReportManagerMaker maker);
[[nodiscard]] HRESULT CreateReportManager(IKxConnection5* connection, const CRemApiLinkXPtr* link,
                                          IDispatch** manager);

typedef HRESULT (*ExcelReportManagerMaker)(const CRemApiLinkXPtr& link, IDispatch** manager);
ExcelReportManagerMaker SetBusinessViewsExcelReportManagerMaker(ExcelReportManagerMaker maker);
[[nodiscard]] HRESULT CreateBusinessViewsExcelReportManager(const CRemApiLinkXPtr& link, IDispatch** manager);

// A new filter of no table bound to the project's data and the link, as its date converter.
typedef HRESULT (*DateConverterMaker)(CProjectData* data, const CRemApiLinkXPtr& link, _IDateConverter2** converter);
DateConverterMaker SetDateConverterMaker(DateConverterMaker maker);
[[nodiscard]] HRESULT CreateDateConverter(CProjectData* data, const CRemApiLinkXPtr& link,
                                          _IDateConverter2** converter);

// A new, not yet loaded policy status or template manager holding a copy of the link and the
// connection (counted).
typedef HRESULT (*PolicyStatusMaker)(const CRemApiLinkXPtr& link, IKxConnection4* connection, IPolicyStatus** status);
PolicyStatusMaker SetPolicyStatusMaker(PolicyStatusMaker maker);
[[nodiscard]] HRESULT CreatePolicyStatus(const CRemApiLinkXPtr& link, IKxConnection4* connection,
                                         IPolicyStatus** status);

typedef HRESULT (*TemplateManagerMaker)(const CRemApiLinkXPtr& link, IKxConnection4* connection,
                                        ITemplateManager** manager);
TemplateManagerMaker SetTemplateManagerMaker(TemplateManagerMaker maker);
[[nodiscard]] HRESULT CreateTemplateManager(const CRemApiLinkXPtr& link, IKxConnection4* connection,
                                           ITemplateManager** manager);

}  // namespace Global
