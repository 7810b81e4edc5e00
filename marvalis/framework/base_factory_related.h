// The receiving side of CBaseFactory::NotifyRelatedChange, for the factory classes that offer
// IBaseFactoryInternal (connection/factory_internal.h): their ReadReply reads the record text as a
// list reply of their own table, which caches each record's field values under its id.
#pragma once

#include "framework/base_factory.h"

namespace Global {

// Under the factory's lock. Records of yet another table in the text are not passed on (a related
// record never starts a chain of forwards). Answers ParseListReply's result.
[[nodiscard]] HRESULT ReadRelatedRecord(CBaseFactory& factory, const CBstr& record);

}  // namespace Global
