// Stand-ins for what the helper routines call in subsystems that are not built yet: a server link
// with its context flag and transport, an extended-storage object, a test factory, a graph, the
// system fields, a connection's product information, a filter, and the transport's project API.
// Each records what was asked of it; make one with kxtest::MakeFake<T>().
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "connection_seams.h"
#include "connection_seams_doubles.h"
#include "ferrant_api_server_calls.h"
#include "support/marvalis/framework_fakes.h"
#include "framework_seams.h"
#include "framework_seams_doubles.h"
#include "kx/com/comvariant.h"
#include "metadata_filters.h"
#include "metadata_filters_doubles.h"
#include "metadata_seams.h"

namespace fakes {

// The transport's project API: GenericFRecCall answers from `answer` or fails with `result`,
// leaving error information for IKxServerApi as the transport does.
class RemApi : public Fake, public KxServerCalls<IKxServerApi, IKxServerApi>, public ISupportErrorInfo {
 public:
  BEGIN_COM_MAP(RemApi)
    COM_INTERFACE_ENTRY(IKxServerApi)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
  END_COM_MAP()
  HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == IID_IKxServerApi ? S_OK : S_FALSE; }
  HRESULT CallServerRow(const TServerFunctionRow&, const TServerCall&) override { return E_NOTIMPL; }
  HRESULT GenericFRecCall(BSTR FunctionName, BSTR Request, BSTR* Response) override;

#define KX_FAKE_UNUSED(name, ...) \
  HRESULT name(__VA_ARGS__) override { return E_NOTIMPL; }
  KX_FAKE_UNUSED(KxapiRelease)
  KX_FAKE_UNUSED(KxapiInit, BSTR)
  KX_FAKE_UNUSED(KxapiInitEx, BSTR, BSTR*)
  KX_FAKE_UNUSED(PingToServer, BSTR, BSTR*)
  KX_FAKE_UNUSED(Login, BSTR, BSTR*)
  KX_FAKE_UNUSED(Logout)
  KX_FAKE_UNUSED(CancelRequest)
  KX_FAKE_UNUSED(GenericStreamDownloadCall, BSTR, BSTR, BSTR, BSTR*)
  KX_FAKE_UNUSED(GenericStreamUploadCall, BSTR, BSTR, BSTR, BSTR*)
  KX_FAKE_UNUSED(SetLoginMode, VARIANT_BOOL, INT)
  KX_FAKE_UNUSED(Clone, IKxServerApi**)
  KX_FAKE_UNUSED(GenericStreamDownloadCallWithAlternativeTimeout, BSTR, BSTR, BSTR, BSTR, BSTR*)
#undef KX_FAKE_UNUSED

  std::vector<std::u16string> functions;  // the function names sent
  std::vector<std::u16string> requests;
  std::u16string answer = u"{\r\n}\r\n";
  HRESULT result = S_OK;
  std::u16string failureText = u"The server refused the request.";
};

// A server link with the feature-check answers of fakes::Link plus the helper services.
class ServicesLink : public Fake, public _IKxServerLinkServices, public LinkAnswers {
 public:
  BEGIN_COM_MAP(ServicesLink)
    COM_INTERFACE_ENTRY(_IKxServerLinkServices)
    COM_INTERFACE_ENTRY_IID(KxIidOf<_IKxServerLinkAccess>(), _IKxServerLinkServices)
  END_COM_MAP()
  HRESULT UserSession(_IKxUserSessionAccess** session) override { return LinkAnswers::UserSession(session); }
  HRESULT ProjectProperties(IProjectProperties** properties) override {
    return LinkAnswers::ProjectProperties(properties);
  }
  HRESULT ProjectParameter(BSTR name, BSTR* value) override { return LinkAnswers::ProjectParameter(name, value); }
  HRESULT ServerApi(IUnknown** api) override;
  HRESULT ContextFlag(LONG* value) override;
  HRESULT SetContextFlag(LONG value) override;

  CComPtr<IUnknown> transport;
  HRESULT transportResult = S_OK;
  bool hasContext = false;
  LONG contextFlag = 0;
  HRESULT contextResult = S_OK;  // of both context-flag members
  std::vector<LONG> flagsSet;
};

