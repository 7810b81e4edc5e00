// The data relation of an entity (a test, a test configuration): the one asset relation of its
// asset-relation factory that is marked ASR_THE_DATA "Y", which ties the entity to a data resource.
// Creating it again rewrites that relation, so an entity has at most one.
#pragma once

#include "kx/comutil.h"

struct IDispatch;

namespace Global {

// The factory's relation marked ASR_THE_DATA "Y" (its filter's NewList, first item): S_OK with it,
// S_FALSE with null when there is none. E_POINTER for a null out, a null factory, or a factory
// without a filter (IKxFilter2) or list.
[[nodiscard]] HRESULT FindDataRelation(IDispatch* relationFactory, IDispatch** relation);
// The data relation found as above, or a new relation of the factory's AddItem(Null); its fields
// ASR_RELATED_ID (the resource id), ASR_RELATED_TYPE "RESOURCES", ASR_THE_DATA "Y", ASR_ORDER "-1" and,
// only when a mapping text is given, ASR_DATA_MAPPING, in this order through IBaseField.Field (the
// first failure is the answer); then posted and handed out. E_POINTER as FindDataRelation, and for
// a relation without IBaseField.
[[nodiscard]] HRESULT CreateDataRelation(IDispatch* relationFactory, LONG resourceId, const VARIANT& mapping,
                                         IDispatch** relation);

}  // namespace Global
