// The mail members of the factory COM part.
#include "framework/base_factory.h"
#include "framework/factory_com_part.h"
#include "framework/factory_mail.h"

namespace {

// A null BSTR becomes an empty text, so a text argument left null gives the mail the same field as
// an empty one.
CBstr Text(BSTR text) { return CBstr(text ? text : u""); }

}  // namespace

HRESULT CFactoryComPart::Mail(VARIANT items, BSTR sendTo, BSTR sendCc, KxMAIL_FLAGS option, BSTR subject,
                              BSTR comment) {
  return KxPartMethod(site_, "Mail", [&]() -> HRESULT {
    FactoryMail mail;
    // The mail only points at the parameter, so it must not be used once this call has returned.
    mail.items = &items;
    mail.sendTo = Text(sendTo);
    mail.sendCc = Text(sendCc);
    mail.subject = Text(subject);
    mail.comment = Text(comment);
    mail.option = static_cast<LONG>(option);
    return Global::MailFactoryItems(factory_, mail);
  });
}

HRESULT CFactoryComPart::MailEx(VARIANT items, BSTR sendTo, BSTR sendCc, BSTR sendBcc, KxMAIL_FLAGS option,
                                BSTR subject, KxAPI_MAIL_PRIORITIES priority, BSTR comment) {
  return KxPartMethod(site_, "MailEx", [&]() -> HRESULT {
    // Tested first: without this bit in shared_ the call ends in LeftOpen and no mail is put
    // together.
    if ((shared_ & KxSharedFactoryMembers::kMailEx) == 0) return LeftOpen(u"MailEx");
    FactoryMail mail;
    mail.items = &items;
    mail.sendTo = Text(sendTo);
    mail.sendCc = Text(sendCc);
    mail.subject = Text(subject);
    mail.comment = Text(comment);
    mail.option = static_cast<LONG>(option);
    // Kept in a named local because the mail stores only its address, which must stay valid until
    // MailFactoryItems returns.
    const CBstr bcc = Text(sendBcc);
    mail.sendBcc = &bcc;
    mail.priority = static_cast<LONG>(priority);
    return Global::MailFactoryItems(factory_, mail);
  });
}
