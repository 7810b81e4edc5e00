// A test-plan tree manager double over a small tree of named folders, installed as the tree
// manager maker. Every call is recorded ("NodeByPath Subject\A", "FindChildNode X", "Refresh",
// ...) with the root's test filter as the search saw it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "connection/tree_manager_seam.h"
#include "kx/com/comptr.h"

namespace tm_double {

struct Folder {
  LONG id = 0;
  std::u16string name;
  TreeNodeKind kind = TreeNodeKind::Subject;
  std::vector<LONG> children;
};

struct Tree {
  std::map<LONG, Folder> folders;
  LONG rootId = 2;
  std::u16string testFilter;  // the root's filter
  std::vector<std::u16string> calls;
  // The root's filter each search call saw.
  std::vector<std::u16string> filtersSeen;
  HRESULT managerFailure = S_OK;  // the maker answers it when set
  // With handOutObjects, the nodes and the manager hand out one object each (made on first
  // request, kept here, the manager's under id 0); else their Object answers E_NOTIMPL.
  bool handOutObjects = false;
  std::map<LONG, CComPtr<IDispatch>> objects;
};
extern Tree tree;

// Empties the tree and installs the maker; Uninstall restores the one before.
void Install();
void Uninstall();
// The object handed out for a node id (0: the manager), made on first request.
IDispatch* ObjectOf(LONG id);
// Adds a folder below its father (0: none).
void Add(LONG id, LONG father, const std::u16string& name, TreeNodeKind kind = TreeNodeKind::Subject);

}  // namespace tm_double
