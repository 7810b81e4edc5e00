// The child and tree factory and entity classes: their maps, late-bound orders and
// error-information lists come from their coclasses (idl/marvalis/instances_rows_tree.idl), their
// tables and type codes from their rows of the factory classes.
#pragma once

#include "framework/versioned_entity_support.h"
#include "instances_rows_tree_classes.h"

class CAnalysisItem : public KxImplements_AnalysisItem<CAnalysisItem> {};
class CDashboardPage : public KxImplements_DashboardPage<CDashboardPage> {};
class CFavorite : public KxImplements_Favorite<CFavorite> {};
class CAnalysisItemFolder : public KxImplements_AnalysisItemFolder<CAnalysisItemFolder> {};
// A business process model is versioned: whether it can only be viewed comes from its project;
// its version number, version control and version data wait for the version-control check of
// its project.
class CBPModel : public KxImplements_BPModel<CBPModel> {
 public:
  HRESULT get_VersionNumber(LONG* number) override {
    if (number) *number = 0;
    return KxImpl().NotAvailable(u"VersionNumber");
  }
  HRESULT get_IsViewOnly(VARIANT_BOOL* viewOnly) override {
    if (!viewOnly) return E_POINTER;
    CKxBaseField* data = Data();
    if (!data) return KxImpl().NotBound();
    return CVersionedEntitySupport::get_IsViewOnly(viewOnly, *data);
  }
  HRESULT get_VC(IDispatch** vc) override {
    if (vc) *vc = nullptr;
    return KxImpl().NotAvailable(u"VC");
  }
  HRESULT get_VersionData(IDispatch** data) override {
    if (data) *data = nullptr;
    return KxImpl().NotAvailable(u"VersionData");
  }
};
class CBPModelFolder : public KxImplements_BPModelFolder<CBPModelFolder> {};
class CComparisonNode : public KxImplements_ComparisonNode<CComparisonNode> {};
class CDashboardFolder : public KxImplements_DashboardFolder<CDashboardFolder> {};
class CFavoriteFolder : public KxImplements_FavoriteFolder<CFavoriteFolder> {};
class CTestFolder : public KxImplements_TestFolder<CTestFolder> {};
class CTestLabFolder : public KxImplements_TestLabFolder<CTestLabFolder> {};
class CZnResourceFolder : public KxImplements_ZnResourceFolder<CZnResourceFolder> {};

class CAnalysisItemFactory : public KxImplements_AnalysisItemFactory<CAnalysisItemFactory> {};
class CDashboardPageFactory : public KxImplements_DashboardPageFactory<CDashboardPageFactory> {};
class CFavoriteFactory : public KxImplements_FavoriteFactory<CFavoriteFactory> {};
class CAnalysisItemFolderFactory : public KxImplements_AnalysisItemFolderFactory<CAnalysisItemFolderFactory> {};
class CBPModelFactory : public KxImplements_BPModelFactory<CBPModelFactory> {};
class CBPModelFolderFactory : public KxImplements_BPModelFolderFactory<CBPModelFolderFactory> {};
class CComparisonNodeFactory : public KxImplements_ComparisonNodeFactory<CComparisonNodeFactory> {};
class CDashboardFolderFactory : public KxImplements_DashboardFolderFactory<CDashboardFolderFactory> {};
class CFavoriteFolderFactory : public KxImplements_FavoriteFolderFactory<CFavoriteFolderFactory> {};
class CTestFolderFactory : public KxImplements_TestFolderFactory<CTestFolderFactory> {};
class CTestLabFolderFactory : public KxImplements_TestLabFolderFactory<CTestLabFolderFactory> {};
class CZnResourceFolderFactory : public KxImplements_ZnResourceFolderFactory<CZnResourceFolderFactory> {};
