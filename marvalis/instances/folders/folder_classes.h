// The two simple-key folder trees: their folder and tree-manager classes, each the shared body over
// its tree's row with the composition of its coclass, and the makers the module installs on the
// connection.
#pragma once

#include "instances/folders/hierarchy_folder.h"
#include "instances/folders/hierarchy_tree_manager_object.h"
#include "kx/com/coclass.h"

class CApplicationEntityFolder : public CComBaseHierarchyFolder<CApplicationEntityFolder, kApplicationEntityTree> {
  KX_COCLASS(CApplicationEntityFolder, ApplicationEntityFolder)
};

class CChangeEntityFolder : public CComBaseHierarchyFolder<CChangeEntityFolder, kChangeEntityTree> {
  KX_COCLASS(CChangeEntityFolder, ChangeEntityFolder)
};

class CApplicationEntityTreeManager
    : public CComBaseHierarchyTreeManager<CApplicationEntityTreeManager, kApplicationEntityTree> {
  KX_COCLASS(CApplicationEntityTreeManager, ApplicationEntityTreeManager)
};

class CChangeEntityTreeManager : public CComBaseHierarchyTreeManager<CChangeEntityTreeManager, kChangeEntityTree> {
  KX_COCLASS(CChangeEntityTreeManager, ChangeEntityTreeManager)
};

namespace Global {

// The makers of the connection's two tree-manager properties (further_service_makers.h).
HRESULT MakeApplicationEntityTreeManager(const CRemApiLinkXPtr& link, CBaseHierarchyTreeManager* folders,
                                         IDispatch** manager);
HRESULT MakeChangeEntityTreeManager(const CRemApiLinkXPtr& link, CBaseHierarchyTreeManager* folders,
                                    IDispatch** manager);

}  // namespace Global