// An extended-storage object: its paths, and the link context's flag when ServerPath was set.
class Storage : public Fake, public KxNotImplemented<IExtendedStorage, IDispatchImpl<IExtendedStorage>> {
 public:
  BEGIN_COM_MAP(Storage)
    COM_INTERFACE_ENTRY(IExtendedStorage)
    COM_INTERFACE_ENTRY2(IDispatch, IExtendedStorage)
  END_COM_MAP()
  HRESULT put_ClientPath(BSTR path) override;
  HRESULT put_ServerPath(BSTR path) override;

  ServicesLink* link = nullptr;  // not owned
  std::vector<std::u16string> clientPaths;
  std::vector<std::u16string> serverPaths;
  LONG flagDuringServerPath = -100;
  HRESULT clientResult = S_OK;
  HRESULT serverResult = S_OK;
};

// A test factory: the filter's request record and the list built from an answer.
class ListSource : public Fake, public _IKxFilteredListSource {
 public:
  BEGIN_COM_MAP(ListSource)
    COM_INTERFACE_ENTRY(_IKxFilteredListSource)
  END_COM_MAP()
  HRESULT FilterRequest(BSTR filter, BSTR* record) override;
  HRESULT ListFromAnswer(BSTR answer, BSTR filter, VARIANT* list) override;

  std::u16string filterRecord = u"{\r\n}\r\n";
  HRESULT filterResult = S_OK;
  std::vector<std::u16string> filtersSeen;
  std::u16string answerSeen, listFilterSeen;
  _variant_t listValue;  // what ListFromAnswer answers
  HRESULT listResult = S_OK;
};

// A graph definition: the properties set, in order.
class Graph : public Fake, public IDispatchImpl<IGraphDefinition> {
 public:
  BEGIN_COM_MAP(Graph)
    COM_INTERFACE_ENTRY(IGraphDefinition)
    COM_INTERFACE_ENTRY2(IDispatch, IGraphDefinition)
  END_COM_MAP()
  HRESULT put_Property(LONG id, VARIANT value) override;
  HRESULT put_Filter(IDispatch*) override { return E_NOTIMPL; }

  std::vector<std::pair<LONG, _variant_t>> set;
  std::map<LONG, HRESULT> failures;  // property id -> failure
};

// The system fields: the SF_IS_BY_CODE property by field name.
class SystemFields : public Fake, public _IKxSystemFieldsAccess {
 public:
  BEGIN_COM_MAP(SystemFields)
    COM_INTERFACE_ENTRY(_IKxSystemFieldsAccess)
  END_COM_MAP()
  HRESULT FieldProperty(BSTR field, BSTR property, BSTR* value) override;

  std::map<std::u16string, std::u16string> byCode;
  std::vector<std::u16string> asked;  // "field/property"
  HRESULT result = S_OK;
};

// A connection and its product information.
class ProductInfo : public Fake, public KxNotImplemented<IProductInfo2, IDispatchImpl<IProductInfo2>> {
 public:
  BEGIN_COM_MAP(ProductInfo)
    COM_INTERFACE_ENTRY(IProductInfo2)
    COM_INTERFACE_ENTRY2(IDispatch, IProductInfo2)
  END_COM_MAP()
  HRESULT get_ZnVersionEx(LONG* major, LONG* minor, LONG* minorMinor, LONG* build) override;

  LONG numbers[4] = {0, 0, 0, 0};
  HRESULT result = S_OK;
};

class Connection : public Fake, public _IKxConnectionAccess {
 public:
  BEGIN_COM_MAP(Connection)
    COM_INTERFACE_ENTRY(_IKxConnectionAccess)
  END_COM_MAP()
  HRESULT ProductInfo(IProductInfo2** info) override;

  CComPtr<fakes::ProductInfo> info;
  HRESULT result = S_OK;
};

// A filter object; QueryInterface for any interface but IUnknown may be made to throw.
class Filter : public Fake, public KxNotImplemented<IKxFilter2, IDispatchImpl<IKxFilter2>> {
 public:
  BEGIN_COM_MAP(Filter)
    COM_INTERFACE_ENTRY_IID(KxIidOf<IUnknown>(), IKxFilter2)  // the identity
    COM_INTERFACE_ENTRY_FUNC_BLIND(0, ThrowWhenAsked)
    COM_INTERFACE_ENTRY(IKxFilter2)
    COM_INTERFACE_ENTRY2(IDispatch, IKxFilter2)
  END_COM_MAP()
  static HRESULT ThrowWhenAsked(void* self, REFIID, void**, DWORD_PTR);
  bool throwOnQuery = false;
};

}  // namespace fakes
