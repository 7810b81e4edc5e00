// The WinHTTP-shaped HTTP client of the platform (library kxplatform_net), carried over libcurl.
//
// Handles: WinHttpOpen gives a session, WinHttpConnect a connection (server and port) under it,
// WinHttpOpenRequest a request under that. A child keeps its parent alive; closing any handle
// (from any thread) ends a call that is blocked on it with ERROR_WINHTTP_OPERATION_CANCELLED.
// Every call reports failure through SetLastError (kx/lasterror.h) and returns FALSE or null.
//
// What this layer does and does not do:
// - Sessions are synchronous only (WINHTTP_FLAG_ASYNC is refused). HTTP/1.1 only; requests
//   never carry "Expect: 100-continue"; bodies arrive exactly as the server sent them (no
//   decompression); connections of a session are kept alive and reused.
// - Time-outs (WinHttpSetTimeouts or the *_TIMEOUT options; a child takes its parent's values
//   when it is made) are measured on the platform clock (kx/clock.h), so a test clock drives
//   them; expiry gives ERROR_WINHTTP_TIMEOUT. The resolve and connect limits count from the
//   start of the connection; the send and receive limits count time without progress in that
//   direction. 0 and -1 mean no limit. Defaults: resolve none, connect 60 s, send and receive
//   30 s.
// - Authentication challenges are never answered by the layer on its own: a 401 or 407 is
//   the response the caller sees; WinHttpSetCredentials then arms the next send of the same
//   request. Basic and Digest are computed here; NTLM and Negotiate go through libcurl when it
//   has them (WinHttpSetCredentials fails with ERROR_NOT_SUPPORTED otherwise); Passport is not
//   available.
// - HTTPS verifies the server's certificate and host name and offers TLS 1.2 or later unless
//   the caller sets SECURITY_FLAG_IGNORE_* flags or WINHTTP_OPTION_SECURE_PROTOCOLS. Trusted
//   roots are the host's bundle plus those added with KxAddTrustedRootCertificate
//   (kx/net/trust.h). A server certificate that fails verification gives
//   ERROR_WINHTTP_SECURE_FAILURE and a WINHTTP_CALLBACK_STATUS_SECURE_FAILURE notification.
//   A server that asks for a client certificate when none is set gives
//   ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED, however the refusal surfaces.
// - Client certificates are PCCERT_CONTEXT values made by kx/net/cert_context.h, set with
//   WINHTTP_OPTION_CLIENT_CERT_CONTEXT.
// - Redirects are never followed by the layer: a 3xx is the response the caller sees, so a
//   secure request is never carried on over plain HTTP. WINHTTP_OPTION_REDIRECT_POLICY is kept
//   (and read back) but changes nothing; _ALWAYS is refused.
// - Status notifications are synthesised: resolving/resolved and connecting/connected (only
//   when a new connection is made; the information is the host name, then the address text),
//   sending/sent, receiving/received (a DWORD byte count), intermediate (1xx, the status as a
//   DWORD) and secure failure (a DWORD of WINHTTP_CALLBACK_STATUS_FLAG_*), plus handle
//   created/closing (the HINTERNET). A handle takes its parent's callback and context value when
//   it is made; WINHTTP_OPTION_CONTEXT_VALUE changes it, and so does the context given to
//   WinHttpSendRequest. A handle whose context value is 0 reports nothing.
#pragma once

#include "kx/hresult.h"
#include "kx/types.h"

typedef LPVOID HINTERNET;
typedef WORD INTERNET_PORT;
typedef int INTERNET_SCHEME;

typedef void (*WINHTTP_STATUS_CALLBACK)(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID information,
                                        DWORD information_length);
#define WINHTTP_INVALID_STATUS_CALLBACK ((WINHTTP_STATUS_CALLBACK)(intptr_t)(-1))

