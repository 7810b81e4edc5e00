// The records of the connection's mail: the attachment record built from the caller's array of
// file names, and the mail request record the transport's SendMail and the server function
// "SendFramedMail" take.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CFRec;

namespace MailRecords {

// The attachment record: a VARIANT holding a reference to a VARIANT is followed once (a null
// reference raises E_POINTER); an array of VARIANTs (also by reference) gives one item per
// element, named by its index as decimal text, valued with the element's text; any other value
// gives an empty record. An array whose upper bound is below its lower bound raises 5103 "Wrong
// number of array elements."; an element without text form raises the conversion's error.
CBstr AttachmentRecord(const VARIANT& attachments);

struct MailFields {
  const WCHAR* sendTo = u"";
  const WCHAR* ccTo = u"";
  const WCHAR* sendFrom = u"";  // the sender actually used (the caller resolves an empty one)
  const WCHAR* subject = u"";
  const WCHAR* message = u"";
  LONG option = 0;  // KxMAIL_FLAGS bits
  bool asyncMail = false;
};

// Adds TO, CC, FROM, SUBJECT, MESSAGE, ATTACHMENT, ASYNC_MAIL_ENABLED and, for the option bit
// KxMAIL_SEND_TO_OWNER_ON_ASYNC_FAIL, SEND_TO_OWNER_ON_ASYNC_FAIL "Y"; no other option bit changes
// the record.
void AddMailItems(CFRec& request, const MailFields& fields, const CBstr& attachmentRecord);

}  // namespace MailRecords
