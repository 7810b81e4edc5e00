// The object model's factory classes whose shared member bodies differ from the defaults
// (framework/factory_member_bodies.h): the AddItem body, whether a new item takes the owner's id,
// and whether a removal asks the owner check first. Every rows header includes this table before
// its classes; a class not listed takes the defaults (the new-entity AddItem, the item key, no
// owner check). Where a class has steps of its own before a shared body (CAnalysisItemFileFactory,
// CBPComponentFactory), those come with the class's own members.
#pragma once

#include "framework/factory_member_bodies.h"

//                class                                       AddItem                    owner id  owner check  search kind
// owned and dependent factories
KX_FACTORY_BODIES(CAnalysisItemFactory,                      KxAddItemBody::kOwned,     false,    false)
KX_FACTORY_BODIES(CAnalysisItemFileFactory,                  KxAddItemBody::kOwned,     true,     true)
KX_FACTORY_BODIES(CAnalysisItemFolderFactory,                KxAddItemBody::kOwned,     false,    false)
KX_FACTORY_BODIES(CBPComponentFactory,                       KxAddItemBody::kNewEntity, false,    true)
KX_FACTORY_BODIES(CBPIterationFactory,                       KxAddItemBody::kNewEntity, true,     true)
KX_FACTORY_BODIES(CBPIterationParamFactory,                  KxAddItemBody::kNewEntity, true,     true)
KX_FACTORY_BODIES(CBPMLinkFactory,                           KxAddItemBody::kOwned,     true,     false)
KX_FACTORY_BODIES(CBPModelElementFactory,                    KxAddItemBody::kOwned,     false,    false)
KX_FACTORY_BODIES(CBPModelFactory,                           KxAddItemBody::kOwned,     true,     false)
KX_FACTORY_BODIES(CBPModelFolderFactory,                     KxAddItemBody::kOwned,     true,     false)
KX_FACTORY_BODIES(CBPModelPathFactory,                       KxAddItemBody::kOwned,     false,    false)
KX_FACTORY_BODIES(CBPParamFactory,                           KxAddItemBody::kNewEntity, true,     true)
KX_FACTORY_BODIES(CBaselineFactory,                          KxAddItemBody::kOwned,     false,    false, u"LIBRARIES")
KX_FACTORY_BODIES(CComparisonNodeFactory,                    KxAddItemBody::kOwned,     true,     false, u"LIBRARIES")
KX_FACTORY_BODIES(CConfigurationCoverageFactory,             KxAddItemBody::kOwned,     true,     true)
KX_FACTORY_BODIES(CContentDefinitionFactory,                 KxAddItemBody::kOwned,     false,    true)
KX_FACTORY_BODIES(CContentPartFactory,                       KxAddItemBody::kOwned,     false,    true)
KX_FACTORY_BODIES(CContentRootFactory,                       KxAddItemBody::kOwned,     true,     true)
KX_FACTORY_BODIES(CCriterionCoverageFactory,                 KxAddItemBody::kOwned,     true,     true)
KX_FACTORY_BODIES(CDashboardFolderFactory,                   KxAddItemBody::kOwned,     false,    false)
KX_FACTORY_BODIES(CDashboardPageFactory,                     KxAddItemBody::kOwned,     false,    false)
KX_FACTORY_BODIES(CDashboardPageItemFactory,                 KxAddItemBody::kOwned,     true,     true)
KX_FACTORY_BODIES(CFacetFactory,                             KxAddItemBody::kNewEntity, false,    true)
KX_FACTORY_BODIES(CFavoriteFactory,                          KxAddItemBody::kOwned,     false,    false)
KX_FACTORY_BODIES(CFavoriteFolderFactory,                    KxAddItemBody::kOwned,     false,    false)
KX_FACTORY_BODIES(CKPIFactory,                               KxAddItemBody::kOwned,     false,    true)
KX_FACTORY_BODIES(CKPIMilestoneScopeItemFactory,             KxAddItemBody::kOwned,     true,     true)
KX_FACTORY_BODIES(CMilestoneFactory,                         KxAddItemBody::kOwned,     true,     true)
KX_FACTORY_BODIES(CMilestoneScopeItemFactory,                KxAddItemBody::kOwned,     true,     true)
KX_FACTORY_BODIES(CPublicEntityKeyFactory,                   KxAddItemBody::kOwned,     false,    true)
KX_FACTORY_BODIES(CResultFactory,                            KxAddItemBody::kOwned,     true,     true)
KX_FACTORY_BODIES(CRunCriterionFactory,                      KxAddItemBody::kNewEntity, true,     true)
KX_FACTORY_BODIES(CRunIterationFactory,                      KxAddItemBody::kOwned,     true,     false)
KX_FACTORY_BODIES(CScopeItemFactory,                         KxAddItemBody::kOwned,     true,     true)
KX_FACTORY_BODIES(CTaskLogFactory,                           KxAddItemBody::kNewEntity, true,     false)
KX_FACTORY_BODIES(CTestConfigFactory,                        KxAddItemBody::kOwned,     true,     true)
KX_FACTORY_BODIES(CTestCriterionFactory,                     KxAddItemBody::kOwned,     true,     true)
KX_FACTORY_BODIES(CTestFolderFactory,                        KxAddItemBody::kOwned,     true,     false)
KX_FACTORY_BODIES(CTestLabFolderFactory,                     KxAddItemBody::kOwned,     true,     false)
KX_FACTORY_BODIES(CThresholdValueFactory,                    KxAddItemBody::kOwned,     false,    true)
KX_FACTORY_BODIES(CZnResourceFolderFactory,                  KxAddItemBody::kNewEntity, true,     false)
// the simple-key classes that add items themselves
KX_FACTORY_BODIES(CAnalysisSegmentFactory,                   KxAddItemBody::kSimpleKey, false,    false)
KX_FACTORY_BODIES(CBaselineRootFactory,                      KxAddItemBody::kSimpleKey, false,    false)
KX_FACTORY_BODIES(CComparisonFactory,                        KxAddItemBody::kSimpleKey, false,    false, u"LIBRARIES")
KX_FACTORY_BODIES(CKPIDefinitionFactory,                     KxAddItemBody::kSimpleKey, false,    false)
KX_FACTORY_BODIES(CReportToReportProjectTemplateLinkFactory, KxAddItemBody::kSimpleKey, false,    false)
KX_FACTORY_BODIES(CReportUserTemplateFactory,                KxAddItemBody::kSimpleKey, false,    false)
KX_FACTORY_BODIES(CTarnEnvironmentFactory,                   KxAddItemBody::kSimpleKey, false,    false)
KX_FACTORY_BODIES(CTestParameterFactory,                     KxAddItemBody::kSimpleKey, false,    false)
// the extension stubs over the owned levels (their AddItem is the extension's)
KX_FACTORY_BODIES(KxBaseChildFactoryStub,                    KxAddItemBody::kNewEntity, true,     false)
KX_FACTORY_BODIES(KxBaseDependentFactoryStub,                KxAddItemBody::kNewEntity, true,     true)
KX_FACTORY_BODIES(KxBaseTreeFactoryStub,                     KxAddItemBody::kNewEntity, true,     false)