// --- WinHttpOpen -----------------------------------------------------------------------------
#define WINHTTP_ACCESS_TYPE_DEFAULT_PROXY 0u  // the platform's own configuration: no proxy
#define WINHTTP_ACCESS_TYPE_NO_PROXY 1u
#define WINHTTP_ACCESS_TYPE_NAMED_PROXY 3u
#define WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY 4u  // not available: refused
#define WINHTTP_NO_PROXY_NAME nullptr
#define WINHTTP_NO_PROXY_BYPASS nullptr
#define WINHTTP_FLAG_ASYNC 0x10000000u  // not available: refused

// --- WinHttpConnect / WinHttpOpenRequest -----------------------------------------------------
#define INTERNET_DEFAULT_PORT 0
#define INTERNET_DEFAULT_HTTP_PORT 80
#define INTERNET_DEFAULT_HTTPS_PORT 443
#define INTERNET_SCHEME_HTTP 1
#define INTERNET_SCHEME_HTTPS 2

#define WINHTTP_NO_REFERER nullptr
#define WINHTTP_DEFAULT_ACCEPT_TYPES nullptr
#define WINHTTP_FLAG_ESCAPE_PERCENT 0x00000004u
#define WINHTTP_FLAG_NULL_CODEPAGE 0x00000008u
#define WINHTTP_FLAG_ESCAPE_DISABLE 0x00000040u
#define WINHTTP_FLAG_ESCAPE_DISABLE_QUERY 0x00000080u
#define WINHTTP_FLAG_BYPASS_PROXY_CACHE 0x00000100u
#define WINHTTP_FLAG_REFRESH WINHTTP_FLAG_BYPASS_PROXY_CACHE
#define WINHTTP_FLAG_SECURE 0x00800000u

// --- WinHttpAddRequestHeaders ----------------------------------------------------------------
#define WINHTTP_ADDREQ_INDEX_MASK 0x0000FFFFu
#define WINHTTP_ADDREQ_FLAGS_MASK 0xFFFF0000u
#define WINHTTP_ADDREQ_FLAG_ADD_IF_NEW 0x10000000u
#define WINHTTP_ADDREQ_FLAG_ADD 0x20000000u
#define WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA 0x40000000u
#define WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON 0x01000000u
#define WINHTTP_ADDREQ_FLAG_COALESCE WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA
#define WINHTTP_ADDREQ_FLAG_REPLACE 0x80000000u

// --- WinHttpSendRequest ----------------------------------------------------------------------
#define WINHTTP_NO_ADDITIONAL_HEADERS nullptr
#define WINHTTP_NO_REQUEST_DATA nullptr
#define WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH 0u

