// Stand-ins for what the helper routines call in subsystems that are not built yet: a server link
// with its context flag and transport, an extended-storage object, a test factory, a graph, the
// system fields, a connection's product information, a filter, and the transport's project API.
// Each records what was asked of it. Heap objects with one reference when made.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "connection_seams.h"
#include "ferrant_api_server_calls.h"
#include "framework_fakes.h"
#include "framework_seams.h"
#include "metadata_seams.h"
#include "kx/com/comvariant.h"

namespace fakes {

std::u16string Text(BSTR text);

// The transport's project API: GenericFRecCall answers from `answer` or fails with `result`,
// leaving error information for IKxServerApi as the transport does.
class RemApi final : public Counted, public KxServerCalls<IKxServerApi, IKxServerApi>, public ISupportErrorInfo {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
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
class ServicesLink final : public Counted, public _IKxServerLinkServices {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  HRESULT UserSession(_IKxUserSessionAccess** session) override;
  HRESULT ProjectProperties(IProjectProperties** properties) override;
  HRESULT ProjectParameter(BSTR name, BSTR* value) override;
  HRESULT ServerApi(IUnknown** api) override;
  HRESULT ContextFlag(LONG* value) override;
  HRESULT SetContextFlag(LONG value) override;

  Session* session = nullptr;        // owned: one reference; null means no project
  Properties* properties = nullptr;  // owned: one reference
  std::map<std::u16string, std::u16string> parameters;
  IUnknown* transport = nullptr;  // owned: one reference
  HRESULT transportResult = S_OK;
  bool hasContext = false;
  LONG contextFlag = 0;
  HRESULT contextResult = S_OK;  // of both context-flag members
  std::vector<LONG> flagsSet;
  ~ServicesLink() override;
};

// An extended-storage object: its paths, and the link context's flag when ServerPath was set.
class Storage final : public Counted, public IDispatchImpl<IExtendedStorage> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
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
class ListSource final : public Counted, public _IKxFilteredListSource {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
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
class Graph final : public Counted, public IDispatchImpl<IGraphDefinition> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  HRESULT put_Property(LONG id, VARIANT value) override;

  std::vector<std::pair<LONG, _variant_t>> set;
  std::map<LONG, HRESULT> failures;  // property id -> failure
};

// The system fields: the SF_IS_BY_CODE property by field name.
class SystemFields final : public Counted, public _IKxSystemFieldsAccess {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  HRESULT FieldProperty(BSTR field, BSTR property, BSTR* value) override;

  std::map<std::u16string, std::u16string> byCode;
  std::vector<std::u16string> asked;  // "field/property"
  HRESULT result = S_OK;
};

// A connection and its product information.
class ProductInfo final : public Counted, public IDispatchImpl<IProductInfo2> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  HRESULT ZnVersionEx(LONG* major, LONG* minor, LONG* minorMinor, LONG* build) override;

  LONG numbers[4] = {0, 0, 0, 0};
  HRESULT result = S_OK;
};

class Connection final : public Counted, public _IKxConnectionAccess {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  HRESULT ProductInfo(IProductInfo2** info) override;

  fakes::ProductInfo* info = nullptr;  // owned: one reference
  HRESULT result = S_OK;
  ~Connection() override;
};

// A filter object; QueryInterface may be made to throw.
class Filter final : public Counted, public IDispatchImpl<IKxFilter2> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  KX_FAKE_REFCOUNT
  bool throwOnQuery = false;
};

}  // namespace fakes
