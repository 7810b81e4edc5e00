#include "customization/load_mode.h"

#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "connection/user_session.h"
#include "connection_seams.h"
#include "kx/com/comptr.h"
#include "kx/com/comvariant.h"
#include "kx/com/combstr.h"

namespace {

constexpr WCHAR kDisableAsyncLoad[] = u"DISABLE_ASYNC_CUSTOMIZATION_LOAD";

bool IsYes(const WCHAR* text) { return text && lstrcmpiW(text, u"Y") == 0; }
bool IsEmpty(const WCHAR* text) { return !text || !*text; }

// The project parameter through the project data's properties; false when they cannot be had.
bool ReadProjectParameter(const CRemApiLinkXPtr& link, CBstr& value) {
  ProjectDataRef data;
  if (FAILED(CProjectData::FindForLink(link, data)) || data.IsNull()) return false;
  CComPtr<IDispatch> dispatch;
  if (FAILED(data->get_ProjectProperties(&dispatch)) || !dispatch) return false;
  CComPtr<IProjectProperties> properties;
  if (FAILED(dispatch.QueryInterface(&properties)) || !properties) return false;
  CComVariant key(u"DISABLE_ASYNC_CUSTOMIZATION_LOAD");
  CComBSTR text;
  if (FAILED(properties->get_ParamValue(key, &text))) return false;
  value = CBstr(static_cast<BSTR>(text), true);
  return true;
}

}  // namespace

namespace Global {

CustomizationLoadMode DecideLoadMode(const WCHAR* clientType, const WCHAR* siteParameter,
                                     const WCHAR* projectParameter) {
  if (clientType && lstrcmpiW(clientType, u"Marvalis") == 0) return CustomizationLoadMode::kSynchronous;
  const WCHAR* deciding = IsEmpty(projectParameter) ? siteParameter : projectParameter;
  return IsYes(deciding) ? CustomizationLoadMode::kSynchronous : CustomizationLoadMode::kBackground;
}

CustomizationLoadMode DecideLoadMode(const CRemApiLinkXPtr& link) {
  CBstr clientType;
  CBstr siteParameter;
  CBstr projectParameter;
  bool hasProjectParameter = false;
  try {
    if (CLoginInfo* login = link.LoginInfo()) {
      clientType = login->ClientType();
      login->GetParameterValue(CBstr(kDisableAsyncLoad), siteParameter);
    }
    hasProjectParameter = ReadProjectParameter(link, projectParameter);
  } catch (...) {
    // A link that lost its session mid-way: what was read so far decides.
  }
  return DecideLoadMode(clientType, siteParameter, hasProjectParameter ? projectParameter.GetString() : nullptr);
}

}  // namespace Global
