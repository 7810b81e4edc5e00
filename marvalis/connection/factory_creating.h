// The creating step behind the server link's factory getters (factory_getters.h): one new factory
// of a class, given its extension type when it is a stub class, bound to the link's project.
//
// Records, each a debug record with the link as its object, in this order: the creator's start
// "CRemApiLinkXPtr::_GetFactory(T** ppFactory, IDispatch** ppvObject, const CFieldType* pFieldType)
// start"; after the creation "CRemApiLinkXPtr::_GetFactory T::CreateInstance OK" and
// "CRemApiLinkXPtr::_GetFactory QueryInterface OK"; for a stub class
// "CRemApiLinkXPtr::_GetFactory spFactory->SetFieldType(pFieldType) start" and "... end" around the
// field type; then the binding's own (CRemApiLinkXPtr::SetProjectData). The letter T stands in
// the texts as written, for every class. The getter writes its own start record first.
#pragma once

#include "connection/kx_factory_class.h"
#include "kx/com/comptr.h"
#include "kx/windows.h"

class CObjectTypeInfo;
class CRemApiLinkXPtr;

namespace Global {

// The creator's failure (no creator registered: E_NOTIMPL) and the binding's are answered
// unchanged, and `made` stays null: a factory that belongs to no project is released. An
// exception raised while the factory is made, given its type or bound is caught and logged
// ("CRemApiLinkXPtr::_GetFactory UNHANDLED EXCEPTION CAUGHT"); the factory is released and the
// answer is E_UNEXPECTED. fieldType: the descriptor for the stub classes, null for every other.
[[nodiscard]] HRESULT MakeBoundFactory(KxFactoryClass factoryClass, const CObjectTypeInfo* fieldType,
                                       const CRemApiLinkXPtr& link, CComPtr<IDispatch>& made);

}  // namespace Global
