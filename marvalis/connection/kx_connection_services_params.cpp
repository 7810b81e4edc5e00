// The site parameters, the client's version numbers and the project's client extensions.
#include <map>
#include <string>

#include "connection/extension_data_maker.h"
#include "connection/kx_connection.h"
#include "connection/login_info.h"
#include "customization_modules.h"
#include "customization_root.h"
#include "framework_seams.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/com/comvariant.h"
#include "runtime/com/method_boundary.h"
#include "runtime/containers/plain_list_maker.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/errors/module_strings.h"
#include "runtime/records/cfrec.h"
#include "runtime/strings/string_helpers.h"

namespace {

constexpr UINT kNotInValueSetText = 217;

// The caller owns the resulting string. An empty text gives an allocated empty string, so null
// means that memory ran out.
HRESULT CopyOut(BSTR* out, const CBstr& text) {
  *out = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Turns a failed COM call into an exception that carries the thread's error object, if there is
// one; _com_error takes over that reference, so it is not released here. Success codes other than
// S_OK, such as S_FALSE, pass through silently.
void RaiseIfFailed(HRESULT hr) {
  if (FAILED(hr)) {
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
    throw _com_error(hr, info);
  }
}

// The customization modules the comma-separated numbers name, in a new list.
CComPtr<IList> ModulesOf(ICustomizationModules3* modules, const WCHAR* ids) {
  CComPtr<IList> list;
  RaiseIfFailed(Global::CreatePlainList(&list));
  CBstrList numbers;
  CBstr(ids).Split(&numbers, u',');
  for (const CBstr& number : numbers) {
    // With "3, ,7" the blank piece is skipped and the list holds modules 3 and 7 in that order;
    // without the test the blank would be converted to a number and looked up.
    if (number.IsBlank()) continue;
    CComPtr<IModule> module;
    // One number that cannot be resolved raises, so the caller gets no partial list.
    RaiseIfFailed(modules->get_Module(NAuxiliary::StringToLong(number.GetString()), &module));
    CComVariant item;
    item.vt = VT_DISPATCH;
    // Detach moves the module's reference into the variant, whose destructor releases it; a plain
    // copy of the pointer would leave one release too many.
    item.pdispVal = module.Detach();
    RaiseIfFailed(list->Add(item));
  }
  return list;
}

}  // namespace

// With login information present the value comes from the login and the server is not asked.
// Otherwise a record with PARAM_NAME is sent and PARAM_VALUE is read from the reply. There is no
// state check, so the second way stays open before a login exists.
HRESULT CKxConnection::get_KxParams(BSTR Request, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return KxMethod(this, nullptr, [&]() -> HRESULT {
    const CBstr name(Request, true);
    if (CLoginInfo* login = link_.LoginInfo()) {
      CBstr value;
      login->GetParameterValue(name, value);
      return CopyOut(pVal, value);
    }
    CFRec request;
    request.AddItem(u"PARAM_NAME", name.GetString());
    CComBSTR reply;
    link_.GetKxParam(CComBSTR(request.GetRecordString().GetString()), &reply);
    CFRec answer(CBstr(static_cast<BSTR>(reply), true));
    // Loads the record that GetValue reads next. The result is dropped on purpose, so a reply
    // without a record is not turned into an error at this point.
    static_cast<void>(answer.ReadRecord());
    return CopyOut(pVal, CBstr(answer.GetValue(u"PARAM_VALUE")));
  });
}

HRESULT CKxConnection::GetKxParamsNames(IList** Names) {
  if (!Names) return E_POINTER;
  *Names = nullptr;
  return KxMethod(this, "GetKxParamsNames", [&]() -> HRESULT {
    CheckState(false);
    CLoginInfo* login = link_.LoginInfo();
    if (!login) throw CGenException(KxOLE_DBNOTCONNECTED, Global::KxErrorText(KxOLE_DBNOTCONNECTED).GetString());
    return login->GetParameterNames(Names);
  });
}

HRESULT CKxConnection::GetKxVersion(BSTR* MajorVersion, BSTR* BuildNum) {
  if (!MajorVersion || !BuildNum) return E_POINTER;
  *MajorVersion = *BuildNum = nullptr;
  return KxMethod(this, "GetKxVersion", [&]() -> HRESULT {
    // The two middle numbers are required by GetKxVersionEx, which rejects null pointers; these
    // locals receive them and free them on return.
    CComBSTR minor, minorMinor;
    return GetKxVersionEx(MajorVersion, &minor, &minorMinor, BuildNum);
  });
}

HRESULT CKxConnection::GetKxVersionEx(BSTR* MajorVersion, BSTR* MinorVersion, BSTR* MinorMinorVersion,
                                      BSTR* BuildNum) {
  if (!MajorVersion || !MinorVersion || !MinorMinorVersion || !BuildNum) return E_POINTER;
  *MajorVersion = *MinorVersion = *MinorMinorVersion = *BuildNum = nullptr;
  return KxMethod(this, "GetKxVersionEx", [&]() -> HRESULT {
    // Failure codes of the calls inside are returned unchanged, while any exception becomes E_FAIL
    // here and does not reach KxMethod.
    try {
      CComPtr<IProductInfo2> info;
      HRESULT hr = ProductInfo(&info);
      if (FAILED(hr)) return hr;
      LONG numbers[4] = {0, 0, 0, 0};
      hr = info->get_ZnVersionEx(&numbers[0], &numbers[1], &numbers[2], &numbers[3]);
      if (FAILED(hr)) return hr;
      BSTR* outs[4] = {MajorVersion, MinorVersion, MinorMinorVersion, BuildNum};
      for (int i = 0; i < 4; ++i) {
        hr = CopyOut(outs[i], CBstr(static_cast<int>(numbers[i])));
        if (FAILED(hr)) break;
      }
      if (SUCCEEDED(hr)) return S_OK;
      // The result is all or nothing: if the third copy fails, the first two strings are freed and
      // all four outputs end up null. SysFreeString accepts null, so the outputs not reached yet
      // need no test.
      for (BSTR* out : outs) {
        SysFreeString(*out);
        *out = nullptr;
      }
      return hr;
    } catch (...) {
      return E_FAIL;
    }
  });
}

HRESULT CKxConnection::GetExtensions(LONG Mode, IList** Extensions) {
  if (!Extensions) return E_POINTER;
  *Extensions = nullptr;
  return KxMethod(this, "GetExtensions", [&]() -> HRESULT {
    CheckState(true);
    CBstr text;
    {
      // The lock is held just long enough to copy the text, so the slower work on the
      // customization objects below runs on a private copy outside this scope. Modes other than 0
      // and 1 raise.
      ObjectLock lock(this);
      if (Mode == 0)
        text = extensionsAll_;
      else if (Mode == 1)
        text = extensionsEnabled_;
      else
        throw CGenException(KxOLE_INVALID_PARAM_ENUM, CBstrFromResourceId(kNotInValueSetText).GetString());
    }
    return BuildExtensionList(text, Extensions);
  });
}

// Works in two passes over the same text: the first creates an object for each record and files it
// by name, the second links the objects to each other. The caller's pointer is set only at the
// very end, so a failure midway hands out no half-built list.
HRESULT CKxConnection::BuildExtensionList(const CBstr& text, IList** list) {
  CComPtr<IList> result;
  RaiseIfFailed(Global::CreatePlainList(&result));
  CComPtr<ICustomization> customization;
  const HRESULT found = CustomizationRoot(customization);
  // This one code is returned as it is, without an exception, and the same code is used below when
  // the modules lack the needed interface; other failures raise.
  if (found == E_NOINTERFACE) return found;
  RaiseIfFailed(found);
  CComPtr<ICustomizationModules> plainModules;
  RaiseIfFailed(customization->get_Modules(&plainModules));
  // Looking up a module by number needs the newer interface. A null collection and one without
  // that interface both end up as null here.
  CComPtr<ICustomizationModules3> modules = plainModules ? plainModules.try_as<ICustomizationModules3>() : nullptr;
  if (!modules) return E_NOINTERFACE;

  // Extensions by name (exact comparison).
  std::map<std::u16string, CComPtr<IExtensionDataInternal>> byName;
  CFRec record(text);
  // ReadRecord gives 1 for each record it loads; any other value ends the loop.
  while (record.ReadRecord() == 1) {
    CExtensionDescription description;
    description.name = record.GetValue(u"EXTENSION_NAME");
    description.displayName = record.GetValue(u"EXTENSION_DISPLAY_NAME");
    description.version = record.GetValue(u"EXTENSION_VERSION");
    description.fullVersion = record.GetValue(u"EXTENSION_FULL_VERSION");
    description.uiDataProviderId = record.GetValue(u"EXTENSION_UI_DATA_PROVIDER_ID");
    description.dataProviderId = record.GetValue(u"EXTENSION_ZEL_DATA_PROVIDER_ID");
    description.repositoryRoot = record.GetValue(u"EXTENSION_REPOSITORY_ROOT");
    description.netDataProviderName = record.GetValue(u"EXTENSION_ZEL_NET_DATA_PROVIDER_NAME");
    description.uiNetDataProviderName = record.GetValue(u"EXTENSION_UI_NET_DATA_PROVIDER_NAME");
    CComPtr<IList> moduleList = ModulesOf(modules, record.GetValue(u"EXTENSION_MODULE_IDS"));
    // The named local keeps the module list alive until CreateExtensionData has run, whatever the
    // description itself holds.
    description.modules = moduleList;
    CComPtr<IExtensionDataInternal> data;
    RaiseIfFailed(Global::CreateExtensionData(description, &data));
    CComVariant item;
    item.vt = VT_DISPATCH;
    RaiseIfFailed(data->GetDispatch(&item.pdispVal));
    RaiseIfFailed(result->Add(item));
    // For a repeated name emplace keeps the first object, though both are already in the result
    // list; the second pass then links only that first one.
    byName.emplace(std::u16string(description.name.GetString()), data);
  }

  // Dependencies need a pass of their own because an extension may name one that comes later. If A
  // depends on B and A is read first, B has no object yet during the first pass.
  CFRec again(text);
  while (again.ReadRecord() == 1) {
    auto self = byName.find(std::u16string(again.GetValue(u"EXTENSION_NAME")));
    if (self == byName.end()) continue;
    CComPtr<IList> dependencies;
    RaiseIfFailed(Global::CreatePlainList(&dependencies));
    CFRec dependsOn(again.GetValue(u"EXTENSION_DEPENDS_ON"));
    while (dependsOn.ReadRecord() == 1) {
      auto found = byName.find(std::u16string(dependsOn.GetValue(u"EXTENSION_NAME")));
      // A dependency that has no record in this text has no object to link to and is left out
      // without an error.
      if (found == byName.end()) continue;
      CComVariant item;
      item.vt = VT_DISPATCH;
      RaiseIfFailed(found->second->GetDispatch(&item.pdispVal));
      RaiseIfFailed(dependencies->Add(item));
    }
    // Set even when nothing was found, so an extension without dependencies gets an empty list.
    RaiseIfFailed(self->second->SetDependencies(dependencies));
  }
  *list = result.Detach();
  return S_OK;
}
