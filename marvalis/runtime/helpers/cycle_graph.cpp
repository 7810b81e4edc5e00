/*
 * Switches on full-path display for whichever graph axes hold cycle fields.
 * SetCycleGraphProperties runs the same helper for the x-axis and then the group-by field, and
 * IsCycleField decides each case.
 */
#include "runtime/helpers/cycle_graph.h"

#include "kx/com/combstr.h"

namespace Global {

HRESULT IsCycleField(const CBstr& field, _IKxSystemFieldsAccess* systemFields, bool* cycle) {
  if (!cycle) return E_POINTER;
  *cycle = false;
  if (field.IsEmpty()) return S_OK;
  // Tested before the null check below, so this name is recognised without system fields.
  if (lstrcmpiW(field, u"CY_CYCLE") == 0) {
    *cycle = true;
    return S_OK;
  }
  if (!systemFields) return S_OK;
  CComBSTR name(std::u16string_view(field.GetString(), field.GetLength()));
  CComBSTR property(u"SF_IS_BY_CODE");
  CComBSTR value;
  HRESULT hr = systemFields->FieldProperty(name, property, &value);
  if (FAILED(hr)) return hr;
  *cycle = value.View() == u"Y";
  return S_OK;
}

namespace {

HRESULT ShowFullPath(const CBstr& field, IGraphDefinition* graph, _IKxSystemFieldsAccess* systemFields,
                     LONG property) {
  bool cycle = false;
  HRESULT hr = IsCycleField(field, systemFields, &cycle);
  // A field that is not a cycle field leaves here with S_OK, so a null graph matters only when a
  // property must be set.
  if (FAILED(hr) || !cycle) return hr;
  if (!graph) return E_POINTER;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I2;
  value.iVal = -1;
  return graph->put_Property(property, value);
}

}  // namespace

HRESULT SetCycleGraphProperties(const CBstr& xAxisField, IGraphDefinition* graph,
                                _IKxSystemFieldsAccess* systemFields, const CBstr& groupByField) {
  HRESULT hr = ShowFullPath(xAxisField, graph, systemFields, GRAPH_XAXIS_SHOW_FULL_PATH);
  // The group-by field is then not tried; if that later step fails instead, the x-axis setting
  // stays in place.
  if (FAILED(hr)) return hr;
  hr = ShowFullPath(groupByField, graph, systemFields, GRAPH_GROUP_BY_SHOW_FULL_PATH);
  return FAILED(hr) ? hr : S_OK;
}

}  // namespace Global
