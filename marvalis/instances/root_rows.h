// The factory classes on the root level: their maps, late-bound orders and error-information lists
// come from their coclasses (idl/marvalis/instances_rows_root.idl), the tables and type codes from
// their rows of the object types: through the creator for a class the link makes by value, at
// construction for the others (framework/factory_type.h; the owner-bound ones' through their rows
// of factory_facts.txt). The parameter values' factory alone takes its table at start-up.
// Their entity classes come with later folders and are declared only.
#pragma once

#include "instances/factory_facts.h"
#include "framework/factory_list.h"
#include "instances/bug_link_factory.h"
#include "instances/coverage_factory.h"
#include "instances/related_test_records.h"
#include "instances/step_factory.h"
#include "instances_rows_root_classes.h"
#include "kx/bstr.h"
#include "runtime/names/name_constants.h"

// The host factory's lists are the hosts' list (one IDispatch reaching IFactoryList alone).
template <>
struct KxFactoryListOfHosts<CHost> : std::true_type {};

// The link factories of defects (bug_link_factory.h); the target type each one sends is its row's.
class CAll2BugLinkFactory : public CBaseBugLinkFactory<KxImplements_LinkFactory<CAll2BugLinkFactory>> {};
class CBug2OthersLinkFactory : public CBaseBugLinkFactory<KxImplements_LinkFactory<CBug2OthersLinkFactory>> {};

// The step factories of a run (step_factory.h): an ordinary run's steps are listed a page of the
// registered step range at a time (its row's fetch range), a business-process run's all at once (FetchAllRange as the
// configuration has it at the fetch).
class CStepFactory : public CBaseStepFactory<KxImplements_StepFactory<CStepFactory>> {};
class CBPStepFactory : public CBaseStepFactory<KxImplements_BPStepFactory<CBPStepFactory>> {
 public:
  LONG GetFetchLimit() override { return Global::GetModuleValues().fetchAllRange; }
};

// The coverage factories (coverage_factory.h): of a covering entity, and of a requirement.
class CCoverageFactory : public CBaseCoverageFactory<KxImplements_CoverageFactory<CCoverageFactory>> {
 public:
  CCoverageFactory() : CBaseCoverageFactory(false) {}
};
// A requirement's coverage: not the full coverage, no cycle context list until one is given.
class CReqCoverageFactory : public CBaseCoverageFactory<KxImplements_ReqCoverageFactory<CReqCoverageFactory>> {
 public:
  CReqCoverageFactory() : CBaseCoverageFactory(true) {}
  bool FullCoverage() const { return fullCoverage_; }

 private:
  bool fullCoverage_ = false;
};

class CBPStepParamFactory : public KxImplements_BPStepParamFactory<CBPStepParamFactory> {};
class CComponentParamFactory : public KxImplements_ComponentParamFactory<CComponentParamFactory> {};
class CComponentStepFactory : public KxImplements_ComponentStepFactory<CComponentStepFactory> {};
// The conditions' own list comes with their class ("NewList of the CONDITION factory is not
// available."); the grouped list entry runs the shared list operation.
class CConditionFactory : public KxImplements_ConditionFactory<CConditionFactory> {
 public:
  HRESULT NewList(BSTR, IList** list) override {
    if (list) *list = nullptr;
    return KxImpl().LeftOpen(u"NewList");
  }
};
// Its replies carry the related tests' records as the steps' do (related_test_records.h).
class CDesignStepFactory : public KxRelatedTestRecords<KxImplements_DesignStepFactory<CDesignStepFactory>> {};
class CHostFactory : public KxImplements_HostFactory<CHostFactory> {};
class CHostGroupFactory : public KxImplements_HostGroupFactory<CHostGroupFactory> {};
class CReq2ReqTraceFactory : public KxImplements_ReqTraceFactory<CReq2ReqTraceFactory> {};
// The last-run lookup comes with the runs: E_NOTIMPL "The last run of a test is not available yet.".
class CRunFactory : public KxImplements_RunFactory<CRunFactory> {
 public:
  HRESULT GetLastRun(LONG, LONG, LONG, IDispatch** run) override {
    if (run) *run = nullptr;
    return KxMethodError(E_NOTIMPL, u"The last run of a test is not available yet.");
  }
};
