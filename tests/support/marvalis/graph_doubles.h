// The graph builder of a link and its graph definitions, for the factories' graph tests: the
// builder records the (module, graph type) of each definition it makes and keeps the last one,
// which records the properties set, in order, and whether a filter was given. Install it with
// Global::SetLinkObjectMaker(LinkObjectKind::GraphBuilder, maker) where the maker hands it out.
#pragma once

#include <utility>
#include <vector>

#include "framework_seams_doubles.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/fake_object.h"

namespace kxtest {

class GraphDefinitionDouble : public FakeRoot,
                              public KxNotImplemented<IGraphDefinition, IDispatchImpl<IGraphDefinition>> {
 public:
  BEGIN_COM_MAP(GraphDefinitionDouble)
    COM_INTERFACE_ENTRY(IGraphDefinition)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT put_Property(LONG id, VARIANT value) override {
    set.emplace_back(id, _variant_t(value));
    return S_OK;
  }
  HRESULT put_Filter(IDispatch* filter) override {
    filtered = filter != nullptr;
    return S_OK;
  }
  std::vector<std::pair<LONG, _variant_t>> set;
  bool filtered = false;
};

class GraphBuilderDouble : public FakeRoot, public KxNotImplemented<IGraphBuilder, IDispatchImpl<IGraphBuilder>> {
 public:
  BEGIN_COM_MAP(GraphBuilderDouble)
    COM_INTERFACE_ENTRY(IGraphBuilder)
    COM_INTERFACE_ENTRY(IDispatch)
  END_COM_MAP()
  HRESULT CreateGraphDefinition(LONG module, LONG type, IGraphDefinition** definition) override {
    asked.emplace_back(module, type);
    made = MakeFake<GraphDefinitionDouble>();
    *definition = static_cast<IGraphDefinition*>(made.p);
    made->AddRef();
    return S_OK;
  }
  // The graph is a new builder double: any object will do.
  HRESULT BuildGraph(IGraphDefinition*, IDispatch** graph) override {
    *graph = Hand<IGraphBuilder>(MakeFake<GraphBuilderDouble>());
    return S_OK;
  }
  std::vector<std::pair<LONG, LONG>> asked;
  CComPtr<GraphDefinitionDouble> made;
};

}  // namespace kxtest
