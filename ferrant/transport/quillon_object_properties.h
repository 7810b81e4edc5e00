// QuillonObjectProperties: the server, proxy and request settings of one transport object.
#pragma once

#include <string>
#include <vector>

#include "http/proxy_properties.h"
#include "http/web_serv_properties.h"

class QuillonObjectProperties {
 public:
  TWebServProperties WebServ;
  TProxyProperties Proxy;
  bool AcceptCompressedResponse = false;
  bool UseSecurePort = false;  // set with SecurePort by the login mode; read by Login only
  int SecurePort = 443;
  std::vector<std::u16string> TimeOuts;  // "name=value" lines, seconds
  std::u16string UserAgent;
  bool AddBasicAuthHeader = false;
  bool ForceBasicAuthHeader = false;
  bool Interactive = false;  // the execution mode is not "non-interactive"

  // Deep copy of everything into target (a clone of the transport object starts from it).
  void CopyTo(QuillonObjectProperties& target) const { target = *this; }
};
