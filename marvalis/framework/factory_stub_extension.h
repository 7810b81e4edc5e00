// The steps the extensible factories (KxFactoryStubTemplate, factory_com_levels.h) hand to their
// extension objects: the factory level's IFactoryExtension and the child-factory level's
// IChildFactoryStubExtension (idl/marvalis/framework_extensions.idl).
//
// CFactoryStubExtensions keeps the first extension object answering each level's interface. A
// pointer holds no reference: the extension is aggregated under the factory, so the reference the
// query adds is one on the factory and is given back at once; the factory's aggregator keeps the
// extension alive for the factory's life. A level no extension serves stays null, and every step
// below then takes the factory's own behaviour where it has one.
//
// A _com_error raised by an extension becomes the step's result through the factory's
// MakeKxErrorFromComError (its HRESULT and description, as error information). Extensions are
// called with whatever lock the caller holds (the list fetch and the deletion run under the
// factory's lock).
#pragma once

#include <atomic>

#include "kx/oaidl.h"
#include "kx/windows.h"
#include "runtime/com/ref_ptr.h"
#include "runtime/strings/cbstr.h"

class CBaseFactory;
class CExtensionsAggregator;
class CFRec;
class CKxBaseField;
class CRemApiLinkXPtr;
struct CFactoryFetchContext;
struct IChildFactoryStubExtension;
struct IDispatch;
struct IFactoryExtension;

class CFactoryStubExtensions {
 public:
  CFactoryStubExtensions() = default;
  CFactoryStubExtensions(const CFactoryStubExtensions&) = delete;
  CFactoryStubExtensions& operator=(const CFactoryStubExtensions&) = delete;

  // The first of the loaded extensions answering IFactoryExtension (null when none does).
  void AttachFactoryLevel(CExtensionsAggregator& extensions);
  // The same for IChildFactoryStubExtension; true when one answered.
  bool AttachChildLevel(CExtensionsAggregator& extensions);
  IFactoryExtension* FactoryLevel() const { return factory_.load(); }
  IChildFactoryStubExtension* ChildLevel() const { return child_.load(); }

  // The name field of the child level, asked once for the factory's life: a non-empty text that
  // came with any success code is kept; failures are swallowed. Null when unknown.
  const WCHAR* NameField();

 private:
  std::atomic<IFactoryExtension*> factory_{nullptr};
  std::atomic<IChildFactoryStubExtension*> child_{nullptr};
  std::atomic<bool> nameAsked_{false};
  std::atomic<const WCHAR*> name_{nullptr};
  CBstr nameText_;
};

namespace Global {

// AddContextParams' extension step: the request record's text handed to PrepareFetchRequest with
// the filter text; a non-empty text that comes back is the request from here on (the record is
// reopened from it and its record read). An extension that fails or raises changes nothing and
// leaves its error as the factory's error information (E_NOTIMPL leaves none). Without extension
// nothing happens.
void PrepareStubRequest(CBaseFactory& factory, IFactoryExtension* extension, const CBstr& filter, CFRec& request);
// The same step on a request text.
void PrepareStubRequestText(CBaseFactory& factory, IFactoryExtension* extension, const CBstr& filter,
                            CBstr& request);

// The extension's deletion. Success: `record` the reply and `deletedIds` its IDS (empty when it
// names none), the extension's HRESULT returned. E_NOTIMPL (also without extension) and any other
// failure are returned with `deletedIds` and `record` untouched.
HRESULT DeleteByStubExtension(CBaseFactory& factory, IFactoryExtension* extension, const CBstr& ids,
                              CBstr& deletedIds, CBstr& record);
// The extension's key of an id; E_NOTIMPL (also without extension) leaves `key` untouched for the
// factory's own step. Any other answer sets `key` to the text handed back (empty when none).
HRESULT IdToKeyByStubExtension(CBaseFactory& factory, IFactoryExtension* extension, const VARIANT& id, CBstr& key);
// The extension's cache-key context; E_NOTIMPL (also without extension) leaves `prefix` untouched.
// Any other answer sets it to the text handed back (empty when none).
HRESULT CacheKeyPrefixByStubExtension(CBaseFactory& factory, IFactoryExtension* extension, CBstr& prefix);
// After the built-in field sets: GetFieldSet for levels 0 to 3, each set refilled
// (CBaseFactory::FillKxFieldsAt) whenever a text came back, also from a failed call. The result is
// level 3's answer (S_OK for E_NOTIMPL, which keeps the built-in set); S_OK without extension.
HRESULT FillFieldSetsByStubExtension(CBaseFactory& factory, IFactoryExtension* extension);
// The extension's AddItem: its HRESULT and item. E_NOTIMPL "AddItem is not available." with error
// information without extension.
HRESULT AddItemByStubExtension(CBaseFactory& factory, IFactoryExtension* extension, const VARIANT& itemData,
                               IDispatch** item);
// The extension's look at a new data object: only for a data object with a services part (an
// extensible one), with the link's extension service provider (null when none). Its answer is
// not examined.
void InitNewItemByStubExtension(IFactoryExtension* extension, CKxBaseField* data, const VARIANT& key,
                                const CRemApiLinkXPtr& link);
// The list fetch of the extensible factories that name no key kind: the filter request limited by
// the registered fetch range of the design-step type, TABLE_NAME, the extension's rewrite of the
// request text, "GetSimpleKeyEntity", the reply read by ParseFetchReply.
HRESULT FetchStubList(CBaseFactory& factory, IFactoryExtension* extension, CFactoryFetchContext& context);
// The limit of that fetch: the design-step type's registered fetch range (the configuration's
// FetchRange while the registry has no such type).
LONG StubFetchLimit();

}  // namespace Global
