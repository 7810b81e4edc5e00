/*
 * Splits an id's text once around its number, then makes further texts by joining head, digits and
 * tail. Make parses the source and keeps the id as a prototype; Text uses just the two halves, and
 * NewId copies the prototype. Neither changes the pattern.
 */
#include "runtime/ids/extensible_id_pattern.h"

#include <algorithm>

#include "runtime/ids/baselined_id.h"
#include "runtime/ids/versioned_id.h"

std::shared_ptr<const CExtensibleIdPattern> CExtensibleIdPattern::Make(const CBstr& text, const CBstr& type) {
  std::unique_ptr<CExtensibleID> id = CExtensibleID::Parse(text);
  if (!id) return nullptr;
  CExtensibleID::SetType(*id, type);
  // The texts of the numbers 0 and 1 differ only in the number's one digit.
  id->SetID(0);
  const CBstr zero = id->ToString();
  id->SetID(1);
  const CBstr one = id->ToString();
  // Stops at the number's digit: for a versioned id the head ends in "~ID:" and the tail is, say,
  // "~VERSION:3".
  int at = 0;
  while (at < zero.GetLength() && zero[at] == one[at]) ++at;
  std::shared_ptr<CExtensibleIdPattern> pattern(new CExtensibleIdPattern());
  pattern->source_ = text;
  pattern->type_ = type;
  pattern->head_ = zero.Left(at);
  pattern->tail_ = zero.Mid(at + 1);
  pattern->prototype_ = std::move(id);
  return pattern;
}

CBstr CExtensibleIdPattern::Text(LONG number) const {
  // Room for the longest LONG, -2147483648, which takes 11 characters.
  WCHAR digits[12];
  int count = 0;
  // Negated as unsigned, since the lowest LONG has no positive counterpart. The digits come out
  // last first and are copied backwards below; the do loop gives 0 its one digit.
  unsigned long magnitude = number < 0 ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
  do {
    digits[count++] = static_cast<WCHAR>(u'0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) digits[count++] = u'-';
  const int headLength = head_.GetLength();
  const int tailLength = tail_.GetLength();
  const int length = headLength + count + tailLength;
  CBstr text;
  WCHAR* out = text.GetBufferSetLength(length);
  std::copy_n(head_.GetString(), headLength, out);
  out += headLength;
  while (count > 0) *out++ = digits[--count];
  std::copy_n(tail_.GetString(), tailLength, out);
  text.ReleaseBuffer(length);
  return text;
}

std::unique_ptr<CExtensibleID> CExtensibleIdPattern::NewId(LONG number) const {
  std::unique_ptr<CExtensibleID> id;
  // The copy must name the real class: copying through the base type would lose the baseline or
  // version. The prototype's own number is a leftover, replaced below.
  if (const auto* baselined = dynamic_cast<const CBaselinedID*>(prototype_.get()))
    id = std::make_unique<CBaselinedID>(*baselined);
  else if (const auto* versioned = dynamic_cast<const CVersionedID*>(prototype_.get()))
    id = std::make_unique<CVersionedID>(*versioned);
  else
    id = std::make_unique<CExtensibleID>(*prototype_);
  id->SetID(number);
  return id;
}
