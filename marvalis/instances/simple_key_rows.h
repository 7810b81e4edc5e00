// The simple-key and owned factory and entity classes: their maps, late-bound orders and
// error-information lists come from their coclasses (idl/marvalis/instances_rows_simple_key.idl),
// their tables and type codes from their rows of the factory classes. The entity classes keep
// their own names (EventLog, Task, ...), the factories the C...Factory of their rows.
#pragma once

#include "instances/factory_facts.h"
#include "instances_rows_simple_key_classes.h"

class CAnalysisSegment : public KxImplements_AnalysisSegment<CAnalysisSegment> {};
class CAnalysisSegmentFactory : public KxImplements_AnalysisSegmentFactory<CAnalysisSegmentFactory> {};

class CComparison : public KxImplements_Comparison<CComparison> {};
class CComparisonFactory : public KxImplements_ComparisonFactory<CComparisonFactory> {};

class CDeletedAssetInfo : public KxImplements_DeletedAssetInfo<CDeletedAssetInfo> {};
class CDeletedAssetInfoFactory : public KxImplements_DeletedAssetInfoFactory<CDeletedAssetInfoFactory> {};

class EventLog : public KxImplements_EventLog<EventLog> {};
class CEventLogFactory : public KxImplements_EventLogFactory<CEventLogFactory> {
 public:
  // The server writes the event log: ITEM_E_NO_ADD (1421) "EventLog entity cannot be added" for
  // any item data, with a null item (refused_factory_items.cpp).
  HRESULT AddItem(VARIANT itemData, IDispatch** item) override;
};

class KPIDefinition : public KxImplements_KPIDefinition<KPIDefinition> {};
class CKPIDefinitionFactory : public KxImplements_KPIDefinitionFactory<CKPIDefinitionFactory> {};

class ReportToReportProjectTemplateLink
    : public KxImplements_ReportToReportProjectTemplateLink<ReportToReportProjectTemplateLink> {};
class CReportToReportProjectTemplateLinkFactory
    : public KxImplements_ReportToReportProjectTemplateLinkFactory<CReportToReportProjectTemplateLinkFactory> {};

class ReportUserTemplate : public KxImplements_ReportUserTemplate<ReportUserTemplate> {};
class CReportUserTemplateFactory : public KxImplements_ReportUserTemplateFactory<CReportUserTemplateFactory> {};

class Task : public KxImplements_Task<Task> {};
class CTaskFactory : public KxImplements_TaskFactory<CTaskFactory> {};

// owned
class CBPMLink : public KxImplements_BPMLink<CBPMLink> {};
class CBPMLinkFactory : public KxImplements_BPMLinkFactory<CBPMLinkFactory> {};
