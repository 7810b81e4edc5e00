// The values that tell the two simple-key folder trees apart: the application-entity folders and
// the change-entity folders. Everything else of the folders and tree managers is one code. The
// folders' object type code (the key of the project's node map) is the code of their table's row
// of the object types (metadata/builtin_object_types.txt), which the folder looks up by the table.
#pragma once

#include "connection/factory_getters.h"
#include "kx/windows.h"

// The exported name constants are pointers set while the module's globals are initialised, so a row
// holds their addresses.
typedef const WCHAR* const* CNameRef;

struct CFolderFieldSets;
struct _IBaseEntityFolder;

struct CFolderTreeRow {
  KxFactoryClass entityFactory;  // the factory class of the entities the folders hold
  CNameRef table;
  CNameRef nameField;
  CNameRef fatherField;
  CNameRef pathField;
  CNameRef orderField;
  CNameRef descriptionField;
  CNameRef sonsField;
  SHORT depthType;
  LONG duplicateNameCode;       // the server's code for a duplicate folder name
  CFolderFieldSets* fieldSets;  // the folder class's field sets, shared by its folders
  // A new, unbound folder of the tree's class, one reference for the caller.
  HRESULT (*makeFolder)(_IBaseEntityFolder** folder);
};

extern const CFolderTreeRow kApplicationEntityTree;
extern const CFolderTreeRow kChangeEntityTree;

// The client-side nodes of every tree: ids and names.
constexpr LONG kRootNodeId = 0;
constexpr LONG kUnattachedNodeId = -2;
constexpr const WCHAR* kRootNodeName = u"Root";
constexpr const WCHAR* kUnattachedNodeName = u"Unattached";
inline bool IsClientNode(LONG id) { return id == kRootNodeId || id == kUnattachedNodeId; }
