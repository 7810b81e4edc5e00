/*
 * Turns a mail of a factory's items into one text record and sends it to the server.
 * MailFactoryItems locks the factory, lets BuildMailRequest fill a fresh record, appends the extra
 * items when a blind copy is given and passes the record's text to MailEntity. The build also
 * reads a property of the connection, so it can fail before anything is sent.
 */
#include "framework/factory_mail.h"

#include "KxAPIOLELib_fwd.h"
#include "connection/server_link_calls.h"
#include "framework/base_factory.h"
#include "framework/connection_dispatch.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "runtime/records/cfrec.h"

namespace {

// The option items in the order the record carries them (Cover_Test before Des_Step); flag 0 is the
// item sent whatever the option says.
struct MailOptionItem {
  LONG flag;
  const WCHAR* item;
};
constexpr MailOptionItem kMailOptionItems[] = {
    {KxMAIL_ATTACHMENT, u"Attachment"},
    {KxMAIL_HISTORY, u"History"},
    {KxMAIL_TEXT, u"Text"},
    {KxMAIL_COVER_TEST, u"Cover_Test"},
    {KxMAIL_DES_STEP, u"Des_Step"},
    {0, u"SingleMail"},
    {KxMAIL_COMMENT_AS_BODY, u"Comment_as_body"},
    {KxMAIL_TRACE_REQ, u"Trace_Req"},
    {KxMAIL_SNAPSHOT, u"Snapshot"},
    {KxMAIL_ACTIVITIES, u"Activities"},
    {KxMAIL_PATHS, u"Paths"},
    {KxMAIL_LINKAGE, u"Linkage"},
    {KxMAIL_RUN_STEP, u"Run_Step"},
    {KxMAIL_RUNS, u"Runs"},
    {KxMAIL_SEND_TO_OWNER_ON_ASYNC_FAIL, u"SEND_TO_OWNER_ON_ASYNC_FAIL"},
};

}  // namespace

namespace Global {

HRESULT BuildMailRequest(CFRec& record, CBaseFactory& factory, const CBstr& sendTo, const CBstr& sendCc,
                         const CBstr& subject, const CBstr& comment, const VARIANT& items, LONG option) {
  const CBstr table = factory.TableName();
  record.AddItem(u"Type", table.GetString());
  record.AddItem(u"SendTo", sendTo.GetString());
  record.AddItem(u"SendCc", sendCc.GetString());
  // A null BSTR is an empty text, so FILTER is still added, and AddItem gets no null pointer.
  if (items.vt == VT_BSTR) record.AddItem(u"FILTER", items.bstrVal ? items.bstrVal : u"");
  record.AddItem(u"Subject", subject.GetString());
  record.AddItem(u"Comment", comment.GetString());
  // The table's order decides, not the bits': KxMAIL_RUNS with KxMAIL_TEXT adds Text, SingleMail,
  // Runs.
  for (const MailOptionItem& item : kMailOptionItems)
    if (item.flag == 0 || (option & item.flag) != 0) record.AddItem(item.item, u"Y");

  VARIANT enabled;
  VariantInit(&enabled);
  const HRESULT hr = InvokeConnection(factory.Link(), u"AsyncMailEnabled", DISPATCH_PROPERTYGET, nullptr, 0, &enabled);
  if (FAILED(hr)) return hr;
  // A value of another type than VT_BOOL counts as off. The flag is copied out before VariantClear
  // resets the variant.
  const bool on = enabled.vt == VT_BOOL ? enabled.boolVal != 0 : false;
  VariantClear(&enabled);
  record.AddItem(u"ASYNC_MAIL_ENABLED", on ? u"Y" : u"N");
  return hr;
}

HRESULT MailFactoryItems(CBaseFactory& factory, const FactoryMail& mail) {
  // Stands in for absent items: VT_EMPTY is not VT_BSTR, so no FILTER is added.
  VARIANT none;
  VariantInit(&none);
  // Declared outside the try block, so the lock is still held while the handler below records the
  // error in the factory.
  CBaseFactory::LockGuard lock(factory);
  try {
    CFRec record;
    const HRESULT built = BuildMailRequest(record, factory, mail.sendTo, mail.sendCc, mail.subject, mail.comment,
                                           mail.items ? *mail.items : none, mail.option);
    if (FAILED(built)) return built;
    if (mail.sendBcc) {
      record.AddItem(u"SendBcc", mail.sendBcc->GetString());
      record.AddLong(u"priority", mail.priority);
    }
    CComBSTR reply;
    ServerCalls(factory.Link()).MailEntity(CComBSTR(record.GetRecordString().GetString()), &reply);
    return built;
  } catch (const _com_error& error) {
    return factory.MakeKxErrorFromComError(error);
  }
}

}  // namespace Global