// --- WinHttpQueryHeaders ---------------------------------------------------------------------
#define WINHTTP_QUERY_MIME_VERSION 0u
#define WINHTTP_QUERY_CONTENT_TYPE 1u
#define WINHTTP_QUERY_CONTENT_TRANSFER_ENCODING 2u
#define WINHTTP_QUERY_CONTENT_ID 3u
#define WINHTTP_QUERY_CONTENT_DESCRIPTION 4u
#define WINHTTP_QUERY_CONTENT_LENGTH 5u
#define WINHTTP_QUERY_CONTENT_LANGUAGE 6u
#define WINHTTP_QUERY_ALLOW 7u
#define WINHTTP_QUERY_PUBLIC 8u
#define WINHTTP_QUERY_DATE 9u
#define WINHTTP_QUERY_EXPIRES 10u
#define WINHTTP_QUERY_LAST_MODIFIED 11u
#define WINHTTP_QUERY_MESSAGE_ID 12u
#define WINHTTP_QUERY_URI 13u
#define WINHTTP_QUERY_DERIVED_FROM 14u
#define WINHTTP_QUERY_COST 15u
#define WINHTTP_QUERY_LINK 16u
#define WINHTTP_QUERY_PRAGMA 17u
#define WINHTTP_QUERY_VERSION 18u
#define WINHTTP_QUERY_STATUS_CODE 19u
#define WINHTTP_QUERY_STATUS_TEXT 20u
#define WINHTTP_QUERY_RAW_HEADERS 21u
#define WINHTTP_QUERY_RAW_HEADERS_CRLF 22u
#define WINHTTP_QUERY_CONNECTION 23u
#define WINHTTP_QUERY_ACCEPT 24u
#define WINHTTP_QUERY_ACCEPT_CHARSET 25u
#define WINHTTP_QUERY_ACCEPT_ENCODING 26u
#define WINHTTP_QUERY_ACCEPT_LANGUAGE 27u
#define WINHTTP_QUERY_AUTHORIZATION 28u
#define WINHTTP_QUERY_CONTENT_ENCODING 29u
#define WINHTTP_QUERY_FORWARDED 30u
#define WINHTTP_QUERY_FROM 31u
#define WINHTTP_QUERY_IF_MODIFIED_SINCE 32u
#define WINHTTP_QUERY_LOCATION 33u
#define WINHTTP_QUERY_ORIG_URI 34u
#define WINHTTP_QUERY_REFERER 35u
#define WINHTTP_QUERY_RETRY_AFTER 36u
#define WINHTTP_QUERY_SERVER 37u
#define WINHTTP_QUERY_TITLE 38u
#define WINHTTP_QUERY_USER_AGENT 39u
#define WINHTTP_QUERY_WWW_AUTHENTICATE 40u
#define WINHTTP_QUERY_PROXY_AUTHENTICATE 41u
#define WINHTTP_QUERY_ACCEPT_RANGES 42u
#define WINHTTP_QUERY_SET_COOKIE 43u
#define WINHTTP_QUERY_COOKIE 44u
#define WINHTTP_QUERY_REQUEST_METHOD 45u
#define WINHTTP_QUERY_CUSTOM 65535u
#define WINHTTP_QUERY_FLAG_REQUEST_HEADERS 0x80000000u
#define WINHTTP_QUERY_FLAG_SYSTEMTIME 0x40000000u  // not available: refused
#define WINHTTP_QUERY_FLAG_NUMBER 0x20000000u
#define WINHTTP_HEADER_NAME_BY_INDEX nullptr
#define WINHTTP_NO_OUTPUT_BUFFER nullptr
#define WINHTTP_NO_HEADER_INDEX nullptr

// --- Options ---------------------------------------------------------------------------------
#define WINHTTP_OPTION_RESOLVE_TIMEOUT 2u
#define WINHTTP_OPTION_CONNECT_TIMEOUT 3u
#define WINHTTP_OPTION_SEND_TIMEOUT 5u
#define WINHTTP_OPTION_RECEIVE_TIMEOUT 6u
#define WINHTTP_OPTION_HANDLE_TYPE 9u
#define WINHTTP_OPTION_PARENT_HANDLE 21u
#define WINHTTP_OPTION_SECURITY_FLAGS 31u
#define WINHTTP_OPTION_URL 34u
#define WINHTTP_OPTION_PROXY 38u
#define WINHTTP_OPTION_USER_AGENT 41u
#define WINHTTP_OPTION_CONTEXT_VALUE 45u
#define WINHTTP_OPTION_CLIENT_CERT_CONTEXT 47u
#define WINHTTP_OPTION_DISABLE_FEATURE 63u
#define WINHTTP_OPTION_AUTOLOGON_POLICY 77u
#define WINHTTP_OPTION_SECURE_PROTOCOLS 84u
#define WINHTTP_OPTION_REDIRECT_POLICY 88u

#define WINHTTP_HANDLE_TYPE_SESSION 1u
#define WINHTTP_HANDLE_TYPE_CONNECT 2u
#define WINHTTP_HANDLE_TYPE_REQUEST 3u

#define WINHTTP_NO_CLIENT_CERT_CONTEXT nullptr

#define WINHTTP_AUTOLOGON_SECURITY_LEVEL_MEDIUM 0u
#define WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW 1u
#define WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH 2u

#define WINHTTP_OPTION_REDIRECT_POLICY_NEVER 0u
#define WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP 1u
#define WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS 2u

