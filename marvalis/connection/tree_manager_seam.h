// The test-plan tree manager: one seam for everyone who needs it. The field value checks and
// reads find its subject nodes (by path, by id, as the named root) and work on a root node (name,
// test filter, child searches, refresh); the link's tree-manager getter hands out the manager
// object a client sees. The subject-tree layer installs the maker when it is built; until then
// asking for the manager fails with "The test-plan tree manager is not available.".
//
// Nodes are counted (AddRef/Release) and hand out the object a client sees through Object.
// A missing node answers KxOLE_NONODE (1023) or KxOLE_INVALIDNODEID (1022).
#pragma once

#include <vector>

#include "kx/com/comptr.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;

// What kind of folder a node stands for: the by-code tree fields accept only their own kind.
enum class TreeNodeKind { Subject, TestSetFolder, Other };

class ITestPlanNodeSeam {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual TreeNodeKind Kind() = 0;
  virtual HRESULT Name(CBstr& name) = 0;
  virtual HRESULT NodeID(LONG& id) = 0;
  // The filter text that narrows the children searches to folders holding matching tests.
  virtual HRESULT TestFilter(CBstr& filter) = 0;
  virtual HRESULT SetTestFilter(const CBstr& filter) = 0;
  // The child with that name (one reference for the caller), or the search's failure.
  virtual HRESULT FindChildNode(const CBstr& name, ITestPlanNodeSeam** child) = 0;
  // The folders below the node whose name matches the pattern exactly, in the tree's order.
  virtual HRESULT FindChildrenExact(const CBstr& pattern, bool matchCase, const CBstr& filter,
                                    std::vector<CComPtr<ITestPlanNodeSeam>>& children) = 0;
  // Reads the node's folder again from the server.
  virtual HRESULT Refresh() = 0;
  // The node object a client sees (one reference for the caller).
  virtual HRESULT Object(IDispatch** object) = 0;

 protected:
  virtual ~ITestPlanNodeSeam() = default;
};

class ITestPlanTreeSeam {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // The root when its name matches without regard to case, else 1023 "Node not found.".
  virtual HRESULT TreeRoot(const CBstr& name, ITestPlanNodeSeam** root) = 0;
  // "\" separates the levels; the first level names the root.
  virtual HRESULT NodeByPath(const CBstr& path, ITestPlanNodeSeam** node) = 0;
  virtual HRESULT NodeById(LONG id, ITestPlanNodeSeam** node) = 0;
  // The node behind a node object a client hands in; 1023 for an object that is no node.
  virtual HRESULT NodeOfObject(IDispatch* object, ITestPlanNodeSeam** node) = 0;
  // The tree manager object a client sees (one reference for the caller).
  virtual HRESULT Object(IDispatch** object) = 0;

 protected:
  virtual ~ITestPlanTreeSeam() = default;
};

namespace Global {

// Makes the test-plan tree manager of the link, one reference for the caller. The manager takes
// what it reads the tree through (the link's test-folder factory) from the link itself, and
// answers that factory's failure.
typedef HRESULT (*TreeManagerMaker)(const CRemApiLinkXPtr& link, ITestPlanTreeSeam** manager);

// Installs the maker (null removes it). Returns the one installed before.
TreeManagerMaker SetTreeManagerMaker(TreeManagerMaker maker);

// E_POINTER for a null output; E_NOTIMPL, with the error information "The test-plan tree manager
// is not available.", while no maker is installed; else the maker's answer.
[[nodiscard]] HRESULT GetTreeManager(const CRemApiLinkXPtr& link, ITestPlanTreeSeam** manager);

}  // namespace Global
