// The transport's wire protocol as the test server speaks it: body signatures, answer packets
// ("<K,size,key=value,...>" then the payload), typed record items ("length:type:value") and the
// answer record whose last four items carry performance text, detail, message and code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kxtest {

// Upper-case hexadecimal SHA-256 of the shared signature GUID text followed by the bytes.
std::string BodySignature(std::string_view bytes);

// One item of a request or answer record: "length:type:value".
struct TypedItem {
  long long length = 0;
  std::string type{};   // "int", "pint", "str", "conststr", "stream", "conststream"
  std::string value{};  // runs to the end of the item text, may hold ":"

  // Parses an item text; nullopt without two colons or with a length that is not a number.
  static std::optional<TypedItem> Parse(std::string_view text);
  std::string Text() const;

  // Answer values as the server writes them.
  static TypedItem Str(std::string text);
  static TypedItem Pint(long long number);
  static TypedItem Stream(std::string base64);
  static TypedItem Null();  // "-1:str:"
};

// The answer record: out values as items "0", "1", ..., then performance text, detail, message
// and code. Returns the UTF-8 record text.
std::string AnswerRecord(const std::vector<TypedItem>& outs, long long code = 0,
                         std::string_view message = {}, std::string_view detail = {},
                         std::string_view performance = {});

// One answer packet.
struct Packet {
  enum class Signature { Correct, Wrong, None };

  char kind = 'R';  // 'P' progress, 'R' final, 'S' switch, 'T' retry; others test the parser
  std::string payload{};
  std::vector<std::pair<std::string, std::string>> pairs{};  // written before the signature pair
  Signature signature = Signature::Correct;
  std::optional<std::string> sizeText{};  // written instead of the payload size (malformed headers)

  // "<K,size[,k=v]...[,X-KX-ID=signature]>" followed by the payload.
  std::string Bytes() const;
  size_t HeaderSize() const;

  static Packet Final(std::string payload);        // signed R
  static Packet Progress(std::string payload = {});  // P
  static Packet Retry();                            // T with an empty payload
  static Packet Switch();                           // S with an empty payload
};

// The answer record of a call that succeeded with these out values, as a signed R packet.
Packet FinalAnswer(const std::vector<TypedItem>& outs);
// A signed R packet of a failed call.
Packet ErrorAnswer(long long code, std::string_view message, std::string_view detail = {});

}  // namespace kxtest
