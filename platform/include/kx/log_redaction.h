// The one redaction step of every log (the transport's and the object model's). Every message
// passes through it before it is written, so no secret reaches a log file whichever part of
// either library logs it. Written as "***":
//  - values of record items whose names the one list names (kx/log_secret_names.h), in any
//    record form ("NAME: value", "\"NAME\":value") and at any nesting depth, and the same names
//    followed by "=";
//  - the session text of a request: item "4" when its typed value is of type "conststr"
//    (the type prefix is kept: 0:conststr:***);
//  - Authorization and Proxy-Authorization header values, and every cookie value of Cookie and
//    Set-Cookie headers (cookie names and attributes stay);
//  - every occurrence of a registered secret text (session texts and keys that answers carry).
//    The texts are kept once per process, so a text that the transport registers when an answer
//    arrives is hidden from the object model's log too (a failure whose details quote the answer);
//  - the numbers of every scrambled password ("OBFUSCATED" and "<number>!" groups), which some
//    requests send as a bare value (OBFUSCATED***).
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::u16string KxRedactLogSecrets(std::u16string_view text);

// One top-level item of a record text: its name and where its value (as written: quoted,
// counted or bare) lies in the text.
struct KxRecordItemSpan {
  std::u16string_view name;
  size_t valueBegin = 0;
  size_t valueEnd = 0;
};
// The top-level items of the first record ("{" ... "}") in the text, in order. A record cut
// short gives the items up to the cut (the last value may be partial); `closed` tells whether
// its "}" came. Reading stops at the first text that is not an item.
std::vector<KxRecordItemSpan> KxRecordItemSpans(std::u16string_view text, bool* closed = nullptr);
// A value as written in a record with its content replaced by "***" (quotes and a type prefix
// "<length>:<type>:" stay).
std::u16string KxMaskedRecordValue(std::u16string_view value);
// The content of a value as written in a record: without quotes, count or type prefix.
std::u16string_view KxRecordValueContent(std::u16string_view value);

// Registers a text that must never appear in the log (e.g. a session text received from the
// server). Texts shorter than 4 characters are ignored; the oldest are dropped beyond 64.
void KxRegisterLogSecret(std::u16string_view secret);
void KxForgetLogSecret(std::u16string_view secret);
