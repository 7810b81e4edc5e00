// Doubles for what the project data holds but higher layers build: the system fields, the
// customization root with its COM face (lists, entity types, subtypes, permissions) and the alert
// manager. Each counts its living objects, so a test sees what the project data keeps and drops.
// The makers read a script of failures that each test sets up; Install/Uninstall put all three
// makers in place and take them away again.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "connection/alert_manager_maker.h"
#include "connection/customization_maker.h"
#include "connection/system_fields_maker.h"
#include "customization_lists.h"
#include "customization_lists_doubles.h"
#include "customization_sections.h"
#include "customization_types.h"
#include "customization_types_doubles.h"
#include "defects_seams.h"
#include "defects_seams_doubles.h"
#include "support/marvalis/framework_fakes.h"
#include "framework_seams.h"
#include "framework_seams_doubles.h"
#include "kx/comutil.h"
#include "kx/dispatch/dispatch_impl.h"
#include "support/counted.h"
#include "support/customization_fake.h"
#include "support/fake_object.h"

namespace pd_doubles {

// What the next made objects do. Counts of throws and failures are used up one per maker call.
struct Script {
  std::atomic<int> systemFieldsThrows{0};
  std::atomic<int> customizationThrows{0};
  std::atomic<int> initializeFailures{0};
  std::atomic<int> loadFailures{0};
  std::atomic<int> alertManagerFailures{0};
  // entity name -> ids of its customization subtypes
  std::map<std::u16string, std::vector<std::u16string>> subtypes;
  bool listReadable = true;
  bool typesAnswerTypesInterface = true;
  // Subtype ids whose ID property throws.
  std::vector<std::u16string> throwingIds;
};
extern Script script;

// Puts the three makers in place and empties the script; Uninstall restores the makers before.
void Install();
void Uninstall();

// Counts of living and made doubles.
extern std::atomic<int> systemFieldsAlive;
extern std::atomic<int> systemFieldsMade;
extern std::atomic<int> customizationsAlive;
extern std::atomic<int> customizationsMade;
extern std::atomic<int> alertManagersAlive;
extern std::atomic<int> alertListResets;

// What the doubles saw happen to them, in order ("system fields deleted", "alert list reset",
// "customization closed"), while recording is on.
void StartRecording();
std::vector<std::string> StopRecording();
void Record(const char* event);

using kxtest::Counted;

class SystemFieldsDouble : public Counted<IProjectSystemFields> {
 public:
  SystemFieldsDouble();
  ~SystemFieldsDouble() override;
  bool ServerLinkHasUserSession() override { return hasSession; }
  HRESULT GetFieldsList(const CBstr&, const CRemApiLinkXPtr&, IList**) override { return E_NOTIMPL; }
  void SetServerLink(const CRemApiLinkXPtr&) override {
    ++linksSet;
    hasSession = true;
  }
  // What a caller does with the object: it must still be alive.
  int Use() const { return serial; }

  std::atomic<bool> hasSession{true};
  std::atomic<int> linksSet{0};
  int serial;
};

// The COM face of the root: ICustomization3 with its lists and types. The project data's tests
// are about that seam: they record the lists asked and script lists of other things, a types
// section without its interface and throwing ids, which a real root cannot be made to show.
class CustomizationCom;

class CustomizationDouble : public Counted<IProjectCustomization> {
 public:
  CustomizationDouble();
  ~CustomizationDouble() override;
  HRESULT Initialize(const CRemApiLinkXPtr&) override;
  HRESULT LoadFirst() override;
  void SetServerLink(const CRemApiLinkXPtr&) override { ++linksSet; }
  HRESULT GetDispatch(IDispatch** customization) override;
  // One customization object for every connection: the double answers no user of its own.
  HRESULT GetDispatchForLink(const CRemApiLinkXPtr&, IDispatch** customization) override { return GetDispatch(customization); }
  HRESULT GetPermissions(IDispatch** permissions) override;
  void CloseProject() override {
    ++closed;
    Record("customization closed");
  }