#define WINHTTP_DISABLE_COOKIES 0x00000001u
#define WINHTTP_DISABLE_REDIRECTS 0x00000002u
#define WINHTTP_DISABLE_AUTHENTICATION 0x00000004u
#define WINHTTP_DISABLE_KEEP_ALIVE 0x00000008u

// Server-certificate checks the caller chooses to skip (WINHTTP_OPTION_SECURITY_FLAGS).
#define SECURITY_FLAG_IGNORE_UNKNOWN_CA 0x00000100u
#define SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE 0x00000200u
#define SECURITY_FLAG_IGNORE_CERT_CN_INVALID 0x00001000u
#define SECURITY_FLAG_IGNORE_CERT_DATE_INVALID 0x00002000u

// WINHTTP_OPTION_SECURE_PROTOCOLS. SSL 2 and SSL 3 are not available and are ignored; a set
// holding nothing else is refused.
#define WINHTTP_FLAG_SECURE_PROTOCOL_SSL2 0x00000008u
#define WINHTTP_FLAG_SECURE_PROTOCOL_SSL3 0x00000020u
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1 0x00000080u
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_1 0x00000200u
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 0x00000800u
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 0x00002000u
#define WINHTTP_FLAG_SECURE_PROTOCOL_ALL \
  (WINHTTP_FLAG_SECURE_PROTOCOL_SSL2 | WINHTTP_FLAG_SECURE_PROTOCOL_SSL3 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1)

// WINHTTP_OPTION_PROXY and the per-request proxy.
struct WINHTTP_PROXY_INFO {
  DWORD dwAccessType;  // WINHTTP_ACCESS_TYPE_NO_PROXY or _NAMED_PROXY
  LPWSTR lpszProxy;
  LPWSTR lpszProxyBypass;
};
typedef WINHTTP_PROXY_INFO* LPWINHTTP_PROXY_INFO;

// The current user's "browser" proxy settings. On this platform they come from the emulated
// environment (kx/environment.h): http_proxy, https_proxy and no_proxy (host:port values,
// a scheme prefix allowed). Automatic discovery and configuration scripts are not available:
// fAutoDetect is FALSE and lpszAutoConfigUrl null. Strings are freed with GlobalFree
// (kx/net/global_memory.h). Without any proxy variable the call fails with
// ERROR_FILE_NOT_FOUND, as the designed platform does when no settings exist.
struct WINHTTP_CURRENT_USER_IE_PROXY_CONFIG {
  BOOL fAutoDetect;
  LPWSTR lpszAutoConfigUrl;
  LPWSTR lpszProxy;
  LPWSTR lpszProxyBypass;
};

// --- Authentication --------------------------------------------------------------------------
#define WINHTTP_AUTH_SCHEME_BASIC 0x00000001u
#define WINHTTP_AUTH_SCHEME_NTLM 0x00000002u
#define WINHTTP_AUTH_SCHEME_PASSPORT 0x00000004u
#define WINHTTP_AUTH_SCHEME_DIGEST 0x00000008u
#define WINHTTP_AUTH_SCHEME_NEGOTIATE 0x00000010u
#define WINHTTP_AUTH_TARGET_SERVER 0x00000000u
#define WINHTTP_AUTH_TARGET_PROXY 0x00000001u

// --- Status notifications --------------------------------------------------------------------
#define WINHTTP_CALLBACK_STATUS_RESOLVING_NAME 0x00000001u
#define WINHTTP_CALLBACK_STATUS_NAME_RESOLVED 0x00000002u
#define WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER 0x00000004u
#define WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER 0x00000008u
#define WINHTTP_CALLBACK_STATUS_SENDING_REQUEST 0x00000010u
#define WINHTTP_CALLBACK_STATUS_REQUEST_SENT 0x00000020u
#define WINHTTP_CALLBACK_STATUS_RECEIVING_RESPONSE 0x00000040u
#define WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED 0x00000080u
#define WINHTTP_CALLBACK_STATUS_CLOSING_CONNECTION 0x00000100u
#define WINHTTP_CALLBACK_STATUS_CONNECTION_CLOSED 0x00000200u
#define WINHTTP_CALLBACK_STATUS_HANDLE_CREATED 0x00000400u
#define WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING 0x00000800u
#define WINHTTP_CALLBACK_STATUS_DETECTING_PROXY 0x00001000u
#define WINHTTP_CALLBACK_STATUS_REDIRECT 0x00004000u
#define WINHTTP_CALLBACK_STATUS_INTERMEDIATE_RESPONSE 0x00008000u
#define WINHTTP_CALLBACK_STATUS_SECURE_FAILURE 0x00010000u
#define WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE 0x00020000u
#define WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE 0x00040000u
#define WINHTTP_CALLBACK_STATUS_READ_COMPLETE 0x00080000u
#define WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE 0x00100000u
#define WINHTTP_CALLBACK_STATUS_REQUEST_ERROR 0x00200000u
#define WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE 0x00400000u

