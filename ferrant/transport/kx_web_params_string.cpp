#include "transport/kx_web_params_string.h"

#include <array>
#include <limits>
#include <utility>

#include "kx/bstr.h"
#include "kx/decimal.h"
#include "support/base64.h"
#include "support/kx_record.h"
#include "support/logger.h"
#include "support/plain_record_reader.h"
#include "support/string_methods.h"
#include "support/transport_error.h"
#include "support/ole_error.h"

namespace {

constexpr std::array<std::u16string_view, 6> kTypeNames = {u"int",      u"pint",   u"str",
                                                           u"conststr", u"stream", u"conststream"};

// Length of a string out template: the most the server may answer for it.
constexpr int32_t kStringOutLength = 65536;


// A whole text of an optional sign and decimal digits within the range of T.
template <class T>
bool ParseDecimal(std::u16string_view text, T& value) {
  size_t pos = 0;
  const bool negative = !text.empty() && text[0] == u'-';
  if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) pos = 1;
  if (pos == text.size()) return false;
  // Accumulated as a negative number, whose range is the larger one.
  T result = 0;
  for (; pos < text.size(); ++pos) {
    const char16_t c = text[pos];
    if (c < u'0' || c > u'9') return false;
    const T digit = static_cast<T>(c - u'0');
    if (result < (std::numeric_limits<T>::min() + digit) / 10) return false;
    result = static_cast<T>(result * 10 - digit);
  }
  if (!negative) {
    if (result == std::numeric_limits<T>::min()) return false;
    result = static_cast<T>(-result);
  }
  value = result;
  return true;
}

[[noreturn]] void RaiseInvalidData() {
  throw EOleSysError(ReplaceTitleAndNewLines(kInvalidDataMessage), E_UNEXPECTED);
}

[[noreturn]] void RaiseUnsupported() {
  throw EOleException(kUnsupportedParameterMessage, kWebParamsErrorCode);
}

// An item's text: its length, type name and value, separated by the first two colons.
TKxItem ItemOfText(std::u16string_view text) {
  const size_t firstColon = text.find(u':');
  if (firstColon == std::u16string_view::npos) RaiseInvalidData();
  const size_t secondColon = text.find(u':', firstColon + 1);
  if (secondColon == std::u16string_view::npos) RaiseInvalidData();
  TKxItem item;
  if (!ParseDecimal(text.substr(0, firstColon), item.Length)) RaiseInvalidData();
  item.Type = ItemTypeOfName(text.substr(firstColon + 1, secondColon - firstColon - 1));
  item.Value.assign(text.substr(secondColon + 1));
  return item;
}

CComVariant InitialOutValue(TKxValueKind kind) {
  CComVariant value;
  switch (kind) {
    case TKxValueKind::Integer:
      value.vt = VT_I4;
      value.lVal = 0;
      break;
    case TKxValueKind::Int64:
      value.vt = VT_I8;
      value.llVal = 0;
      break;
    case TKxValueKind::Boolean:
      value.vt = VT_BOOL;
      value.boolVal = VARIANT_FALSE;
      break;
    default:
      value.vt = VT_BSTR;
      value.bstrVal = SysAllocStringLen(u"", 0);
      break;
  }
  return value;
}

bool IsStringKind(TKxValueKind kind) {
  return kind == TKxValueKind::AnsiString || kind == TKxValueKind::WideString;
}

// Converts item into out by the item's type and the declared kind; types that do not fit the
// kind leave out at its initial value.
void ReadOutValue(const TKxItem& item, TKxValueKind kind, CComVariant& out) {
  switch (item.Type) {
    case TKxItemType::PInt:
      if (kind == TKxValueKind::Integer) {
        int32_t number = 0;
        out.lVal = ParseDecimal(item.Value, number) ? number : 0;
      } else if (kind == TKxValueKind::Int64) {
        int64_t number = 0;
        out.llVal = ParseDecimal(item.Value, number) ? number : 0;
      } else if (kind == TKxValueKind::Boolean) {
        int64_t number = 0;
        out.boolVal = ParseDecimal(item.Value, number) && number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      }
      break;
    case TKxItemType::Str:
      if (IsStringKind(kind)) {
        BSTR text = SysAllocStringLen(item.Value.data(), static_cast<UINT>(item.Value.size()));
        if (!text) throw std::bad_alloc();
        out.Clear();
        out.vt = VT_BSTR;
        out.bstrVal = text;
      }
      break;
    case TKxItemType::Stream:
      try {
        Base64Decode(item.Value, &out);
      } catch (const ETransportError&) {
        RaiseInvalidData();
      }
      break;
    default:
      // Argument types have no meaning in an answer: the value stays at its initial value and the
      // server's error code is kept as it came.
      break;
  }
}

}  // namespace