  int serial;
  std::atomic<int> initialized{0};
  std::atomic<int> loaded{0};
  std::atomic<int> linksSet{0};
  std::atomic<int> closed{0};
  CComPtr<CustomizationCom> com;
  CComPtr<IDispatch> permissions;
};

// A 1-based list of VARIANT items: the runtime's list fake.
using ListCom = fakes::List;

// A customization list that only exists.
class ListItemCom : public kxtest::FakeRoot,
                    public KxNotImplemented<ICustomizationList, IDispatchImpl<ICustomizationList>> {
 public:
  BEGIN_COM_MAP(ListItemCom)
    COM_INTERFACE_ENTRY(ICustomizationList)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationList)
  END_COM_MAP()
};

class ListsCom : public kxtest::FakeRoot,
                 public KxNotImplemented<ICustomizationLists, IDispatchImpl<ICustomizationLists>> {
 public:
  BEGIN_COM_MAP(ListsCom)
    COM_INTERFACE_ENTRY(ICustomizationLists)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationLists)
  END_COM_MAP()
  // Answers a new list for a VT_I4 id while the script says lists are readable.
  HRESULT get_List(VARIANT id, ICustomizationList** list) override;

  std::vector<LONG> asked;
};

class SubtypeCom : public kxtest::FakeRoot,
                   public KxNotImplemented<ICustomizationSubtype, IDispatchImpl<ICustomizationSubtype>> {
 public:
  BEGIN_COM_MAP(SubtypeCom)
    COM_INTERFACE_ENTRY(ICustomizationSubtype)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationSubtype)
  END_COM_MAP()
  HRESULT get_ID(BSTR* id) override;
  HRESULT GetEntitySubtype(IDispatch** subtype) override;

  std::u16string id;
  CComPtr<IDispatch> entitySubtype;  // a list object standing for the entity subtype
};

class TypesCom : public kxtest::FakeRoot,
                 public KxNotImplemented<ICustomizationTypes, IDispatchImpl<ICustomizationTypes>> {
 public:
  BEGIN_COM_MAP(TypesCom)
    COM_INTERFACE_ENTRY(ICustomizationTypes)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomizationTypes)
  END_COM_MAP()
  // A new list of the entity's subtypes (script.subtypes); E_INVALIDARG for an unknown entity.
  HRESULT GetEntityCustomizationSubtypes(BSTR entityName, IList** subtypes) override;

  // Items added after the subtypes, for the cases of lists that hold other things.
  std::vector<_variant_t> extraItems;
  std::map<std::u16string, std::vector<CComPtr<SubtypeCom>>> made;
};

class CustomizationCom : public kxtest::FakeRoot, public kxtest::CustomizationFake {
 public:
  BEGIN_COM_MAP(CustomizationCom)
    COM_INTERFACE_ENTRY(ICustomization3)
    COM_INTERFACE_ENTRY(ICustomization)
    COM_INTERFACE_ENTRY2(IDispatch, ICustomization3)
  END_COM_MAP()
  HRESULT get_Lists(ICustomizationLists** lists) override;
  HRESULT get_Types(IDispatch** types) override;

  CComPtr<ListsCom> lists = kxtest::MakeFake<ListsCom>();
  CComPtr<TypesCom> types = kxtest::MakeFake<TypesCom>();
};

class AlertManagerCom : public kxtest::FakeRoot,
                        public KxNotImplemented<IList, IDispatchImpl<IList>>,
                        public KxNotImplemented<IAlertManagerInternal> {
 public:
  BEGIN_COM_MAP(AlertManagerCom)
    COM_INTERFACE_ENTRY2(IDispatch, IList)
    COM_INTERFACE_ENTRY(IAlertManagerInternal)
  END_COM_MAP()
  AlertManagerCom() { ++alertManagersAlive; }
  ~AlertManagerCom() { --alertManagersAlive; }
  HRESULT ResetAlertList() override {
    ++alertListResets;
    Record("alert list reset");
    return S_OK;
  }
};

// The reference count a COM object reports (its count after an AddRef, less that AddRef).
LONG RefCountOf(IUnknown* object);

}  // namespace pd_doubles
