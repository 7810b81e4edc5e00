/*
 * Binds the shared folder and tree-manager bodies to two concrete trees. Each tree is described by
 * a constant row naming its table, fields, shared field sets and folder maker; the generic code
 * reads the row and calls the maker when it needs a new folder. The manager makers resolve the
 * project from the link first and create the manager only when that succeeds.
 */
#include "instances/folders/folder_classes.h"

#include "connection/project_data.h"
#include "runtime/names/name_constants.h"

namespace {

// One group of sets per folder class, since a set is filled once and then shared; both rows
// pointing at one group would give the second tree the fields of the first one's table.
CFolderFieldSets g_applicationFolderSets;
CFolderFieldSets g_changeFolderSets;

template <class TFolder>
HRESULT MakeFolder(_IBaseEntityFolder** folder) {
  return KxCreate<TFolder>(folder);
}

// The out pointer is checked first and cleared, so a missing tree or a project that cannot be
// found leaves it null.
template <class TManager>
HRESULT MakeManager(const CRemApiLinkXPtr& link, CBaseHierarchyTreeManager* folders, IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  if (!folders) return E_POINTER;
  ProjectDataRef project;
  HRESULT hr = CProjectData::FindForLink(link, project);
  if (FAILED(hr)) return hr;
  return KxCreate<TManager>(manager, link, folders, project);
}

}  // namespace

// The initialisers are positional, so they must keep the member order of CFolderTreeRow. The last
// two must belong to this tree's own folder class.
const CFolderTreeRow kApplicationEntityTree = {KxFactoryClass::kApplicationEntity,
                                               &APPLICATION_ENTITY_FOLDER_TABLE,
                                               &APPLICATION_ENTITY_FOLDER_NAME,
                                               &APPLICATION_ENTITY_FOLDER_PARENT_ID,
                                               &APPLICATION_ENTITY_FOLDER_PATH,
                                               &APPLICATION_ENTITY_FOLDER_ORDER_ID,
                                               &APPLICATION_ENTITY_FOLDER_DESCRIPTION,
                                               &APPLICATION_ENTITY_FOLDER_NO_OF_SONS,
                                               19,
                                               50055,
                                               &g_applicationFolderSets,
                                               &MakeFolder<CApplicationEntityFolder>};

const CFolderTreeRow kChangeEntityTree = {KxFactoryClass::kChangeEntity,
                                          &CHANGE_ENTITY_FOLDER_TABLE,
                                          &CHANGE_ENTITY_FOLDER_NAME,
                                          &CHANGE_ENTITY_FOLDER_PARENT_ID,
                                          &CHANGE_ENTITY_FOLDER_PATH,
                                          &CHANGE_ENTITY_FOLDER_ORDER_ID,
                                          &CHANGE_ENTITY_FOLDER_DESCRIPTION,
                                          &CHANGE_ENTITY_FOLDER_NO_OF_SONS,
                                          20,
                                          50056,
                                          &g_changeFolderSets,
                                          &MakeFolder<CChangeEntityFolder>};

namespace Global {

HRESULT MakeApplicationEntityTreeManager(const CRemApiLinkXPtr& link, CBaseHierarchyTreeManager* folders,
                                         IDispatch** manager) {
  return MakeManager<CApplicationEntityTreeManager>(link, folders, manager);
}

HRESULT MakeChangeEntityTreeManager(const CRemApiLinkXPtr& link, CBaseHierarchyTreeManager* folders,
                                    IDispatch** manager) {
  return MakeManager<CChangeEntityTreeManager>(link, folders, manager);
}

}  // namespace Global