#define WINHTTP_CALLBACK_FLAG_RESOLVE_NAME \
  (WINHTTP_CALLBACK_STATUS_RESOLVING_NAME | WINHTTP_CALLBACK_STATUS_NAME_RESOLVED)
#define WINHTTP_CALLBACK_FLAG_CONNECT_TO_SERVER \
  (WINHTTP_CALLBACK_STATUS_CONNECTING_TO_SERVER | WINHTTP_CALLBACK_STATUS_CONNECTED_TO_SERVER)
#define WINHTTP_CALLBACK_FLAG_SEND_REQUEST \
  (WINHTTP_CALLBACK_STATUS_SENDING_REQUEST | WINHTTP_CALLBACK_STATUS_REQUEST_SENT)
#define WINHTTP_CALLBACK_FLAG_RECEIVE_RESPONSE \
  (WINHTTP_CALLBACK_STATUS_RECEIVING_RESPONSE | WINHTTP_CALLBACK_STATUS_RESPONSE_RECEIVED)
#define WINHTTP_CALLBACK_FLAG_CLOSE_CONNECTION \
  (WINHTTP_CALLBACK_STATUS_CLOSING_CONNECTION | WINHTTP_CALLBACK_STATUS_CONNECTION_CLOSED)
#define WINHTTP_CALLBACK_FLAG_HANDLES \
  (WINHTTP_CALLBACK_STATUS_HANDLE_CREATED | WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING)
#define WINHTTP_CALLBACK_FLAG_REDIRECT WINHTTP_CALLBACK_STATUS_REDIRECT
#define WINHTTP_CALLBACK_FLAG_INTERMEDIATE_RESPONSE WINHTTP_CALLBACK_STATUS_INTERMEDIATE_RESPONSE
#define WINHTTP_CALLBACK_FLAG_SECURE_FAILURE WINHTTP_CALLBACK_STATUS_SECURE_FAILURE
#define WINHTTP_CALLBACK_FLAG_ALL_NOTIFICATIONS 0xFFFFFFFFu

// The DWORD that comes with WINHTTP_CALLBACK_STATUS_SECURE_FAILURE.
#define WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED 0x00000001u
#define WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT 0x00000002u
#define WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED 0x00000004u
#define WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA 0x00000008u
#define WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID 0x00000010u
#define WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID 0x00000020u
#define WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE 0x00000040u
#define WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR 0x80000000u

