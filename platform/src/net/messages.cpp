/*
 * Turns a WinHTTP error code into an English message. One function scans a constant table of code
 * and text pairs and returns the first match as UTF-16 with a line end added. A code without an
 * entry gives an empty string, so the result also tells whether the table knows the code. No state
 * is kept between calls.
 */
#include "kx/net/messages.h"

#include "kx/codepage.h"
#include "kx/winhttp.h"

// For example, ERROR_WINHTTP_TIMEOUT gives "The operation timed out" followed by a carriage return
// and a line feed. The line end is added here, so a text in the table must not bring one of its
// own.
std::u16string KxWinHttpErrorMessage(DWORD code) {
  // The texts are pointers to string literals, so a row owns nothing and a returned message is a
  // fresh string that does not depend on the table.
  struct Entry {
    DWORD code;
    const char* text;
  };
  // The order of the rows does not matter as long as a code stands in one row; of two rows with
  // the same code, the later one would never be returned. A long message is written as adjacent
  // literals, which are joined without a separator, so the first piece has to end in a blank.
  static const Entry kMessages[] = {
      {ERROR_WINHTTP_OUT_OF_HANDLES, "No more handles could be generated at this time."},
      {ERROR_WINHTTP_TIMEOUT, "The operation timed out"},
      {ERROR_WINHTTP_INTERNAL_ERROR, "An internal error occurred."},
      {ERROR_WINHTTP_INVALID_URL, "The URL is invalid."},
      {ERROR_WINHTTP_UNRECOGNIZED_SCHEME, "The URL does not use a recognized protocol"},
      {ERROR_WINHTTP_NAME_NOT_RESOLVED, "The server name or address could not be resolved"},
      {ERROR_WINHTTP_INVALID_OPTION, "The option is invalid."},
      {ERROR_WINHTTP_OPTION_NOT_SETTABLE, "The option value cannot be set."},
      {ERROR_WINHTTP_SHUTDOWN, "The HTTP services have been shut down."},
      {ERROR_WINHTTP_LOGIN_FAILURE, "The login attempt failed."},
      {ERROR_WINHTTP_OPERATION_CANCELLED, "The operation has been canceled"},
      {ERROR_WINHTTP_INCORRECT_HANDLE_TYPE, "The handle supplied is not of the correct type for the operation."},
      {ERROR_WINHTTP_INCORRECT_HANDLE_STATE, "The handle supplied is not in the correct state for the operation."},
      {ERROR_WINHTTP_CANNOT_CONNECT, "A connection with the server could not be established"},
      {ERROR_WINHTTP_CONNECTION_ERROR, "The connection with the server was terminated abnormally"},
      {ERROR_WINHTTP_RESEND_REQUEST, "The request must be resent."},
      {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, "The date in the certificate is invalid or has expired"},
      {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, "The host name in the certificate is invalid or does not match"},
      {ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED, "A certificate is required to complete client authentication"},
      {ERROR_WINHTTP_SECURE_INVALID_CA, "A certificate chain was processed, but terminated in a root certificate "
                                        "which is not trusted by the trust provider."},
      {ERROR_WINHTTP_SECURE_CERT_REV_FAILED, "Revocation information for the security certificate for this site "
                                             "is not available"},
      {ERROR_WINHTTP_CANNOT_CALL_BEFORE_OPEN, "The requested operation cannot be carried out before the handle is opened."},
      {ERROR_WINHTTP_CANNOT_CALL_BEFORE_SEND, "The requested operation cannot be carried out before the request is sent."},
      {ERROR_WINHTTP_CANNOT_CALL_AFTER_SEND, "The requested operation cannot be carried out after the request is sent."},
      {ERROR_WINHTTP_CANNOT_CALL_AFTER_OPEN, "The requested operation cannot be carried out after the handle is opened."},
      {ERROR_WINHTTP_HEADER_NOT_FOUND, "The requested header could not be located"},
      {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, "The server returned an invalid or unrecognized response"},
      {ERROR_WINHTTP_INVALID_HEADER, "The supplied header is invalid."},
      {ERROR_WINHTTP_INVALID_QUERY_REQUEST, "The request for an HTTP header is invalid."},
      {ERROR_WINHTTP_HEADER_ALREADY_EXISTS, "The HTTP header already exists."},
      {ERROR_WINHTTP_REDIRECT_FAILED, "The HTTP redirect request failed"},
      {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, "An error occurred in the secure channel support"},
      {ERROR_WINHTTP_SECURE_INVALID_CERT, "The certificate is invalid"},
      {ERROR_WINHTTP_SECURE_CERT_REVOKED, "The certificate has been revoked"},
      {ERROR_WINHTTP_NOT_INITIALIZED, "The HTTP services have not been initialized."},
      {ERROR_WINHTTP_SECURE_FAILURE, "A security error occurred"},
      {ERROR_WINHTTP_AUTODETECTION_FAILED, "Automatic proxy discovery failed."},
      {ERROR_WINHTTP_HEADER_COUNT_EXCEEDED, "The number of headers in the response exceeds the limit."},
      {ERROR_WINHTTP_HEADER_SIZE_OVERFLOW, "The size of the headers in the response exceeds the limit."},
      {ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY, "The client certificate has no associated private key."},
      {ERROR_WINHTTP_CLIENT_CERT_NO_ACCESS_PRIVATE_KEY, "The private key of the client certificate cannot be accessed."},
  };
  // The scan stops at the first equal code, and just that row's text is converted to UTF-16.
  for (const Entry& entry : kMessages)
    if (entry.code == code) return KxFromUtf8(entry.text) + u"\r\n";
  // No text is made up for an unknown code, so a caller has to expect an empty result before it
  // shows the message or takes its length.
  return {};
}