std::u16string_view ItemTypeName(TKxItemType type) {
  const auto index = static_cast<size_t>(type);
  return index < kTypeNames.size() ? kTypeNames[index] : kTypeNames[static_cast<size_t>(TKxItemType::ConstStr)];
}

TKxItemType ItemTypeOfName(std::u16string_view name) {
  for (size_t i = 0; i < kTypeNames.size(); ++i) {
    if (SameNameIgnoringCase(name, kTypeNames[i])) return static_cast<TKxItemType>(i);
  }
  return TKxItemType::ConstStr;
}

KxWebParamsString::KxWebParamsString(std::u16string text) { reader_.SetText(std::move(text)); }

void KxWebParamsString::Parse() {
  try {
    static_cast<void>(reader_.ReadRecord());  // an empty text gives no parameters
  } catch (const ETransportError& error) {
    throw EOleSysError(ReplaceTitleAndFormat(u"Server Error: %s in FRec: <\\n> %s.", error.Message().c_str(),
                                             reader_.GetText().c_str()),
                       E_UNEXPECTED);
  }
}

std::u16string_view KxWebParamsString::ValueOf(int index) const {
  const int position = reader_.Record().IndexOf(KxDecimal(index).View());
  if (position < 0) RaiseInvalidData();
  return reader_.Record().GetValueAt(position);
}

TKxItem KxWebParamsString::GetItem(int index) const { return ItemOfText(ValueOf(index)); }

std::u16string KxWebParamsString::GetNamedItem(std::u16string_view name) const { return reader_.GetValue(name); }

void KxWebParamsString::AddItem(int index, int32_t length, std::optional<std::u16string_view> value,
                                TKxItemType type) {
  std::u16string text(KxDecimal(value ? length : -1).View());
  text += u':';
  text += ItemTypeName(type);
  text += u':';
  if (value) text += *value;
  reader_.AddValue(KxDecimal(index).View(), text);
}