// --- Error codes (GetLastError) --------------------------------------------------------------
#define WINHTTP_ERROR_BASE 12000u
#define ERROR_WINHTTP_OUT_OF_HANDLES 12001u
#define ERROR_WINHTTP_TIMEOUT 12002u
#define ERROR_WINHTTP_INTERNAL_ERROR 12004u
#define ERROR_WINHTTP_INVALID_URL 12005u
#define ERROR_WINHTTP_UNRECOGNIZED_SCHEME 12006u
#define ERROR_WINHTTP_NAME_NOT_RESOLVED 12007u
#define ERROR_WINHTTP_INVALID_OPTION 12009u
#define ERROR_WINHTTP_OPTION_NOT_SETTABLE 12011u
#define ERROR_WINHTTP_SHUTDOWN 12012u
#define ERROR_WINHTTP_LOGIN_FAILURE 12015u
#define ERROR_WINHTTP_OPERATION_CANCELLED 12017u
#define ERROR_WINHTTP_INCORRECT_HANDLE_TYPE 12018u
#define ERROR_WINHTTP_INCORRECT_HANDLE_STATE 12019u
#define ERROR_WINHTTP_CANNOT_CONNECT 12029u
#define ERROR_WINHTTP_CONNECTION_ERROR 12030u
#define ERROR_WINHTTP_RESEND_REQUEST 12032u
#define ERROR_WINHTTP_SECURE_CERT_DATE_INVALID 12037u
#define ERROR_WINHTTP_SECURE_CERT_CN_INVALID 12038u
#define ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED 12044u
#define ERROR_WINHTTP_SECURE_INVALID_CA 12045u
#define ERROR_WINHTTP_SECURE_CERT_REV_FAILED 12057u
#define ERROR_WINHTTP_CANNOT_CALL_BEFORE_OPEN 12100u
#define ERROR_WINHTTP_CANNOT_CALL_BEFORE_SEND 12101u
#define ERROR_WINHTTP_CANNOT_CALL_AFTER_SEND 12102u
#define ERROR_WINHTTP_CANNOT_CALL_AFTER_OPEN 12103u
#define ERROR_WINHTTP_HEADER_NOT_FOUND 12150u
#define ERROR_WINHTTP_INVALID_SERVER_RESPONSE 12152u
#define ERROR_WINHTTP_INVALID_HEADER 12153u
#define ERROR_WINHTTP_INVALID_QUERY_REQUEST 12154u
#define ERROR_WINHTTP_HEADER_ALREADY_EXISTS 12155u
#define ERROR_WINHTTP_REDIRECT_FAILED 12156u
#define ERROR_WINHTTP_SECURE_CHANNEL_ERROR 12157u
#define ERROR_WINHTTP_SECURE_INVALID_CERT 12169u
#define ERROR_WINHTTP_SECURE_CERT_REVOKED 12170u
#define ERROR_WINHTTP_NOT_INITIALIZED 12172u
#define ERROR_WINHTTP_SECURE_FAILURE 12175u
#define ERROR_WINHTTP_AUTODETECTION_FAILED 12180u
#define ERROR_WINHTTP_HEADER_COUNT_EXCEEDED 12181u
#define ERROR_WINHTTP_HEADER_SIZE_OVERFLOW 12182u
#define ERROR_WINHTTP_CLIENT_CERT_NO_PRIVATE_KEY 12185u
#define ERROR_WINHTTP_CLIENT_CERT_NO_ACCESS_PRIVATE_KEY 12186u
#define ERROR_INVALID_OPERATION 4317u

// --- URLs ------------------------------------------------------------------------------------
#define ICU_ESCAPE 0x80000000u  // WinHttpCrackUrl: decode %xx escapes in the returned parts
#define ICU_DECODE 0x10000000u  // WinHttpCrackUrl: the same, for the designed platform's callers
#define ICU_REJECT_USERPWD 0x00004000u

// A part is wanted when its length is non-zero: with a null pointer the part is returned as a
// pointer into the given URL and its length; with a buffer it is copied there (length in
// characters; on entry the buffer's size, on return the text's length without terminator).
struct URL_COMPONENTS {
  DWORD dwStructSize;
  LPWSTR lpszScheme;
  DWORD dwSchemeLength;
  INTERNET_SCHEME nScheme;
  LPWSTR lpszHostName;
  DWORD dwHostNameLength;
  INTERNET_PORT nPort;
  LPWSTR lpszUserName;
  DWORD dwUserNameLength;
  LPWSTR lpszPassword;
  DWORD dwPasswordLength;
  LPWSTR lpszUrlPath;
  DWORD dwUrlPathLength;
  LPWSTR lpszExtraInfo;
  DWORD dwExtraInfoLength;
};
typedef URL_COMPONENTS* LPURL_COMPONENTS;

