#include "customization/load_mode.h"

#include "connection/login_info.h"
#include "connection/project_data.h"
#include "connection/server_link.h"
#include "runtime/records/cfrec.h"

namespace {

constexpr WCHAR kDisableAsyncLoad[] = u"DISABLE_ASYNC_CUSTOMIZATION_LOAD";

bool IsYes(const WCHAR* text) { return text && lstrcmpiW(text, u"Y") == 0; }
bool IsEmpty(const WCHAR* text) { return !text || !*text; }

// The project parameter: the record of the project's parameters (DATACONST) that the project
// data's project properties are made from, read here without the project data's lock, since a
// root decides its mode inside its own critical section. False when the project data cannot be had.
bool ReadProjectParameter(const CRemApiLinkXPtr& link, CBstr& value) {
  ProjectDataRef data;
  if (FAILED(CProjectData::FindForLink(link, data)) || data.IsNull()) return false;
  CFRec parameters(data->Settings().DATACONST());
  if (parameters.ReadRecord() != 1) return true;  // no parameters: none of that name
  value = parameters.GetValue(kDisableAsyncLoad);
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
