// The connection's mail: the plain mail through the transport's SendMail (with or without copy
// recipients) and the framed mail through the server function "SendFramedMail".
#include "connection/kx_connection.h"
#include "connection/login_info.h"
#include "connection/mail_records.h"
#include "connection/server_link_calls.h"
#include "kx/com/combstr.h"
#include "runtime/com/method_boundary.h"
#include "runtime/errors/error_text.h"
#include "runtime/errors/gen_exception.h"
#include "runtime/records/cfrec.h"

namespace {

// A null BSTR is a valid empty string by COM convention, but a null character pointer is not, so
// null is mapped to an empty literal.
const WCHAR* TextOf(BSTR text) { return text ? text : u""; }

}  // namespace

// Shared by the plain and the framed mail. Both callers hold the ObjectLock and pass in a fresh
// record. There is no return value, so every failure found here leaves as an exception, and the
// caller then sends nothing.
void CKxConnection::BuildMailRequest(CFRec& request, BSTR sendTo, BSTR ccTo, BSTR sendFrom, BSTR subject,
                                     BSTR message, LONG option, const VARIANT& attachArray) {
  CheckState(false);
  CBstr sender(TextOf(sendFrom));
  // Only a missing sender needs the login: with SendFrom given, the session is not consulted,
  // while a null or empty one is replaced by the logged-in user's name, and without a login that
  // ends in the not-connected error.
  if (sender.IsEmpty()) {
    CLoginInfo* login = link_.UserSession() ? link_.LoginInfo() : nullptr;
    if (!login) throw CGenException(KxOLE_DBNOTCONNECTED, Global::KxErrorText(KxOLE_DBNOTCONNECTED).GetString());
    sender = login->UserName();
  }
  // Built before the request is touched, so attachments that raise an error leave the record
  // unfilled.
  const CBstr attachments = MailRecords::AttachmentRecord(attachArray);
  VARIANT_BOOL async = VARIANT_FALSE;
  // The property getter reports failure as an HRESULT, which is turned into an exception here to
  // match the rest of the method.
  const HRESULT hr = get_AsyncMailEnabled(&async);
  if (FAILED(hr)) throw _com_error(hr);
  MailRecords::MailFields fields;
  fields.sendTo = TextOf(sendTo);
  fields.ccTo = TextOf(ccTo);
  fields.sendFrom = sender.GetString();
  fields.subject = TextOf(subject);
  fields.message = TextOf(message);
  fields.option = option;
  // Tested against VARIANT_FALSE because the setter stores whatever it is given: 1 counts as on
  // just as VARIANT_TRUE (-1) does.
  fields.asyncMail = async != VARIANT_FALSE;
  MailRecords::AddMailItems(request, fields, attachments);
}

// Common body of the three plain mail methods. They differ only in the name passed to KxMethod,
// the copy recipients and the option; variants without one of these pass null or 0, and TextOf
// turns the null into an empty item text.
HRESULT CKxConnection::SendPlainMail(const char* logName, BSTR sendTo, BSTR ccTo, BSTR sendFrom, BSTR subject,
                                     BSTR message, LONG option, const VARIANT& attachArray, BSTR format) {
  return KxMethod(this, logName, [&]() -> HRESULT {
    ObjectLock lock(this);
    CFRec request;
    BuildMailRequest(request, sendTo, ccTo, sendFrom, subject, message, option, attachArray);
    // The format is added here and not in BuildMailRequest because the framed mail, which shares
    // that method, has no format argument.
    request.AddItem(u"FORMAT", TextOf(format));
    LONG result = 0;  // the server's number is not used
    Global::ServerCalls(link_).SendMail(CComBSTR(request.GetRecordString().GetString()), &result);
    return S_OK;
  });
}

HRESULT CKxConnection::SendMail(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, VARIANT attachArray,
                                BSTR bsFormat) {
  return SendPlainMail("SendMail", SendTo, nullptr, SendFrom, Subject, Message, 0, attachArray, bsFormat);
}

HRESULT CKxConnection::SendMailEx(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, LONG Option,
                                  VARIANT attachArray, BSTR bsFormat) {
  return SendPlainMail("SendMailEx", SendTo, nullptr, SendFrom, Subject, Message, Option, attachArray, bsFormat);
}

HRESULT CKxConnection::SendMailWithCC(BSTR SendTo, BSTR CCTo, BSTR SendFrom, BSTR Subject, BSTR Message,
                                      VARIANT attachArray, BSTR bsFormat) {
  return SendPlainMail("CKxConnection::SendMail", SendTo, CCTo, SendFrom, Subject, Message, 0, attachArray, bsFormat);
}

HRESULT CKxConnection::SendFramedMail(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, VARIANT attachArray) {
  return KxMethod(this, "SendFramedMail", [&]() -> HRESULT {
    return SendFramedMailEx(SendTo, SendFrom, Subject, Message, 0, attachArray);
  });
}

HRESULT CKxConnection::SendFramedMailEx(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, LONG Option,
                                        VARIANT attachArray) {
  return KxMethod(this, "SendFramedMailEx", [&]() -> HRESULT {
    ObjectLock lock(this);
    CFRec request;
    BuildMailRequest(request, SendTo, nullptr, SendFrom, Subject, Message, Option, attachArray);
    CComBSTR reply;  // dropped
    // The server function is chosen by this text, so it must stay exactly as the server knows it.
    // The request record is built the same way as for plain mail.
    Global::ServerCalls(link_).GenericFRecCall(CComBSTR(u"SendFramedMail"),
                                                CComBSTR(request.GetRecordString().GetString()), &reply);
    return S_OK;
  });
}
