/*
 * Sends a test entity's posts and fetches to the server as named calls with one string, and builds
 * the entity with its data object. Both requests go through Call, and their callers turn a thrown
 * _com_error into an HRESULT.
 */
#include "simple_key_entity.h"

#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"

namespace kxtest {

namespace {

// S_OK is the only value returned; a failure can leave only as an exception.
HRESULT Call(const WCHAR* function, const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  CComBSTR answer;
  Global::ServerCalls(link).GenericFRecCall(CComBSTR(function), CComBSTR(request.GetString()), &answer);
  // An answer without a buffer becomes an empty string, so the reply is not built from a null
  // pointer.
  reply = CBstr(answer.View().data() ? answer.View().data() : u"", static_cast<int>(answer.Length()));
  return S_OK;
}

}  // namespace

HRESULT SimpleKeyEntityData::_DoPost_(const CBstr& record, CBstr& reply, const CRemApiLinkXPtr& link, LONG) {
  try {
    return Call(u"PostSimpleKeyEntity", record, reply, link);
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  }
}

HRESULT SimpleKeyEntityData::SendFetchRequest(const CBstr& request, CBstr& reply, const CRemApiLinkXPtr& link) {
  try {
    return Call(u"GetSimpleKeyEntity", request, reply, link);
  } catch (const _com_error& error) {
    return MakeKxErrorFromComError(error);
  }
}

void SimpleKeyEntity::Bind(const CObjectTypeInfo* type) {
  data_ = std::make_unique<SimpleKeyEntityData>(type);
  data_->SetControllingUnknown(GetUnknown());
}

CComPtr<SimpleKeyEntity> MakeSimpleKeyEntity(const CObjectTypeInfo* type) {
  return MakeFake<SimpleKeyEntity>([type](SimpleKeyEntity& entity) { entity.Bind(type); });
}

}  // namespace kxtest
