/*
 * Stores the web server's credentials of a transport object and builds qualified user names. Both
 * SetLoginInfo overloads end in the same lock check, so a non-external call cannot replace locked
 * credentials.
 */
#include "http/web_serv_properties.h"

#include "kx/format.h"
#include "support/logger.h"
#include "support/string_methods.h"

std::u16string QualifiedUserName(std::u16string_view domain, std::u16string_view user) {
  // An empty user stays empty even when a domain is given; otherwise the result would be non-empty
  // and SetLoginInfo would lock on a bare domain.
  if (domain.empty() || user.empty() || user.find(u'\\') != std::u16string_view::npos) return std::u16string(user);
  return std::u16string(domain) + u"\\" + std::u16string(user);
}

void TWebServProperties::SetLoginInfo(std::u16string_view user, std::u16string_view password, bool external) {
  if (external || !Locked) {
    UserName.assign(user);
    Password.assign(password);
    // An external call with an empty user unlocks the record.
    Locked = external && !user.empty();
    LogNotice(KxFormat(u"[TWebServProperties.SetLoginInfo] UserName = %s, Passord = %s", UserName.c_str(),
                       u"******"));
  } else {
    LogNotice(KxFormat(u"[TWebServProperties.SetLoginInfo] Ignored. locked = %s, external = %s", BoolToYN(Locked),
                       BoolToYN(external)));
  }
}

void TWebServProperties::SetLoginInfo(std::u16string_view domain, std::u16string_view user, bool external,
                                      std::u16string_view password) {
  SetLoginInfo(QualifiedUserName(domain, user), password, external);
}
