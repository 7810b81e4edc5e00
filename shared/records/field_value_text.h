// The display text of a field value read from an entity of the object model: a plain value, a
// subject-tree node, a list of nodes or numbers, or a test. Objects are recognised by interface
// id; the members of ISysTreeNode and IList are read early-bound, the test's Name late-bound
// through its dual interface, so no declaration of the test interface is needed here.
//
// A failing member call raises EOleException carrying its HRESULT, with the text of its error
// information when the object gives one (CheckComCall). A null object gives the empty text.
#pragma once

#include <string>
#include <string_view>

#include "kx/oaidl.h"

class IList;
class ISysTreeNode;

// The interface id of the object model's test ({4777BC00-DDBD-4DBD-ACE6-BEAE379E2051}).
extern const IID kTestInterfaceId;

// A VT_DISPATCH value: a node gives TreeNodeText, else a list ListItemsText(list, ";", false),
// else a test TestObjectName, else (and for a null object) "". Any other value: its text by
// VariantChangeType; a value that has none (VT_NULL, an array, ...) raises EOleException.
std::u16string FieldValueToStr(const VARIANT& value, bool pathFlag);

// The node's Path with the flag, else its Name; "" for null.
std::u16string TreeNodeText(bool pathFlag, ISysTreeNode* node);
// The test's Name, read through its IDispatch; "" for null.
std::u16string TestObjectName(IDispatch* test);
// Items 1..Count joined by the separator (before every item but the first): a VT_I4 item its
// decimal text, a node its NodeID with the id flag, else its Name; any other item nothing. "" for
// null.
std::u16string ListItemsText(IList* list, std::u16string_view separator, bool idFlag);
