// The typed values of a server call: the arguments a call sends and the kinds of the out values
// it expects. Each kind has one encoding in the request record (kx_web_params_string.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kx/com/comvariant.h"

enum class TKxValueKind : uint8_t {
  Integer,     // 32-bit
  Boolean,
  Int64,
  AnsiString,  // 8-bit text, UTF-8
  WideString,
  Variant,     // a byte array (stream), or empty / null for none
};

// One argument of a call. Made by the named constructors; a variant argument holds its own copy.
class TKxArg {
 public:
  static TKxArg Integer(int32_t value);
  static TKxArg Boolean(bool value);
  static TKxArg Int64(int64_t value);
  static TKxArg Ansi(std::string_view utf8);
  static TKxArg Wide(std::u16string_view text);
  // Raises ETransportError when the value cannot be copied.
  static TKxArg Variant(const VARIANT& value);

  TKxValueKind Kind() const { return kind_; }
  int64_t Number() const { return number_; }  // integer, boolean (0/1) and 64-bit kinds
  const std::u16string& Text() const { return text_; }  // both string kinds, as UTF-16
  const VARIANT& Value() const { return variant_; }

 private:
  explicit TKxArg(TKxValueKind kind) : kind_(kind) {}

  TKxValueKind kind_;
  int64_t number_ = 0;
  std::u16string text_;
  CComVariant variant_;
};
