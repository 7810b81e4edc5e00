// CExtensibleIdPattern: the texts and id objects of one extensible id with its number replaced,
// made without reading the text again. A factory keeps the pattern of its subscription key and
// answers the key of each id of a list from it.
#pragma once

#include <memory>

#include "kx/types.h"
#include "runtime/ids/extensible_id.h"
#include "runtime/strings/cbstr.h"

class CExtensibleIdPattern {
 public:
  // The pattern of the id read from `text` with its type replaced by `type`; null when `text` is
  // no extensible id text (CExtensibleID::Parse gives none).
  static std::shared_ptr<const CExtensibleIdPattern> Make(const CBstr& text, const CBstr& type);

  // The id's text with the number: what CExtensibleID::ReplaceNumericId(text, number, type) gives.
  CBstr Text(LONG number) const;
  // A new id object of the same kind (plain, versioned, baselined) with the number.
  std::unique_ptr<CExtensibleID> NewId(LONG number) const;

  // The text and the type the pattern was made of (the same buffers, for an identity check).
  const CBstr& Source() const { return source_; }
  const CBstr& Type() const { return type_; }

 private:
  CExtensibleIdPattern() = default;

  CBstr source_;
  CBstr type_;
  std::unique_ptr<CExtensibleID> prototype_;
  CBstr head_;  // the text before the number
  CBstr tail_;  // the text after it
};
