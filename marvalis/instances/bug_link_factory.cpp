// The link factories' binding to their owner, Owner, FullLinkage, the list fetch, the deletion on
// the server, the requirements' link counts after it, and the making of link objects.
#include "instances/bug_link_factory.h"

#include "connection/factory_by_type_name.h"
#include "connection/project_data.h"
#include "connection/server_link_calls.h"
#include "connection/user_session.h"
#include "framework/entity_data_creators.h"
#include "framework/factory_com_part.h"
#include "framework/kx_base_field.h"
#include "framework_seams.h"
#include "instances_rows_root_classes.h"
#include "kx/com/combstr.h"
#include "kx/com/comptr.h"
#include "kx/comerror.h"
#include "kx/safearray.h"
#include "metadata/object_type_manager.h"
#include "runtime/constants/module_values.h"
#include "runtime/errors/make_error.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/records/cfrec.h"
#include "runtime/small_records/object_type_info.h"
#include "runtime/values/variant_chain.h"
#include "runtime/values/variant_vector.h"

namespace {

constexpr LONG kUnexpected = 5000;    // KxOLE_UNEXPECTED
constexpr LONG kRequirementType = 7;  // the requirements' entity type code
constexpr LONG kLinkCountEvent = 30;  // a requirement's link count changed

CBstr ReplyText(const CComBSTR& answer) {
  return CBstr(answer.View().data() ? answer.View().data() : u"", static_cast<int>(answer.Length()));
}

// The pair a new link is initialised with: a one-dimensional array of two VARIANTs.
HRESULT MakePair(const CBstr& first, const CBstr& second, VARIANT& pair) {
  const _variant_t elements[2] = {_variant_t(first.GetString()), _variant_t(second.GetString())};
  return Global::MakeVariantVector(elements, 2, pair);
}

}  // namespace

HRESULT CBugLinkFactoryPart::BindToOwner(LONG ownerType, const VARIANT& ownerKey, bool ownerVirtual,
                                         const CBstr& ownerTable, const CRemApiLinkXPtr& link) {
  {
    CBaseFactory::LockGuard lock(factory_);
    const VARIANT& key = Global::CopyVariantChain(ownerKey);
    if (key.vt == VT_I4) {
      ownerId_ = key.lVal;
    } else {
      try {
        ownerId_ = CExtensibleID::ParseNumericId(CBstr(key));
      } catch (...) {
        ownerId_ = -1;  // a key without a text has no id
      }
    }
    ownerTable_ = ownerTable;
  }
  return factory_.InitializeFactory(ownerType, ownerKey, ownerVirtual, link);
}

HRESULT CBugLinkFactoryPart::get_Owner(IDispatch** owner) {
  return com_.Run("get_Owner", [&]() -> HRESULT {
    if (!owner) return E_POINTER;
    *owner = nullptr;
    CBstr table;
    LONG id = -1;
    {
      CBaseFactory::LockGuard lock(factory_);
      table = ownerTable_;
      id = ownerId_;
    }
    // An owner whose kind has no factory, or that cannot be found, leaves the slot empty.
    CComPtr<IDispatch> ownerFactory;
    if (FAILED(Global::GetFactoryByTypeName(factory_.Link(), table.GetString(), &ownerFactory)) || !ownerFactory)
      return S_OK;
    CComPtr<IBaseFactory> entities;
    if (FAILED(ownerFactory->QueryInterface(KxIidOf<IBaseFactory>(), reinterpret_cast<void**>(&entities))) || !entities)
      return S_OK;
    VARIANT key;
    key.vt = VT_I4;
    key.lVal = id;
    CComPtr<IDispatch> found;
    if (SUCCEEDED(entities->get_Item(key, &found))) *owner = found.Detach();
    return S_OK;
  });
}

