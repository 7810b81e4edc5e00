/*
 * Builds a graph in a chain of COM calls: the link gives a builder, the builder a definition, and
 * the filled definition goes back to the same builder. A failing step ends the chain with its
 * result, and the smart pointers release what was made so far. Only a filter that cannot be read
 * may be passed over.
 */
#include "framework/factory_graph.h"

#include "connection/project_object_makers.h"
#include "framework_seams.h"
#include "metadata/project_system_fields.h"
#include "metadata/system_fields.h"
#include "runtime/helpers/cycle_graph.h"
#include "runtime/helpers/filter_from_variant.h"

namespace Global {

HRESULT BuildFactoryGraph(const CRemApiLinkXPtr& link, LONG module, LONG graphType,
                          const std::vector<KxGraphProperty>& properties, bool fullPathLast, const CBstr& xAxisField,
                          const CBstr& groupByField, VARIANT_BOOL showFullPath, const VARIANT& filter,
                          bool filterRequired, IDispatch** graph) {
  if (!graph) return E_POINTER;
  *graph = nullptr;
  CComPtr<IDispatch> made;
  HRESULT hr = CreateLinkObject(LinkObjectKind::GraphBuilder, link, &made);
  if (FAILED(hr)) return hr;
  CComPtr<IGraphBuilder> builder;
  hr = made->QueryInterface(KxIidOf<IGraphBuilder>(), reinterpret_cast<void**>(&builder));
  if (FAILED(hr)) return hr;
  CComPtr<IGraphDefinition> definition;
  hr = builder->CreateGraphDefinition(module, graphType, &definition);
  if (FAILED(hr)) return hr;
  if (!definition) return E_POINTER;
  // Called at most once, from the loop or after it. With no properties and fullPathLast false it
  // is not called.
  auto fullPath = [&]() -> HRESULT {
    // Only VARIANT_TRUE, which is -1, asks for the full path; a caller's 1 does not.
    if (showFullPath != VARIANT_TRUE) return S_OK;
    CComPtr<CSystemFields> fields;
    HRESULT found = GetProjectSystemFields(link, fields);
    if (FAILED(found)) return found;
    return SetCycleGraphProperties(xAxisField, definition, fields, groupByField);
  };
  // The project list is the last property; the full path goes before it, or after it when asked.
  for (size_t i = 0; i < properties.size(); ++i) {
    // With three properties this holds at i = 2, after the first two were set.
    if (i + 1 == properties.size() && !fullPathLast) {
      hr = fullPath();
      if (FAILED(hr)) return hr;
    }
    hr = definition->put_Property(properties[i].id, properties[i].value);
    if (FAILED(hr)) return hr;
  }
  if (fullPathLast) {
    hr = fullPath();
    if (FAILED(hr)) return hr;
  }
  CComPtr<IDispatch> filterObject;
  // A failed conversion and a null filter object are treated alike; filterRequired decides whether
  // that is an error.
  if (SUCCEEDED(FilterFromVariant(filter, &filterObject)) && filterObject) {
    hr = definition->put_Filter(filterObject);
    if (FAILED(hr)) return hr;
  } else if (filterRequired) {
    return E_INVALIDARG;
  } else {
    // No filter object given: the graph is not restricted.
    SetErrorInfo(0, nullptr);
  }
  return builder->BuildGraph(definition, graph);
}

}  // namespace Global
