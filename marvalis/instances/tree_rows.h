// The child and tree factory and entity classes: their maps, late-bound orders and
// error-information lists come from their coclasses (idl/marvalis/instances_rows_tree.idl), their
// tables and type codes from their rows of the factory classes.
#pragma once

#include "instances/factory_facts.h"
#include "instances/favorites_public_flag.h"
#include "instances/test_folder_rows.h"
#include "instances/versioned_entity_row.h"
#include "instances_rows_tree_classes.h"

class CAnalysisItem : public KxImplements_AnalysisItem<CAnalysisItem> {};
class CDashboardPage : public KxImplements_DashboardPage<CDashboardPage> {};
class CFavorite : public KxImplements_Favorite<CFavorite> {};
class CAnalysisItemFolder : public KxImplements_AnalysisItemFolder<CAnalysisItemFolder> {};
// A business process model is versioned (versioned_entity_row.h).
class CBPModel : public KxVersionedEntityRow<KxImplements_BPModel<CBPModel>> {
 public:
  // Global::ConvertEntityToTestSet over the model's link (instances/convert_to_test_set.h).
  HRESULT ConvertEntityToTestSet(LONG fatherId, BSTR name, BSTR testFilter, BSTR groupBy, LONG* folderId) override;

 protected:
  const WCHAR* VersionPrefix() const override { return u"BPMM"; }
};
class CBPModelFolder : public KxImplements_BPModelFolder<CBPModelFolder> {};
// A comparison node has no name field: its text is a new empty text.
class CComparisonNode : public KxImplements_ComparisonNode<CComparisonNode> {
 public:
  HRESULT ToString(BSTR* text) override {
    if (!text) return E_POINTER;
    *text = SysAllocString(u"");
    return *text ? S_OK : E_OUTOFMEMORY;
  }
};
class CDashboardFolder : public KxImplements_DashboardFolder<CDashboardFolder> {};
class CFavoriteFolder : public KxImplements_FavoriteFolder<CFavoriteFolder> {};
class CTestLabFolder : public KxImplements_TestLabFolder<CTestLabFolder> {};
class CZnResourceFolder : public KxImplements_ZnResourceFolder<CZnResourceFolder> {};

// The child and tree factories order a list without an order of its own by their name field
// (ListNameField); the process-model factories have none.
class CAnalysisItemFactory : public KxImplements_AnalysisItemFactory<CAnalysisItemFactory> {
 public:
  const WCHAR* ListNameField() override { return u"AI_NAME"; }
};
class CDashboardPageFactory : public KxImplements_DashboardPageFactory<CDashboardPageFactory> {
 public:
  const WCHAR* ListNameField() override { return u"DP_NAME"; }
};
class CFavoriteFactory : public KxImplements_FavoriteFactory<CFavoriteFactory>, public KxFavoritesPublicFlag {
 public:
  const WCHAR* ListNameField() override { return u"FAV_NAME"; }
};
class CAnalysisItemFolderFactory : public KxImplements_AnalysisItemFolderFactory<CAnalysisItemFolderFactory> {
 public:
  const WCHAR* ListNameField() override { return u"AIF_NAME"; }
};
class CBPModelFactory : public KxImplements_BPModelFactory<CBPModelFactory> {};
class CBPModelFolderFactory : public KxImplements_BPModelFolderFactory<CBPModelFolderFactory> {};
class CComparisonNodeFactory : public KxImplements_ComparisonNodeFactory<CComparisonNodeFactory> {
 public:
  const WCHAR* ListNameField() override { return u"CNO_ENTITY_NAME"; }
};
class CDashboardFolderFactory : public KxImplements_DashboardFolderFactory<CDashboardFolderFactory> {
 public:
  const WCHAR* ListNameField() override { return u"DF_NAME"; }
};
class CFavoriteFolderFactory : public KxImplements_FavoriteFolderFactory<CFavoriteFolderFactory>,
                               public KxFavoritesPublicFlag {
 public:
  const WCHAR* ListNameField() override { return u"FF_NAME"; }
};
class CTestLabFolderFactory : public KxImplements_TestLabFolderFactory<CTestLabFolderFactory> {
 public:
  const WCHAR* ListNameField() override { return u"CF_ITEM_NAME"; }
};
class CZnResourceFolderFactory : public KxImplements_ZnResourceFolderFactory<CZnResourceFolderFactory> {
 public:
  const WCHAR* ListNameField() override { return u"RFO_NAME"; }
};