HRESULT CBugLinkFactoryPart::get_FullLinkage(VARIANT_BOOL* value) {
  return com_.Run("get_FullLinkage", [&]() -> HRESULT {
    if (!value) return E_POINTER;
    CBaseFactory::LockGuard lock(factory_);
    *value = fullLinkage_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CBugLinkFactoryPart::put_FullLinkage(VARIANT_BOOL value) {
  return com_.Run("put_FullLinkage", [&]() -> HRESULT {
    CBaseFactory::LockGuard lock(factory_);
    fullLinkage_ = value == VARIANT_TRUE;
    return S_OK;
  });
}

HRESULT CBugLinkFactoryPart::FetchList(CFactoryFetchContext& context) {
  try {
    // The links are listed a defects' page at a time.
    const CObjectTypeInfo* bugs = Global::GetObjectTypeManager().FindByTableName(u"BUG");
    const LONG limit = bugs && bugs->fetchRange_ > 0 ? bugs->fetchRange_ : Global::GetModuleValues().fetchRange;
    CFRec request;
    CGroupingMap groupingMap;
    const bool grouping =
        factory_.BuildFilterRequest(context.filter ? *context.filter : CBstr(),
                                    context.fieldNames ? *context.fieldNames : CBstr(), limit, request, groupingMap);
    request.AddLong(u"SOURCE_ID", ownerId_);
    request.AddItem(u"SOURCE_TYPE", ownerTable_.GetString());
    request.AddItem(u"TARGET_TYPE", targetType_.GetString());
    if (fullLinkage_ && ownerTable_.CompareNoCase(u"REQ") == 0) request.AddItem(u"FULL_LINKAGE", u"Y");
    CComBSTR answer;
    Global::ServerCalls(factory_.Link()).GetLinkValue(CComBSTR(request.GetRecordString().GetString()), &answer);
    return factory_.ParseFetchReply(context, ReplyText(answer), grouping, groupingMap);
  } catch (const _com_error& error) {
    return factory_.MakeKxErrorFromComError(error);
  } catch (...) {
    return factory_.MakeKxErrorCode(kUnexpected);
  }
}

HRESULT CBugLinkFactoryPart::DeleteItems(const CBstr& ids, CBstr& deletedIds, CBstr& record) {
  try {
    CFRec request;
    request.AddItem(u"IDS", ids.GetString());
    CComBSTR answer;
    Global::ServerCalls(factory_.Link()).DeleteLink(CComBSTR(request.GetRecordString().GetString()), &answer);
    record = ReplyText(answer);
    CFRec reply(record);
    const WCHAR* deleted = reply.ReadRecord() == 1 ? reply.GetValue(u"IDS") : nullptr;
    deletedIds = CBstr(deleted ? deleted : u"");
    return S_OK;
  } catch (const _com_error& error) {
    return factory_.MakeKxErrorFromComError(error);
  } catch (...) {
    return factory_.MakeKxErrorCode(kUnexpected);
  }
}

HRESULT CBugLinkFactoryPart::AfterDeleteItems(const CBstr& record) {
  try {
    CFRec reply(record);
    if (reply.ReadRecord() != 1) return S_OK;
    const WCHAR* moreInfo = reply.GetValue(u"MORE_INFO");
    if (!moreInfo || !*moreInfo) return S_OK;
    CKxUserSession* session = factory_.Link().UserSession();
    if (!session) return factory_.MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    const ProjectDataRef project = factory_.ProjectData();
    if (project.IsNull()) return factory_.MakeKxErrorCode(KxOLE_DBNOTCONNECTED);
    CFRec requirements(moreInfo);
    while (requirements.ReadRecord() == 1) {
      if (!requirements.IsAttribute(u"REQID")) continue;
      const CExtensibleID requirement(session->DomainName(), session->ProjectName(),
                                      requirements.GetLongValue(u"REQID"), CBstr(u"REQ"));
      const WCHAR* count = requirements.GetValue(u"LINK_COUNT");
      CBstr text(count ? count : u"");
      CRemApiLinkXPtr link = factory_.Link();
      const LONG result =
          project->NotifySubscribers(kRequirementType, requirement.ToString(), kLinkCountEvent, text, &link);
      if (result < 0) return result;
    }
    // A requirement that is not cached (answer 1) is no failure of the removal.
    return S_OK;
  } catch (const _com_error& error) {
    return factory_.MakeKxErrorFromComError(error);
  } catch (...) {
    return factory_.MakeKxErrorCode(kUnexpected);
  }
}

HRESULT CBugLinkFactoryPart::CreateItemData(RefPtr<CKxBaseField>& entity) {
  const CObjectTypeInfo* type = factory_.TypeDescriptor();
  if (!type) type = Global::GetObjectTypeManager().FindByTableName(factory_.TableName().GetString());
  if (!type) return E_UNEXPECTED;
  RefPtr<CKxBaseField> data;
  HRESULT hr = Global::CreateEntityData(type, u"CKxBaseLink", data);
  // A creator that answers without an object made none: no empty holder goes on.
  if (hr == E_POINTER)
    return Global::MakeError(E_OUTOFMEMORY, u"The link's data object could not be made.", CLSID_LinkFactory,
                             KxIidOf<ILinkFactory>());
  if (FAILED(hr)) return hr;
  if (data.IsNull() || !data->GetControllingUnknown())
    return Global::MakeError(E_NOTIMPL, u"CLink is not available.", CLSID_LinkFactory, KxIidOf<ILinkFactory>());
  entity = data;
  return S_OK;
}

HRESULT CBugLinkFactoryPart::InitNewItem(CKxBaseField* entity, const CRemApiLinkXPtr& link) {
  if (!entity) return E_POINTER;
  CBstr ownerKey;
  CBstr target;
  {
    CBaseFactory::LockGuard lock(factory_);
    ownerKey = factory_.OwnerKey().id;
    target = targetType_;
  }
  VARIANT pair;
  VariantInit(&pair);
  HRESULT hr = MakePair(ownerKey, target, pair);
  if (SUCCEEDED(hr)) hr = entity->InitNewItem(pair, link);
  VariantClear(&pair);
  return hr;
}

HRESULT CBugLinkFactoryPart::Item(const VARIANT& id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  RefPtr<CKxBaseField> entity;
  HRESULT hr = factory_.GetItem(id, &entity);
  if (FAILED(hr)) return hr;
  IUnknown* object = entity.IsNull() ? nullptr : entity->GetControllingUnknown();
  if (!object) return E_UNEXPECTED;
  return object->QueryInterface(KxIidOf<IDispatch>(), reinterpret_cast<void**>(item));
}

void CBugLinkFactoryPart::AddNewLinkRecord(LONG linkedId, CFRec& request) const {
  const bool ownerIsBug = ownerTable_.CompareNoCase(u"BUG") == 0;
  const bool swapped = ownerIsBug && linkedId > ownerId_;
  CFRec link;
  link.AddLong(u"LN_ENTITY_ID", swapped ? linkedId : ownerId_);
  link.AddLong(u"LN_BUG_ID", swapped ? ownerId_ : linkedId);
  link.AddItem(u"LN_ENTITY_TYPE", ownerTable_.GetString());
  request.AddItem(u"NEW_VALUES", link.GetRecordString().GetString());
  request.WriteRecord();
}
