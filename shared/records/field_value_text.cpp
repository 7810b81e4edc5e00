/*
 * Turns a VARIANT field value into display text. FieldValueToStr asks a dispatch value for one
 * interface after another and passes it to the function for the first that answers; other values
 * are converted by ValueText. Strings from the node getters go through TakeText, which frees them,
 * and the results of those getters and the list's go through CheckComCall before they are used.
 */
#include "records/field_value_text.h"

#include "framework_seams.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_call.h"
#include "kx/format.h"
#include "text/exceptions.h"
#include "users/com_reads.h"

const IID kTestInterfaceId = {0x4777BC00, 0xDDBD, 0x4DBD, {0xAC, 0xE6, 0xBE, 0xAE, 0x37, 0x9E, 0x20, 0x51}};

namespace {

// The object of a VT_DISPATCH or VT_UNKNOWN value as interface `iid`; null when it is none.
template <class I>
CComPtr<I> ObjectAs(const VARIANT& value, REFIID iid) {
  IUnknown* object = value.vt == VT_DISPATCH  ? static_cast<IUnknown*>(value.pdispVal)
                     : value.vt == VT_UNKNOWN ? value.punkVal
                                              : nullptr;
  CComPtr<I> result;
  // QueryInterface adds a reference on success, and the returned pointer owns it.
  if (object && SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(&result)))) return result;
  return nullptr;
}

// Takes ownership of the BSTR: copies it by its stored length, so embedded zeros survive, then
// frees it. Null is a valid empty BSTR and gives an empty string.
std::u16string TakeText(BSTR text) {
  std::u16string result(text ? text : u"", text ? SysStringLen(text) : 0);
  SysFreeString(text);
  return result;
}

std::u16string NodeName(ISysTreeNode& node) {
  BSTR name = nullptr;
  CheckComCall(node.get_Name(&name), u"ISysTreeNode.Name", &node, KxIidOf<ISysTreeNode>());
  return TakeText(name);
}

std::u16string ValueText(const VARIANT& value) {
  _variant_t text;
  const HRESULT result = VariantChangeType(&text, &value, 0, VT_BSTR);
  if (FAILED(result))
    throw EOleException(KxFormat(u"A value of type %u has no text", unsigned{value.vt}), result, u"", u"");
  return text.bstrVal ? std::u16string(text.bstrVal, SysStringLen(text.bstrVal)) : std::u16string();
}

}  // namespace

std::u16string FieldValueToStr(const VARIANT& value, bool pathFlag) {
  // The test is for exactly VT_DISPATCH: a VT_UNKNOWN value is converted as plain here, although
  // ObjectAs accepts one as a list item.
  if (value.vt != VT_DISPATCH) return ValueText(value);
  // The order decides for an object that supports several of these interfaces: the first match
  // wins.
  if (CComPtr<ISysTreeNode> node = ObjectAs<ISysTreeNode>(value, KxIidOf<ISysTreeNode>()))
    return TreeNodeText(pathFlag, node);
  if (CComPtr<IList> list = ObjectAs<IList>(value, KxIidOf<IList>())) return ListItemsText(list, u";", false);
  if (CComPtr<IDispatch> test = ObjectAs<IDispatch>(value, kTestInterfaceId)) return TestObjectName(test);
  return u"";
}

std::u16string TreeNodeText(bool pathFlag, ISysTreeNode* node) {
  if (!node) return u"";
  if (!pathFlag) return NodeName(*node);
  BSTR path = nullptr;
  CheckComCall(node->get_Path(&path), u"ISysTreeNode.Path", node, KxIidOf<ISysTreeNode>());
  return TakeText(path);
}

std::u16string TestObjectName(IDispatch* test) {
  if (!test) return u"";
  try {
    return ValueText(KxDispatchCall(test, u"Name", DISPATCH_PROPERTYGET));
  } catch (const _com_error& error) {
    RaiseComError(error, u"ITest.Name");
  }
}

std::u16string ListItemsText(IList* list, std::u16string_view separator, bool idFlag) {
  if (!list) return u"";
  LONG count = 0;
  CheckComCall(list->get_Count(&count), u"IList.Count", list, KxIidOf<IList>());
  std::u16string text;
  for (LONG position = 1; position <= count; ++position) {
    // The separator is added before the item's type is known, so an item without text still leaves
    // its place: 5, a string and 7 joined by ";" give "5;;7".
    if (position > 1) text += separator;
    _variant_t item;
    CheckComCall(list->get_Item(position, item.GetAddress()), u"IList.Item", list, KxIidOf<IList>());
    if (item.vt == VT_I4) {
      text += KxFormat(u"%d", item.lVal);
    } else if (CComPtr<ISysTreeNode> node = ObjectAs<ISysTreeNode>(item, KxIidOf<ISysTreeNode>())) {
      if (!idFlag) {
        text += NodeName(*node);
        continue;
      }
      LONG id = 0;
      CheckComCall(node->get_NodeID(&id), u"ISysTreeNode.NodeID", node, KxIidOf<ISysTreeNode>());
      text += KxFormat(u"%d", id);
    }
  }
  return text;
}
