// A factory extension component for the extensible factories' tests, registered in process: made
// only aggregated, it answers IFactoryExtension (and IChildFactoryStubExtension when the script
// says so) with the answers the running test scripted, and records what it was asked.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "framework_extensions.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "support/fake_object.h"

namespace stubext {

// One scripted answer: the HRESULT and the text handed back (none when `text` is unset), or a
// raised _com_error of `raised` with the description `raisedText`.
struct Answer {
  HRESULT hr = E_NOTIMPL;
  bool hasText = false;
  std::u16string text;
  bool raise = false;
  HRESULT raised = E_FAIL;
  std::u16string raisedText;

  static Answer Text(HRESULT hr, std::u16string text) {
    Answer made;
    made.hr = hr;
    made.hasText = true;
    made.text = std::move(text);
    return made;
  }
  static Answer Code(HRESULT hr) {
    Answer made;
    made.hr = hr;
    return made;
  }
  static Answer Raise(HRESULT hr, std::u16string text) {
    Answer made;
    made.raise = true;
    made.raised = hr;
    made.raisedText = std::move(text);
    return made;
  }
};

struct Script {
  Answer addItem;
  CComPtr<IDispatch> addedItem;  // handed out by an AddItem that answers success
  Answer deletion;
  Answer prepare;
  // When set, PrepareFetchRequest answers prepare.hr with this text made from the request it got.
  std::function<std::u16string(const std::u16string&)> rewrite;
  Answer cacheKey;
  Answer idToKey;
  Answer fieldSets[4];
  bool childLevel = false;  // answers IChildFactoryStubExtension
  Answer nameField;
};

// What the component was asked, in order.
struct Calls {
  std::vector<std::string> order;  // method names
  std::vector<std::u16string> deletedIds;
  std::vector<std::u16string> prepareFilters;
  std::vector<std::u16string> prepareRequests;
  std::vector<LONG> fieldSetLevels;
  int initNewItem = 0;
  bool initHadEntity = false;
  bool initHadServices = false;
  VARTYPE initKeyType = VT_EMPTY;
  int nameField = 0;
  int alive = 0;  // component objects alive

  int Count(const std::string& method) const;
};

extern Script g_script;
extern Calls g_calls;
// A new script and an empty record.
void Reset();

// The component's class id.
const CLSID& StubExtensionClass();

// An extension provider that names the component class as the factory extension of the type
// codes it serves; nothing else.
class StubProvider : public kxtest::FakeRoot, public IExtensionDataProvider {
 public:
  BEGIN_COM_MAP(StubProvider)
  COM_INTERFACE_ENTRY(IExtensionDataProvider)
  END_COM_MAP()
  HRESULT get_Name(BSTR* name) override;
  HRESULT GetEntityExtensionClass(LONG, CLSID** clsid) override;
  HRESULT GetEntityDataExtensionClass(LONG, CLSID** clsid) override;
  HRESULT GetFactoryExtensionClass(LONG typeCode, CLSID** clsid) override;

  std::set<LONG> served;
};

// Registers the component class in process for the scope.
class RegisteredStubExtension {
 public:
  RegisteredStubExtension();
  ~RegisteredStubExtension();
  RegisteredStubExtension(const RegisteredStubExtension&) = delete;
  RegisteredStubExtension& operator=(const RegisteredStubExtension&) = delete;

 private:
  DWORD cookie_ = 0;
};

}  // namespace stubext
