/*
 * Makes one factory through the creator registry, hands it the field type when there is one, and
 * binds it to the link's project, with debug records between the steps. The inner function runs
 * the steps and keeps `failure` at the text of the current one; the outer one catches what they
 * throw and turns it into E_UNEXPECTED with that text.
 */
#include "connection/factory_creating.h"

#include "connection/factory_creators.h"
#include "connection/server_link.h"
#include "runtime/errors/make_error.h"
#include "runtime/log/log_record.h"

namespace {

void CreatorRecord(const char* text, const CRemApiLinkXPtr& link) {
  CLogRecord record(text, true, true, false, &link, g_pLogMQ);
}

// The steps after the start record; `failure` names the step under way, for an exception.
HRESULT CreateGiveAndBind(KxFactoryClass factoryClass, const CObjectTypeInfo* fieldType, const CRemApiLinkXPtr& link,
                          CComPtr<IDispatch>& made, const char16_t*& failure) {
  // The type is held back here (nullptr) and given below, so that the creation records precede the
  // field-type ones and an exception from SetFieldType carries its own text.
  HRESULT hr = Global::CreateFactoryOfClass(factoryClass, nullptr, &made);
  if (FAILED(hr)) return hr;
  CreatorRecord("CRemApiLinkXPtr::_GetFactory T::CreateInstance OK", link);
  CreatorRecord("CRemApiLinkXPtr::_GetFactory QueryInterface OK", link);
  if (fieldType) {
    failure = u"The factory could not be given its field type.";
    CreatorRecord("CRemApiLinkXPtr::_GetFactory spFactory->SetFieldType(pFieldType) start", link);
    hr = Global::SetFactoryFieldType(made, fieldType);
    if (FAILED(hr)) return hr;
    CreatorRecord("CRemApiLinkXPtr::_GetFactory spFactory->SetFieldType(pFieldType) end", link);
  }
  failure = u"The factory could not be bound to the project.";
  return link.SetProjectData(made);
}

}  // namespace

namespace Global {

HRESULT MakeBoundFactory(KxFactoryClass factoryClass, const CObjectTypeInfo* fieldType, const CRemApiLinkXPtr& link,
                         CComPtr<IDispatch>& made) {
  made = nullptr;
  CreatorRecord(
      "CRemApiLinkXPtr::_GetFactory(T** ppFactory, IDispatch** ppvObject, const CFieldType* pFieldType) start", link);
  const char16_t* failure = u"The factory could not be created.";
  HRESULT hr;
  try {
    hr = CreateGiveAndBind(factoryClass, fieldType, link, made, failure);
  } catch (...) {
    CreatorRecord("CRemApiLinkXPtr::_GetFactory UNHANDLED EXCEPTION CAUGHT", link);
    hr = MakeError(E_UNEXPECTED, failure, GUID_NULL, GUID_NULL);
  }
  // The type or the binding may fail with a factory already in `made`; clearing it releases that
  // reference.
  if (FAILED(hr)) made = nullptr;
  return hr;
}

}  // namespace Global