// --- Calls -----------------------------------------------------------------------------------
HINTERNET WinHttpOpen(LPCWSTR agent, DWORD access_type, LPCWSTR proxy, LPCWSTR proxy_bypass, DWORD flags);
HINTERNET WinHttpConnect(HINTERNET session, LPCWSTR server_name, INTERNET_PORT port, DWORD reserved);
HINTERNET WinHttpOpenRequest(HINTERNET connection, LPCWSTR verb, LPCWSTR object_name, LPCWSTR version,
                             LPCWSTR referrer, LPCWSTR* accept_types, DWORD flags);
BOOL WinHttpCloseHandle(HINTERNET handle);

// `length` (DWORD)-1 means a terminated text. Several header lines may be given, each ended
// by CR LF.
BOOL WinHttpAddRequestHeaders(HINTERNET request, LPCWSTR headers, DWORD length, DWORD modifiers);
// Sends the request line and headers and `optional_length` bytes of `optional`; when
// `total_length` is larger, the remaining bytes are written with WinHttpWriteData before
// WinHttpReceiveResponse. WINHTTP_IGNORE_REQUEST_TOTAL_LENGTH with a "Content-Length" header of
// the caller's sends that many bytes (for bodies of 4 GiB and more). A request may be sent again
// after its response has arrived (to answer a challenge); the earlier response is dropped.
BOOL WinHttpSendRequest(HINTERNET request, LPCWSTR headers, DWORD headers_length, LPVOID optional,
                        DWORD optional_length, DWORD total_length, DWORD_PTR context);
BOOL WinHttpWriteData(HINTERNET request, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written);
BOOL WinHttpReceiveResponse(HINTERNET request, LPVOID reserved);
// `buffer_length` counts bytes. Too small a buffer (or none): ERROR_INSUFFICIENT_BUFFER with the
// size needed (terminator included). A missing header: ERROR_WINHTTP_HEADER_NOT_FOUND.
BOOL WinHttpQueryHeaders(HINTERNET request, DWORD info_level, LPCWSTR name, LPVOID buffer, LPDWORD buffer_length,
                         LPDWORD index);
BOOL WinHttpQueryDataAvailable(HINTERNET request, LPDWORD bytes_available);
BOOL WinHttpReadData(HINTERNET request, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read);

BOOL WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD buffer_length);
BOOL WinHttpQueryOption(HINTERNET handle, DWORD option, LPVOID buffer, LPDWORD buffer_length);
BOOL WinHttpSetTimeouts(HINTERNET handle, int resolve_timeout, int connect_timeout, int send_timeout,
                        int receive_timeout);
// Children made after this call inherit the callback. Returns the previous callback (null when
// none), or WINHTTP_INVALID_STATUS_CALLBACK on failure.
WINHTTP_STATUS_CALLBACK WinHttpSetStatusCallback(HINTERNET handle, WINHTTP_STATUS_CALLBACK callback,
                                                 DWORD notification_flags, DWORD_PTR reserved);

// User name and password are used for the next send of this request only when the scheme is
// one the last 401/407 of this request offered (Basic may always be set in advance).
BOOL WinHttpSetCredentials(HINTERNET request, DWORD auth_targets, DWORD auth_scheme, LPCWSTR user_name,
                           LPCWSTR password, LPVOID auth_params);
// The schemes of the last 401 or 407 response of the request.
BOOL WinHttpQueryAuthSchemes(HINTERNET request, LPDWORD supported_schemes, LPDWORD first_scheme,
                             LPDWORD auth_target);

BOOL WinHttpCrackUrl(LPCWSTR url, DWORD url_length, DWORD flags, LPURL_COMPONENTS components);
// On ERROR_INSUFFICIENT_BUFFER *url_length receives the size needed, terminator included; on
// success the length written without it.
BOOL WinHttpCreateUrl(LPURL_COMPONENTS components, DWORD flags, LPWSTR url, LPDWORD url_length);

BOOL WinHttpGetIEProxyConfigForCurrentUser(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG* config);
