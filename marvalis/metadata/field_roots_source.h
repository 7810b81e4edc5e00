// Where the system fields find the root node of a tree or list field: the test-plan and test-lab
// tree managers, the release-folder and library-folder factories and the customization lists.
// Their layers install the maker of a source when they are built; until then asking for a root
// that needs one fails with a clear error.
#pragma once

#include "kx/windows.h"

class CRemApiLinkXPtr;

// The root sources of one server link. Each answer is a node object with one reference for the
// caller, or a failure (a missing node answers KxOLE_NONODE or KxOLE_INVALIDNODEID).
class IFieldRoots {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Root of the connection's release-folder factory.
  virtual HRESULT ReleaseFolderRoot(IDispatch** node) = 0;
  // Root of the connection's library-folder factory.
  virtual HRESULT LibraryFolderRoot(IDispatch** node) = 0;
  // NodeById of the test-lab tree manager (over the test-set folder factory).
  virtual HRESULT TestLabNode(LONG id, IDispatch** node) = 0;
  // NodeById of the test-plan tree manager.
  virtual HRESULT TestPlanNode(LONG id, IDispatch** node) = 0;
  // RootNode of the customization list with that id.
  virtual HRESULT CustomizationListRoot(LONG listId, IDispatch** node) = 0;

 protected:
  virtual ~IFieldRoots() = default;
};

namespace Global {

// The root sources bound to (a copy of) the link, one reference for the caller.
typedef HRESULT (*FieldRootsMaker)(const CRemApiLinkXPtr& link, IFieldRoots** roots);

// Installs the maker (null removes it). Returns the one installed before.
FieldRootsMaker SetFieldRootsMaker(FieldRootsMaker maker);

// E_POINTER for a null output; E_NOTIMPL, with the error information "Field roots are not
// available.", while no maker is installed; else the maker's answer.
[[nodiscard]] HRESULT CreateFieldRoots(const CRemApiLinkXPtr& link, IFieldRoots** roots);

}  // namespace Global
