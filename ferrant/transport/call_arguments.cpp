#include "transport/call_arguments.h"

#include "kx/codepage.h"
#include "support/transport_error.h"

TKxArg TKxArg::Integer(int32_t value) {
  TKxArg arg(TKxValueKind::Integer);
  arg.number_ = value;
  return arg;
}

TKxArg TKxArg::Boolean(bool value) {
  TKxArg arg(TKxValueKind::Boolean);
  arg.number_ = value ? 1 : 0;
  return arg;
}

TKxArg TKxArg::Int64(int64_t value) {
  TKxArg arg(TKxValueKind::Int64);
  arg.number_ = value;
  return arg;
}

TKxArg TKxArg::Ansi(std::string_view utf8) {
  TKxArg arg(TKxValueKind::AnsiString);
  arg.text_ = KxFromUtf8(utf8);
  return arg;
}

TKxArg TKxArg::Wide(std::u16string_view text) {
  TKxArg arg(TKxValueKind::WideString);
  arg.text_.assign(text);
  return arg;
}

TKxArg TKxArg::Variant(const VARIANT& value) {
  TKxArg arg(TKxValueKind::Variant);
  // A by-reference value is copied as what it points to, so the argument owns what it sends.
  if (FAILED(VariantCopyInd(&arg.variant_, &value))) throw ETransportError(u"Cannot copy a variant argument.");
  return arg;
}
