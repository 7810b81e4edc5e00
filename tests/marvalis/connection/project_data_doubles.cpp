/*
 * Builds the doubles of the system fields, the customization root and the alert manager that the
 * project data asks its makers for, and lets a test steer and watch them. Install resets the
 * shared script and puts the three makers in place; each maker first uses up a scripted failure,
 * if one is left, and otherwise hands out a new object. The counters run on from test to test,
 * since Install leaves them alone. Between StartRecording and StopRecording the doubles' events
 * are kept in order under a lock.
 */
#include "project_data_doubles.h"

#include "kx/com/comptr.h"
#include "support/seam_guard.h"

namespace pd_doubles {

Script script;
std::atomic<int> systemFieldsAlive{0};
std::atomic<int> systemFieldsMade{0};
std::atomic<int> customizationsAlive{0};
std::atomic<int> customizationsMade{0};
std::atomic<int> alertManagersAlive{0};
std::atomic<int> alertListResets{0};

namespace {

std::mutex g_eventsLock;
bool g_recording = false;
std::vector<std::string> g_events;

// Takes one from a count of scripted failures; true when there was one.
bool UseUp(std::atomic<int>& count) {
  // A failed exchange reloads left, so the loop decides again on the current count and never takes
  // it below zero. With a count of 1 and two callers at once, one gets true and the other false.
  int left = count.load();
  while (left > 0) {
    if (count.compare_exchange_weak(left, left - 1)) return true;
  }
  return false;
}

HRESULT MakeSystemFields(const CRemApiLinkXPtr&, IProjectSystemFields** fields) {
  // Throws before the double is constructed, so neither the made nor the living count moves and
  // the out pointer stays as it was.
  if (UseUp(script.systemFieldsThrows)) _com_issue_error(E_ACCESSDENIED);
  *fields = new SystemFieldsDouble;
  return S_OK;
}

HRESULT MakeCustomization(IProjectCustomization** customization) {
  if (UseUp(script.customizationThrows)) _com_issue_error(E_ACCESSDENIED);
  *customization = new CustomizationDouble;
  return S_OK;
}

HRESULT MakeAlertManager(const CRemApiLinkXPtr&, IUnknown** manager) {
  if (UseUp(script.alertManagerFailures)) return E_OUTOFMEMORY;
  // Detach passes the reference on to the caller. The cast picks one of the object's two interface
  // bases, as each has an IUnknown of its own.
  CComPtr<AlertManagerCom> made = kxtest::MakeFake<AlertManagerCom>();
  *manager = static_cast<IAlertManagerInternal*>(made.Detach());
  return S_OK;
}

kxtest::SeamGuards g_projectDataSeams;

}  // namespace

void Install() {
  script.systemFieldsThrows = 0;
  script.customizationThrows = 0;
  script.initializeFailures = 0;
  script.loadFailures = 0;
  script.alertManagerFailures = 0;
  script.subtypes.clear();
  script.listReadable = true;
  script.typesAnswerTypesInterface = true;
  script.throwingIds.clear();
  g_projectDataSeams.Restore();
  g_projectDataSeams.Install(&Global::SetSystemFieldsMaker, &MakeSystemFields);
  g_projectDataSeams.Install(&Global::SetCustomizationMaker, &MakeCustomization);
  g_projectDataSeams.Install(&Global::SetAlertManagerMaker, &MakeAlertManager);
}

void Uninstall() { g_projectDataSeams.Restore(); }

// The serial is the count after the increment, so a test can tell from the made count which object
// it was given.
SystemFieldsDouble::SystemFieldsDouble() : serial(++systemFieldsMade) { ++systemFieldsAlive; }
SystemFieldsDouble::~SystemFieldsDouble() {
  --systemFieldsAlive;
  // Recorded when the last reference goes, which may be later than the moment the project data
  // lets go.
  Record("system fields deleted");
}

void StartRecording() {
  std::lock_guard<std::mutex> guard(g_eventsLock);
  g_events.clear();
  g_recording = true;
}

std::vector<std::string> StopRecording() {
  std::lock_guard<std::mutex> guard(g_eventsLock);
  g_recording = false;
  return std::move(g_events);
}

void Record(const char* event) {
  std::lock_guard<std::mutex> guard(g_eventsLock);
  // Events outside a recording are dropped, so set-up and tear-down leave no trace in the list.
  if (g_recording) g_events.emplace_back(event);
}

CustomizationDouble::CustomizationDouble() : serial(++customizationsMade) {
  ++customizationsAlive;
  com = kxtest::MakeFake<CustomizationCom>();
  CComPtr<ListCom> section = kxtest::MakeFake<ListCom>();
  permissions = static_cast<IList*>(section.p);
}
CustomizationDouble::~CustomizationDouble() { --customizationsAlive; }

HRESULT CustomizationDouble::Initialize(const CRemApiLinkXPtr&) {
  // Counted before the outcome is known, so a failing call counts too.
  ++initialized;
  return UseUp(script.initializeFailures) ? E_ACCESSDENIED : S_OK;
}

HRESULT CustomizationDouble::LoadFirst() {
  ++loaded;
  return UseUp(script.loadFailures) ? KX_HR(0x80040400u) : S_OK;
}

HRESULT CustomizationDouble::GetDispatch(IDispatch** customization) {
  return com.QueryInterface(customization);
}

HRESULT CustomizationDouble::GetPermissions(IDispatch** out) { return permissions.CopyTo(out); }

HRESULT ListsCom::get_List(VARIANT id, ICustomizationList** list) {
  // A refused id returns before it is noted, so asked holds just the ids that got a list.
  if (id.vt != VT_I4 || !script.listReadable) return E_INVALIDARG;
  asked.push_back(id.lVal);
  CComPtr<ListItemCom> made = kxtest::MakeFake<ListItemCom>();
  *list = static_cast<ICustomizationList*>(made.Detach());
  return S_OK;
}

HRESULT SubtypeCom::get_ID(BSTR* out) {
  for (const std::u16string& throwing : script.throwingIds) {
    if (throwing == id) throw std::runtime_error("subtype id not readable");
  }
  *out = SysAllocStringLen(id.data(), static_cast<UINT>(id.size()));
  return S_OK;
}

HRESULT SubtypeCom::GetEntitySubtype(IDispatch** subtype) { return entitySubtype.CopyTo(subtype); }

HRESULT TypesCom::GetEntityCustomizationSubtypes(BSTR entityName, IList** subtypes) {
  const std::u16string name = entityName ? entityName : u"";
  auto found = script.subtypes.find(name);
  if (found == script.subtypes.end()) return E_INVALIDARG;
  CComPtr<ListCom> list = kxtest::MakeFake<ListCom>();
  // Refilled by each call for the entity, so pointers a test compares must come from the latest
  // call.
  std::vector<CComPtr<SubtypeCom>>& kept = made[name];
  kept.clear();
  for (const std::u16string& id : found->second) {
    CComPtr<SubtypeCom> subtype = kxtest::MakeFake<SubtypeCom>();
    subtype->id = id;
    CComPtr<ListCom> entitySubtype = kxtest::MakeFake<ListCom>();
    subtype->entitySubtype = static_cast<IList*>(entitySubtype.p);
    list->items.emplace_back(static_cast<IDispatch*>(static_cast<ICustomizationSubtype*>(subtype.p)));
    kept.push_back(subtype);
  }
  // These come last, so a search meets the real subtypes first.
  for (const _variant_t& extra : extraItems) list->items.push_back(extra);
  *subtypes = static_cast<IList*>(list.Detach());
  return S_OK;
}

HRESULT CustomizationCom::get_Lists(ICustomizationLists** out) { return lists.QueryInterface(out); }

HRESULT CustomizationCom::get_Types(IDispatch** out) {
  if (!script.typesAnswerTypesInterface) {
    // An object without ICustomizationTypes.
    CComPtr<ListCom> plain = kxtest::MakeFake<ListCom>();
    *out = static_cast<IList*>(plain.Detach());
    return S_OK;
  }
  return types.QueryInterface(out);
}

LONG RefCountOf(IUnknown* object) {
  // The pair leaves the count as it was: at 2 it goes to 3, and Release returns 2.
  object->AddRef();
  return static_cast<LONG>(object->Release());
}

}  // namespace pd_doubles
