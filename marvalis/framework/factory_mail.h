// The mail of a factory's items: the "MailEntity" request of Mail (IBaseFactoryEx and
// IMailableFactory) and MailEx (IMailableFactory), shared by every factory class that offers them.
// The entity's own mail (CKxBaseField::BuildMailRecord) is another record.
#pragma once

#include "kx/oaidl.h"
#include "runtime/strings/cbstr.h"

class CBaseFactory;
class CFRec;

// The arguments of a factory's mail; the texts are the caller's (a null BSTR reads as empty).
struct FactoryMail {
  const VARIANT* items = nullptr;  // a filter text adds FILTER; any other value adds nothing
  CBstr sendTo, sendCc, subject, comment;
  LONG option = 0;                 // bits of KxMAIL_FLAGS
  const CBstr* sendBcc = nullptr;  // MailEx only: appends SendBcc and priority
  LONG priority = 3;
};

namespace Global {

// Appends to the empty `record`, in this order: Type (the factory's table), SendTo, SendCc, FILTER
// (only when Items is exactly VT_BSTR), Subject, Comment, the "Y" items of the option's bits
// (Attachment, History, Text, Cover_Test, Des_Step, SingleMail always, Comment_as_body, Trace_Req,
// Snapshot, Activities, Paths, Linkage, Run_Step, Runs, SEND_TO_OWNER_ON_ASYNC_FAIL; 0x20, 0x8000
// and the bits above add nothing) and ASYNC_MAIL_ENABLED "Y" or "N" from the connection behind the
// factory's link. When that property cannot be read the item is left out and the failure returned.
// Built for every table name.
[[nodiscard]] HRESULT BuildMailRequest(CFRec& record, CBaseFactory& factory, const CBstr& sendTo, const CBstr& sendCc,
                                       const CBstr& subject, const CBstr& comment, const VARIANT& items, LONG option);

// Builds the request (MailEx appends SendBcc and the decimal "priority") and sends it with
// "MailEntity" through the factory's link, holding the factory's lock from the build until the
// server answered; the reply is dropped unread. A failing build is returned, nothing sent; a COM
// error of the link or the call becomes the factory's error (MakeKxErrorFromComError).
[[nodiscard]] HRESULT MailFactoryItems(CBaseFactory& factory, const FactoryMail& mail);

}  // namespace Global
