/*
 * Builds the bytes of scripted answers in layers. TypedItem values become numbered fields in
 * AnswerRecord, FinalAnswer and ErrorAnswer wrap that record as a payload, and Packet::Bytes adds
 * the header with size and signature. Packets are plain values, so a test can alter kind, pairs,
 * size text or signature before Bytes is called, which computes everything afresh.
 */
#include "wire_protocol.h"

#include <openssl/evp.h>

#include "field_record.h"
#include "support/body_signature.h"

namespace kxtest {

std::string BodySignature(std::string_view bytes) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  // The GUID goes in first with no separator, so the result differs from a plain SHA-256 of the
  // bytes.
  EVP_DigestUpdate(context, kBodySignatureGuid.data(), kBodySignatureGuid.size());
  EVP_DigestUpdate(context, bytes.data(), bytes.size());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context, digest, &size);
  EVP_MD_CTX_free(context);
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // High half first: byte 0x3F becomes "3F", and the 32 digest bytes give 64 characters.
  for (unsigned int i = 0; i < size; ++i) {
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 15];
  }
  return out;
}

// Splits at the first two colons only: "3:str:a:b" gives 3, "str" and "a:b". The length is not
// compared with the value, since items such as "0:pint:42" carry one that does not measure it.
std::optional<TypedItem> TypedItem::Parse(std::string_view text) {
  const size_t first = text.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const size_t second = text.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view length = text.substr(0, first);
  // At most 18 characters, sign included, keeps the sum below 10^18 and so within long long.
  if (length.empty() || length.size() > 18) return std::nullopt;
  long long value = 0;
  size_t i = 0;
  const bool negative = length[0] == '-';
  if (negative) ++i;
  // Rejects a lone "-", which would otherwise pass as zero.
  if (i == length.size()) return std::nullopt;
  for (; i < length.size(); ++i) {
    if (length[i] < '0' || length[i] > '9') return std::nullopt;
    value = value * 10 + (length[i] - '0');
  }
  TypedItem item;
  item.length = negative ? -value : value;
  item.type = std::string(text.substr(first + 1, second - first - 1));
  item.value = std::string(text.substr(second + 1));
  return item;
}

std::string TypedItem::Text() const { return std::to_string(length) + ":" + type + ":" + value; }

TypedItem TypedItem::Str(std::string text) {
  // Measured before the text is moved from. Stream counts the characters of the base64 text
  // instead, not the decoded bytes.
  const long long length = static_cast<long long>(Utf16Length(text));
  return {length, "str", std::move(text)};
}
TypedItem TypedItem::Pint(long long number) { return {0, "pint", std::to_string(number)}; }
TypedItem TypedItem::Stream(std::string base64) {
  const long long length = static_cast<long long>(base64.size());
  return {length, "stream", std::move(base64)};
}
TypedItem TypedItem::Null() { return {-1, "str", ""}; }

std::string AnswerRecord(const std::vector<TypedItem>& outs, long long code, std::string_view message,
                         std::string_view detail, std::string_view performance) {
  FieldItems items;
  for (const TypedItem& out : outs) items.emplace_back(std::to_string(items.size()), out.Text());
  // Stands in the reverse order of the parameters, so the code comes last. Names continue the
  // count: after two out values these four items are "2" to "5", and a reader can find them from
  // the end.
  const std::string tail[] = {TypedItem::Str(std::string(performance)).Text(),
                              TypedItem::Str(std::string(detail)).Text(),
                              TypedItem::Str(std::string(message)).Text(),
                              TypedItem::Pint(code).Text()};
  for (const std::string& item : tail) items.emplace_back(std::to_string(items.size()), item);
  return WriteFieldRecord(items);
}

std::string Packet::Bytes() const {
  std::string header = "<";
  header += kind;
  header += ",";
  // The size is the payload's byte count, so an unsigned R packet holding "abc" is "<R,3>abc". A
  // given sizeText replaces the number but leaves payload and signature as they are.
  header += sizeText ? *sizeText : std::to_string(payload.size());
  for (const auto& [key, value] : pairs) header += "," + key + "=" + value;
  switch (signature) {
    case Signature::Correct:
      header += ",X-KX-ID=" + BodySignature(payload);
      break;
    case Signature::Wrong: {
      std::string wrong = BodySignature(payload);
      // Changes one digit to another valid one, so the signature keeps its form and length but can
      // never match.
      wrong[0] = wrong[0] == '0' ? '1' : '0';
      header += ",X-KX-ID=" + wrong;
      break;
    }
    case Signature::None:
      break;
  }
  return header + ">" + payload;
}

// Counts both angle brackets, so an unsigned retry, "<T,0>", gives 5.
size_t Packet::HeaderSize() const { return Bytes().size() - payload.size(); }

Packet Packet::Final(std::string payload) {
  Packet packet;
  packet.kind = 'R';
  packet.payload = std::move(payload);
  return packet;
}

Packet Packet::Progress(std::string payload) {
  Packet packet;
  packet.kind = 'P';
  packet.payload = std::move(payload);
  packet.signature = Signature::None;
  return packet;
}

Packet Packet::Retry() {
  Packet packet;
  packet.kind = 'T';
  packet.signature = Signature::None;
  return packet;
}

Packet Packet::Switch() {
  Packet packet;
  packet.kind = 'S';
  packet.signature = Signature::None;
  return packet;
}

Packet FinalAnswer(const std::vector<TypedItem>& outs) { return Packet::Final(AnswerRecord(outs)); }

Packet ErrorAnswer(long long code, std::string_view message, std::string_view detail) {
  // Without out values the record has just the four tail items, the code being item "3"; the
  // performance text is left empty.
  return Packet::Final(AnswerRecord({}, code, message, detail));
}

}  // namespace kxtest
