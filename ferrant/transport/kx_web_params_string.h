// KxWebParamsString: turns a server call into its request record and the server's answer record
// back into an error, a performance text and out values.
//
// Items are named by their decimal index, in order of addition. Each value is
// "<length>:<type>:<value>"; the value runs to the end of the item and may hold ":". A request
// holds six items of call metadata, one item per argument and one per expected out value. An
// answer ends with four items (performance text, detail, message, error code); the out values
// are read only from the items before them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kx/com/comvariant.h"
#include "support/kx_file_rec.h"
#include "transport/call_arguments.h"
#include "transport/request_metadata.h"

// The item types, by their index on the wire.
enum class TKxItemType : int {
  Int = 0,          // integer, boolean and 64-bit arguments
  PInt = 1,         // integer, boolean and 64-bit out templates; integer answers
  Str = 2,          // string out templates and answers; null arguments
  ConstStr = 3,     // string arguments; also any type name that is not known
  Stream = 4,       // variant out templates; Base64 byte-array answers
  ConstStream = 5,  // byte-array arguments
};

// The type name of an item type, and the type of a name (ignoring case; ConstStr when unknown).
std::u16string_view ItemTypeName(TKxItemType type);
TKxItemType ItemTypeOfName(std::u16string_view name);

// The error code of an unsupported argument or out kind and of an unreadable answer code.
inline constexpr int32_t kWebParamsErrorCode = 5101;
inline constexpr char16_t kUnsupportedParameterMessage[] = u"Unsupported parameter type!";
inline constexpr char16_t kInvalidDataMessage[] =
    u"Invalid Data. Cannot retrieve data from WEB server. Web server might be down.";

struct TQuillonErrorInfo {
  int32_t Code = 0;
  std::u16string Message;
  std::u16string Detail;
};

struct TKxServerAnswer {
  TQuillonErrorInfo Error;
  std::u16string PerformanceText;
  std::vector<CComVariant> OutValues;  // one per out template; VT_EMPTY where nothing was read
};

struct TKxItem {
  int32_t Length = 0;  // -1 for a null value
  std::u16string Value;
  TKxItemType Type = TKxItemType::ConstStr;
};

class KxWebParamsString {
 public:
  explicit KxWebParamsString(std::u16string text = {});
  KxWebParamsString(const KxWebParamsString&) = delete;
  KxWebParamsString& operator=(const KxWebParamsString&) = delete;

  // Reads the text into items. A text that is not a record raises EOleSysError (E_UNEXPECTED)
  // "Server Error: <reason> in FRec: <line break> <text>."
  void Parse();
  int Count() const { return reader_.Count(); }
  // The record text of the items added.
  std::u16string GetText() const { return reader_.GetRecordText(); }

  // The item named by the index. A missing or malformed item (no two ":", length not a number)
  // raises EOleSysError (E_UNEXPECTED) with kInvalidDataMessage.
  TKxItem GetItem(int index) const;
  // The value of a named item of an ordinary record; empty when there is none.
  std::u16string GetNamedItem(std::u16string_view name) const;

  // Adds the item named by the index; with no value the length written is -1 and the value empty.
  void AddItem(int index, int32_t length, std::optional<std::u16string_view> value, TKxItemType type);
  // Append at the current count. An argument or out kind that cannot be sent raises EOleException
  // kUnsupportedParameterMessage with code kWebParamsErrorCode.
  void AddArguments(std::span<const TKxArg> arguments);
  void AddOutTemplates(std::span<const TKxValueKind> outTemplates);

  static std::u16string BuildRequest(const TRequestMetadata& metadata, std::span<const TKxArg> arguments,
                                     std::span<const TKxValueKind> outTemplates);
  // Out values are filled when the answer's code is 0 or fillOutsAlways is set. Failures are
  // OLE errors, so the call pipeline hands them to the caller.
  static TKxServerAnswer ProcessServerAnswer(std::u16string answer, std::span<const TKxValueKind> outTemplates,
                                             bool fillOutsAlways);

 private:
  // The text of the item named by the index; raises as GetItem when there is none.
  std::u16string_view ValueOf(int index) const;
  void AddArgument(const TKxArg& argument);
  void AddOutTemplate(TKxValueKind kind);

  TKxFileRec reader_{true};
};

// Raises the server's error as an EOleException with its code when the code is not 0; the message
// is the detail when there is one, else the message.
void RaiseQuillonError(const TQuillonErrorInfo& error);
