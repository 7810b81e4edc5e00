/*
 * Makes the E_NOTIMPL error for a factory that cannot be initialized as a child, naming the
 * factory's table in the text.
 */
#include "framework/factory_internal_part.h"

#include "framework/base_factory.h"
#include "runtime/errors/make_error.h"

namespace Global {

HRESULT ChildFactoryNotAvailable(const CBaseFactory& factory, const CLSID& source) {
  CBstr text(u"InitializeAsChildFactory of the ");
  text += factory.TableName();
  text += u" factory is not available.";
  return MakeError(E_NOTIMPL, text.GetString(), source, KxIidOf<IBaseFactoryInternal>());
}

}  // namespace Global
