// CKxBaseChildField: the owned kind whose entities are nodes of a tree with a name (a folder
// under its parent folder). A new entity posts its name as its key; its path is its parent's path,
// "\" and its name. As a node it is a leaf: no children. CKxBaseTreeField gives nodes children.
//
// The members the entity's ISysTreeNode members call: get_Path, NewList, get_Child, get_Count.
#pragma once

#include "framework/kx_base_owned_field.h"

struct IList;
struct ISysTreeNode;

class CKxBaseChildField : public CKxBaseOwnedField {
 public:
  explicit CKxBaseChildField(const CObjectTypeInfo* type) : CKxBaseOwnedField(type) {}

  // The name field.
  HRESULT BuildKeyRecord(CKeyRecord& key) override;
  // The field that holds the node's name.
  virtual CBstr NameFieldName() = 0;

  // The node's path: the parent's path, "\" and the name; the name alone without a parent. The
  // failure of a call on another object keeps its HRESULT and names "CKxBaseChildField::<table>"
  // and "get_Path" as its source.
  virtual HRESULT get_Path(BSTR* path, const CRemApiLinkXPtr& link);
  // A leaf: a new empty list.
  virtual HRESULT NewList(IList** children, const CRemApiLinkXPtr& link);
  // A leaf: 1023 "Node has no children." (E_POINTER for a null out).
  virtual HRESULT get_Child(LONG index, ISysTreeNode** child, const CRemApiLinkXPtr& link);
  // A leaf: 0.
  virtual HRESULT get_Count(LONG* count, const CRemApiLinkXPtr& link);
};
