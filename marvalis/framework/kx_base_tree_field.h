// CKxBaseTreeField: the child kind whose nodes have children: the items of the lists that the
// node's child factories give for an empty filter, in the order of the factories.
#pragma once

#include <vector>

#include "framework/kx_base_child_field.h"
#include "kx/com/comptr.h"

class CKxBaseTreeField : public CKxBaseChildField {
 public:
  explicit CKxBaseTreeField(const CObjectTypeInfo* type) : CKxBaseChildField(type) {}

  // The factories of the node's children (each counted in the vector).
  virtual HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) = 0;

  // A new list of the node's children.
  HRESULT NewList(IList** children, const CRemApiLinkXPtr& link) override;
  // The child at the 1-based index: E_INVALIDARG below 1; 1023 "Node has no children." without
  // children, 1023 "Child node index out of range." past the last one; E_POINTER for an item
  // that is no object.
  HRESULT get_Child(LONG index, ISysTreeNode** child, const CRemApiLinkXPtr& link) override;
  // The number of the node's children.
  HRESULT get_Count(LONG* count, const CRemApiLinkXPtr& link) override;
};
