// An extension class of the stub entity kinds, registered in process and made only aggregated, as
// a client extension's data-object class is: it answers the level interfaces the running test's
// script names, each with the scripted answer, and records what it was asked. A data provider
// names it for the data objects of one type code.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework_entities.h"
#include "framework_extensions.h"
#include "framework_extensions_doubles.h"
#include "instances_entities.h"
#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "metadata_extension_services.h"
#include "support/fake_object.h"

namespace stubtest {

// The level interfaces, as bits of LevelScript::levels.
enum Level : unsigned {
  kField = 1,
  kSimpleKey = 2,
  kOwned = 4,
  kDependent = 8,
  kChild = 16,
  kTree = 32,
  kParentTable = 64,
  kAllLevels = 127,
  kVersionControl = 128,  // IEntityVersionControlService, not among kAllLevels
};

// A scripted text answer: the HRESULT and the text handed back (none when `text` is null).
struct TextAnswer {
  HRESULT hr = E_NOTIMPL;
  const char16_t* text = nullptr;
};

struct LevelScript {
  unsigned levels = kAllLevels;
  // IFieldStubExtension
  TextAnswer doPost;
  HRESULT beforePost = E_NOTIMPL;
  LONG beforePostFlow = 1000;              // what BeforePost leaves in the flow word
  const char16_t* beforePostRecord = nullptr;  // what it leaves in the request text (none: untouched)
  HRESULT afterPost = E_NOTIMPL;
  LONG afterPostFlow = 1000;
  TextAnswer fetch;
  HRESULT applyPostReply = E_NOTIMPL;
  HRESULT getField = E_NOTIMPL;
  const char16_t* fieldValue = nullptr;
  HRESULT putField = E_NOTIMPL;
  HRESULT notify = E_NOTIMPL;
  LONG notifyFlow = 1000;
  const char16_t* notifyText = nullptr;  // what OnNotify leaves in the notice text
  TextAnswer newItemValues;
  // the keyed levels
  TextAnswer keyFieldNames;
  TextAnswer ownerKeyFields;
  TextAnswer ownerIdField;
  HRESULT ownerFactory = E_NOTIMPL;
  IUnknown* ownerFactoryObject = nullptr;  // handed back with a reference
  TextAnswer ownerTypeField;
  TextAnswer ownerTable;
  TextAnswer nameField;
  TextAnswer parentTable;
  HRESULT childCount = S_OK;
  ULONG count = 0;
  // The answer of GetChildFactory for an index; null: E_NOTIMPL.
  std::function<HRESULT(ULONG index, IUnknown** factory)> childFactory;
  // IEntityVersionControlService
  TextAnswer columnPrefix;
  // Raised (as a _com_error) by the named method instead of answering.
  std::string raiseIn;
  HRESULT raised = E_FAIL;

  // What was asked: calls per method name, and the texts and arguments the calls carried.
  std::map<std::string, int> calls;
  std::vector<std::u16string> fetchRequests;
  std::vector<std::u16string> notifyTexts;
  std::vector<std::u16string> askedFields;
  std::vector<std::u16string> putValues;  // the text of each value PutFieldValue was given
  std::vector<VARIANT_BOOL> typedFlags;
  int withoutServices = 0;  // calls that took a service provider and got none
};

// The running test's script; reset by ResetScript.
LevelScript& Script();
void ResetScript();
// Extension objects alive.
int Alive();

const CLSID& LevelExtensionClass();

// Registers the extension class in process for the scope.
class RegisteredLevelExtension {
 public:
  RegisteredLevelExtension();
  ~RegisteredLevelExtension();
  RegisteredLevelExtension(const RegisteredLevelExtension&) = delete;
  RegisteredLevelExtension& operator=(const RegisteredLevelExtension&) = delete;

 private:
  DWORD cookie_ = 0;
};

// An entity-form extension class of the stub kinds, registered in process and made only
// aggregated, as a client extension's entity class is. Its IDispatch knows one member, "Hello"
// (DISPID 0 of its own), which answers "Hello from the extension"; it answers
// IStringRepresentation (ToString: "extension text") and the ids the script lists, those with its
// own IUnknown-compatible part (the caller may only compare and release it).
struct EntityFormScript {
  std::vector<IID> alsoAnswers;
  int helloCalls = 0;
  int toStringCalls = 0;
  std::vector<IID> asked;  // every id asked of the extension, in order
  IUnknown* answered = nullptr;  // the part it answers the listed ids with (not counted)
};
EntityFormScript& EntityScript();
void ResetEntityScript();
int EntityFormAlive();
const CLSID& EntityFormExtensionClass();

class RegisteredEntityFormExtension {
 public:
  RegisteredEntityFormExtension();
  ~RegisteredEntityFormExtension();
  RegisteredEntityFormExtension(const RegisteredEntityFormExtension&) = delete;
  RegisteredEntityFormExtension& operator=(const RegisteredEntityFormExtension&) = delete;

 private:
  DWORD cookie_ = 0;
};

// A data provider that names the extension class for the data objects of its type codes (and the
// entity-form class for the entities of its entityCodes).
class LevelDataProvider : public kxtest::FakeRoot, public KxNotImplemented<IExtensionDataProvider> {
 public:
  BEGIN_COM_MAP(LevelDataProvider)
  COM_INTERFACE_ENTRY(IExtensionDataProvider)
  END_COM_MAP()
  HRESULT get_Name(BSTR* name) override;
  HRESULT GetEntityExtensionClass(LONG, CLSID** clsid) override;
  HRESULT GetEntityDataExtensionClass(LONG typeCode, CLSID** clsid) override;
  HRESULT GetFactoryExtensionClass(LONG, CLSID** clsid) override;

  std::vector<LONG> dataCodes;
  std::vector<LONG> entityCodes;
};

}  // namespace stubtest