namespace {

// The item of an argument, handed to put(length, value, type). An argument that cannot be sent
// raises EOleException kUnsupportedParameterMessage; a text holding a NUL, E_INVALIDARG.
template <class Put>
void PutArgument(const TKxArg& argument, Put&& put) {
  switch (argument.Kind()) {
    case TKxValueKind::Integer:
    case TKxValueKind::Boolean:
    case TKxValueKind::Int64:
      put(0, KxDecimal(argument.Number()).View(), TKxItemType::Int);
      return;
    case TKxValueKind::AnsiString:
    case TKxValueKind::WideString:
      // The record cannot carry a NUL: the server would keep the text up to it, or refuse it.
      if (argument.Text().find(u'\0') != std::u16string::npos)
        throw EOleException(u"A text argument holds a NUL character, which the server cannot receive.", E_INVALIDARG);
      put(0, argument.Text(), TKxItemType::ConstStr);
      return;
    case TKxValueKind::Variant: {
      const VARIANT& value = argument.Value();
      if (value.vt == VT_EMPTY || value.vt == VT_NULL) {
        put(0, std::nullopt, TKxItemType::Str);
        return;
      }
      // Only byte arrays travel; any other value would reach the server as nothing.
      if (value.vt != (VT_ARRAY | VT_UI1)) RaiseUnsupported();
      std::u16string encoded;
      try {
        Base64Encode(value, encoded);
      } catch (const ETransportError&) {
        RaiseUnsupported();
      }
      if (encoded.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw EOleException(u"The stream argument is too large.", E_UNEXPECTED);
      put(static_cast<int32_t>(encoded.size()) + 1, encoded, TKxItemType::ConstStream);
      return;
    }
  }
  RaiseUnsupported();
}

// The item of an out template, handed to put as above.
template <class Put>
void PutOutTemplate(TKxValueKind kind, Put&& put) {
  switch (kind) {
    case TKxValueKind::Integer:
    case TKxValueKind::Boolean:
    case TKxValueKind::Int64:
      put(0, u"0", TKxItemType::PInt);
      return;
    case TKxValueKind::AnsiString:
    case TKxValueKind::WideString:
      put(kStringOutLength, u"0", TKxItemType::Str);
      return;
    case TKxValueKind::Variant:
      put(0, std::nullopt, TKxItemType::Stream);
      return;
  }
  RaiseUnsupported();
}

}  // namespace

void KxWebParamsString::AddArgument(const TKxArg& argument) {
  const int index = Count();
  PutArgument(argument, [&](int32_t length, std::optional<std::u16string_view> value, TKxItemType type) {
    AddItem(index, length, value, type);
  });
}

void KxWebParamsString::AddOutTemplate(TKxValueKind kind) {
  const int index = Count();
  PutOutTemplate(kind, [&](int32_t length, std::optional<std::u16string_view> value, TKxItemType type) {
    AddItem(index, length, value, type);
  });
}

void KxWebParamsString::AddArguments(std::span<const TKxArg> arguments) {
  for (const TKxArg& argument : arguments) AddArgument(argument);
}

void KxWebParamsString::AddOutTemplates(std::span<const TKxValueKind> outTemplates) {
  for (const TKxValueKind kind : outTemplates) AddOutTemplate(kind);
}

std::u16string KxWebParamsString::BuildRequest(const TRequestMetadata& metadata, std::span<const TKxArg> arguments,
                                               std::span<const TKxValueKind> outTemplates) {
  // Written straight into the text, as AddItem's record would write the same items: a request is
  // built only to be sent, so its items need no strings of their own.
  size_t estimate = 64 * (6 + arguments.size() + outTemplates.size()) + metadata.RequestType.size() +
                    metadata.RequestId.size() + metadata.SessionText.size();
  for (const TKxArg& argument : arguments) estimate += argument.Text().size();
  std::u16string text;
  text.reserve(estimate);
  TKxRecordWriter writer(text);
  int index = 0;
  const auto put = [&](int32_t length, std::optional<std::u16string_view> value, TKxItemType type) {
    writer.Add(KxDecimal(index).View(),
               {KxDecimal(value ? length : -1).View(), u":", ItemTypeName(type), u":", value.value_or(u"")});
    ++index;
  };
  put(0, metadata.RequestType, TKxItemType::ConstStr);
  put(0, metadata.RequestId, TKxItemType::ConstStr);
  put(0, KxDecimal(metadata.RequestCounter).View(), TKxItemType::Int);
  put(0, KxDecimal(metadata.LoginSessionId).View(), TKxItemType::Int);
  put(0, metadata.SessionText, TKxItemType::ConstStr);
  put(0, KxDecimal(metadata.ProjectSessionId).View(), TKxItemType::Int);
  for (const TKxArg& argument : arguments) PutArgument(argument, put);
  for (const TKxValueKind kind : outTemplates) PutOutTemplate(kind, put);
  writer.Finish();
  return text;
}

namespace {

// The answer of a record of `count` items whose texts valueAt(index) gives by index.
template <class ValueAt>
TKxServerAnswer AnswerOfItems(int count, const ValueAt& valueAt, std::span<const TKxValueKind> outTemplates,
                              bool fillOutsAlways) {
  TKxServerAnswer result;
  result.OutValues.resize(outTemplates.size());
  // Without its four trailing items an answer carries no verdict: it must not pass as success.
  if (count < 4) RaiseInvalidData();
  const TKxItem code = ItemOfText(valueAt(count - 1));
  if (!ParseDecimal(code.Value, result.Error.Code)) result.Error.Code = kWebParamsErrorCode;
  result.Error.Message = ItemOfText(valueAt(count - 2)).Value;
  result.Error.Detail = ItemOfText(valueAt(count - 3)).Value;
  result.PerformanceText = ItemOfText(valueAt(count - 4)).Value;

  if (result.Error.Code == 0 || fillOutsAlways) {
    const int outItems = count - 4;
    for (size_t i = 0; i < outTemplates.size() && static_cast<int64_t>(i) < outItems; ++i) {
      result.OutValues[i] = InitialOutValue(outTemplates[i]);
      ReadOutValue(ItemOfText(valueAt(static_cast<int>(i))), outTemplates[i], result.OutValues[i]);
    }
  }
  return result;
}

}  // namespace

TKxServerAnswer KxWebParamsString::ProcessServerAnswer(std::u16string answer,
                                                       std::span<const TKxValueKind> outTemplates,
                                                       bool fillOutsAlways) {
  LogDebug(u"KxWebParamsString.ProcessServerAnswer started");
  try {
    TKxServerAnswer result;
    // An answer in the plain form is read in place; any other takes the full reader, which also
    // gives the syntax error of a text that is no record.
    std::vector<TPlainItem> items;
    if (ReadPlainRecord(answer, items)) {
      const auto valueAt = [&](int index) {
        const KxDecimal name(index);
        for (const TPlainItem& item : items) {
          if (SameNameIgnoringCase(item.name, name.View())) return item.value;
        }
        RaiseInvalidData();
      };
      result = AnswerOfItems(static_cast<int>(items.size()), valueAt, outTemplates, fillOutsAlways);
    } else {
      KxWebParamsString record(std::move(answer));
      record.Parse();
      result = AnswerOfItems(record.Count(), [&](int index) { return record.ValueOf(index); }, outTemplates,
                             fillOutsAlways);
    }
    LogDebug(u"KxWebParamsString.ProcessServerAnswer finished");
    return result;
  } catch (...) {
    LogError(u"KxWebParamsString.ProcessServerAnswer failed");
    throw;
  }
}

void RaiseQuillonError(const TQuillonErrorInfo& error) {
  if (error.Code == 0) return;
  throw EOleException(error.Detail.empty() ? error.Message : error.Detail, error.Code);
}
