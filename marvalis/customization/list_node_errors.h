// The refusals of the lists section and its lists and nodes: an error code of the type library's
// enumeration with its text, published as the thread's error information.
#pragma once

#include "KxAPIOLELib_fwd.h"
#include "runtime/errors/make_error.h"

inline HRESULT ListNodeError(LONG code, const WCHAR* text) {
  return Global::MakeKxError(code, text, GUID_NULL, GUID_NULL);
}

constexpr const WCHAR* kDeletedNodeText = u"Cannot perform actions on deleted node.";
constexpr const WCHAR* kDeletedNodesText = u"Cannot perform actions on deleted nodes.";
constexpr const WCHAR* kDeletedFatherText = u"Cannot add a child to the previously deleted node";
constexpr const WCHAR* kSameNameText = u"Multiple nodes with the same name.";
