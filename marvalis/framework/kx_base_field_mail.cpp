// The entity's mail: the request record of "MailEntity" and the two mail operations.
#include <exception>

#include "KxAPIOLELib_fwd.h"
#include "connection/server_link_calls.h"
#include "framework/connection_dispatch.h"
#include "framework/kx_base_field.h"
#include "kx/com/combstr.h"
#include "kx/comerror.h"
#include "runtime/ids/baselined_id.h"
#include "runtime/ids/versioned_id.h"
#include "runtime/log/log_record.h"
#include "runtime/records/cfrec.h"

namespace {

// The flag items in the order the record carries them. KxMAIL_SINGLEMAIL and KxMAIL_SNAPSHOT
// are not read: "SingleMail" is always sent, a snapshot never.
struct MailFlagItem {
  LONG flag;  // 0: always
  const WCHAR* item;
};
// The order of the rows is the order of the items in the record, so a new flag belongs at its
// place in that order.
constexpr MailFlagItem kMailFlagItems[] = {
    {KxMAIL_ATTACHMENT, u"Attachment"},
    {KxMAIL_ATTACHMENT_DES_STEP, u"Attachment_Des_Step"},
    {KxMAIL_HISTORY, u"History"},
    {KxMAIL_TEXT, u"Text"},
    {KxMAIL_COVER_TEST, u"Cover_Test"},
    {KxMAIL_DES_STEP, u"Des_Step"},
    {0, u"SingleMail"},
    {KxMAIL_COMMENT_AS_BODY, u"Comment_as_body"},
    {KxMAIL_TRACE_REQ, u"Trace_Req"},
    {KxMAIL_ACTIVITIES, u"Activities"},
    {KxMAIL_PATHS, u"Paths"},
    {KxMAIL_LINKAGE, u"Linkage"},
    {KxMAIL_RUN_STEP, u"Run_Step"},
    {KxMAIL_RUNS, u"Runs"},
    {KxMAIL_SEND_TO_OWNER_ON_ASYNC_FAIL, u"SEND_TO_OWNER_ON_ASYNC_FAIL"},
};

}  // namespace

// Takes no lock and catches nothing itself; SendMailRecord does both around it. A failure leaves
// the record partly filled, and it must then not be sent.
HRESULT CKxBaseField::BuildMailRecord(CFRec& record, const CBstr& sendTo, const CBstr& sendCc, const CBstr& subject,
                                      const CBstr& comment, LONG flags, const CRemApiLinkXPtr& link) {
  record.AddItem(u"TYPE", TableName().GetString());
  record.AddItem(u"SendTo", sendTo.GetString());
  record.AddItem(u"SendCc", sendCc.GetString());
  const VARIANT& id = ids_.Id();
  // Only long, string and 64-bit ids are sent. With any other type, such as VT_EMPTY, the record
  // has no FILTER item.
  if (id.vt == VT_I4 || id.vt == VT_BSTR || id.vt == VT_I8) record.AddVariant(u"FILTER", id);
  if (CExtensibleID* extensible = ids_.ExtensibleId()) {
    // A baselined id is tested first, and at most one of the two numbers is sent.
    if (auto* baselined = dynamic_cast<CBaselinedID*>(extensible))
      record.AddLong(u"BASELINE_ID", baselined->GetBaseline());
    else if (auto* versioned = dynamic_cast<CVersionedID*>(extensible))
      record.AddLong(u"VERSION_NUMBER", versioned->GetVersion());
  }
  record.AddItem(u"Subject", subject.GetString());
  record.AddItem(u"Comment", comment.GetString());
  // A flag that is not set is left out and not sent as "N". History and text together give
  // History, Text and SingleMail, in that order.
  for (const MailFlagItem& item : kMailFlagItems)
    if (item.flag == 0 || (flags & item.flag) != 0) record.AddItem(item.item, u"Y");

  VARIANT enabled;
  VariantInit(&enabled);
  // The setting is read from the connection for each mail. If that fails, the whole operation
  // fails before anything is sent.
  HRESULT hr = Global::InvokeConnection(link, u"AsyncMailEnabled", DISPATCH_PROPERTYGET, nullptr, 0, &enabled);
  if (FAILED(hr)) return hr;
  // Only a real boolean true counts; a value of another type is sent as "N". It is read before
  // VariantClear, which resets the variant.
  const bool on = enabled.vt == VT_BOOL && enabled.boolVal == VARIANT_TRUE;
  VariantClear(&enabled);
  record.AddItem(u"ASYNC_MAIL_ENABLED", on ? u"Y" : u"N");
  return S_OK;
}

// Shared by both mail operations. A null sendBcc marks the plain form, whose record has neither
// SendBcc nor priority. The object's lock is held until the server call returns, so other threads
// using this entity wait for it.
HRESULT CKxBaseField::SendMailRecord(const char* logName, const CBstr& sendTo, const CBstr& sendCc,
                                     const CBstr* sendBcc, LONG flags, const CBstr& subject, LONG priority,
                                     const CBstr& comment, const CRemApiLinkXPtr& link) {
  CLogRecord log(logName, true, true, true, this, g_pLogMQ);
  LockGuard guard(*this);
  try {
    CFRec record;
    HRESULT hr = BuildMailRecord(record, sendTo, sendCc, subject, comment, flags, link);
    if (FAILED(hr)) return hr;
    if (sendBcc) {
      record.AddItem(u"SendBcc", sendBcc->GetString());
      record.AddLong(u"priority", priority);
    }
    CComBSTR reply;
    // The temporary string with the request lives until the call has returned. The reply is
    // received and freed but not read.
    Global::ServerCalls(link).MailEntity(CComBSTR(record.GetRecordString().GetString()), &reply);
    return S_OK;
  } catch (...) {
    return ErrorFromCurrentException();
  }
}

// The 0 passed as priority is never sent, because the null blind copy argument leaves that item
// out.
HRESULT CKxBaseField::Mail(const CBstr& sendTo, const CBstr& sendCc, LONG flags, const CBstr& subject,
                           const CBstr& comment, const CRemApiLinkXPtr& link) {
  return SendMailRecord("CKxBaseField::Mail", sendTo, sendCc, nullptr, flags, subject, 0, comment, link);
}

// Passes the address of sendBcc even when its text is empty, so the record always carries SendBcc
// and priority.
HRESULT CKxBaseField::MailEx(const CBstr& sendTo, const CBstr& sendCc, const CBstr& sendBcc, LONG flags,
                             const CBstr& subject, LONG priority, const CBstr& comment, const CRemApiLinkXPtr& link) {
  return SendMailRecord("CKxBaseField::MailEx", sendTo, sendCc, &sendBcc, flags, subject, priority, comment, link);
}
