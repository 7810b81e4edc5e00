// The two simple-key folder trees: their folder and tree-manager classes, each its coclass's
// skeleton (instances_folders.idl) over the shared body bound to its tree's row, and the makers the
// module installs on the connection.
#pragma once

#include "instances/folders/hierarchy_folder.h"
#include "instances/folders/hierarchy_tree_manager_object.h"
#include "instances_folders_classes.h"

class CApplicationEntityFolder
    : public CComBaseHierarchyFolder<KxImplements_ApplicationEntityFolder<CApplicationEntityFolder>,
                                     kApplicationEntityTree> {};

class CChangeEntityFolder
    : public CComBaseHierarchyFolder<KxImplements_ChangeEntityFolder<CChangeEntityFolder>, kChangeEntityTree> {};

class CApplicationEntityTreeManager
    : public CComBaseHierarchyTreeManager<KxImplements_ApplicationEntityTreeManager<CApplicationEntityTreeManager>,
                                          kApplicationEntityTree> {};

class CChangeEntityTreeManager
    : public CComBaseHierarchyTreeManager<KxImplements_ChangeEntityTreeManager<CChangeEntityTreeManager>,
                                          kChangeEntityTree> {};

namespace Global {

// The makers of the connection's two tree-manager properties (further_service_makers.h).
HRESULT MakeApplicationEntityTreeManager(const CRemApiLinkXPtr& link, CBaseHierarchyTreeManager* folders,
                                         IDispatch** manager);
HRESULT MakeChangeEntityTreeManager(const CRemApiLinkXPtr& link, CBaseHierarchyTreeManager* folders,
                                    IDispatch** manager);

}  // namespace Global
