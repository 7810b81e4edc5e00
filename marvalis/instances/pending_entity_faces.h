// Faces of entity rows whose bodies come with the layers of their kinds: each member answers
// E_NOTIMPL "<member> is not available yet." with a null out value.
//   KxPendingRepositoryPaths   ISupportAssetsInternal (the storage folders of an asset entity)
//   KxPendingDataFaces         ISupportDataRelation and ISupportParameterValues
// Skeleton: the row's generated skeleton, which registers the faces as parts.
#pragma once

#include "kx/oaidl.h"

template <class Skeleton>
class KxPendingRepositoryPaths : public Skeleton {
 public:
  HRESULT get_ServerRepositoryPath(BSTR* path) override {
    if (path) *path = nullptr;
    return this->KxImpl().NotAvailable(u"ServerRepositoryPath");
  }
  HRESULT get_ClientRepositoryPath(BSTR* path) override {
    if (path) *path = nullptr;
    return this->KxImpl().NotAvailable(u"ClientRepositoryPath");
  }
};

template <class Skeleton>
class KxPendingDataFaces : public Skeleton {
 public:
  HRESULT CreateDataRelation(LONG, VARIANT, IDispatch** relation) override {
    if (relation) *relation = nullptr;
    return this->KxImpl().NotAvailable(u"CreateDataRelation");
  }
  HRESULT GetDataRelation(BSTR, IDispatch** relation) override {
    if (relation) *relation = nullptr;
    return this->KxImpl().NotAvailable(u"GetDataRelation");
  }
  HRESULT GetActiveDataRelation(IDispatch** relation) override {
    if (relation) *relation = nullptr;
    return this->KxImpl().NotAvailable(u"GetActiveDataRelation");
  }
  HRESULT get_ParameterValueFactory(IDispatch** factory) override {
    if (factory) *factory = nullptr;
    return this->KxImpl().NotAvailable(u"ParameterValueFactory");
  }
};
