// Server-function rows: the API members that send their own name as the server function, with
// their in parameters as the arguments, and fill their out parameters from the answer values.
//
// The interface generator writes one row per such member (`[server_function]` in the interface
// description) into <library>_server_calls.h, and a class template KxServerCalls<I, Base> whose
// member for each row packs its parameters and calls the one hook
//
//   HRESULT CallServerRow(const TServerFunctionRow& row, const TServerCall& call)
//
// which the API class implements once. The packing never allocates and never raises, so the
// generated members keep the COM rule that nothing is thrown across them; the hook converts
// (TServerIn::ToArg may raise) inside its own error boundary.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "kx/oaidl.h"
#include "transport/call_arguments.h"

// Per-row deviations from the plain call. Combined as a bit set in TServerFunctionRow::Flags.
enum TServerRowFlag : uint8_t {
  // The call runs without the session check (allowed before login).
  kServerRowNoSessionCheck = 0x01,
  // A file transfer: the bytes of the local file follow the request record.
  kServerRowUpload = 0x02,
  // A file transfer: the file part of the answer is written to the local file.
  kServerRowDownload = 0x04,
  // The answer value after those of the out parameters (an integer) becomes the object's project
  // session id.
  kServerRowKeepsProjectSession = 0x08,
  // Afterwards the project session id is -1, whether the call succeeded or not.
  kServerRowResetsProjectSession = 0x10,
};

struct TServerFunctionRow {
  const char16_t* Member;    // the interface member
  const char16_t* Function;  // the server function name sent
  std::span<const TKxValueKind> Arguments;  // the kinds of the values sent, in order
  // The kinds of the answer values expected, in order. The first OutCount go to the member's out
  // parameters in their order; the ones after them are consumed by the flags (the project
  // session id) or discarded.
  std::span<const TKxValueKind> Answers;
  uint8_t OutCount;
  uint8_t Flags;

  constexpr bool Has(TServerRowFlag flag) const { return (Flags & flag) != 0; }
  constexpr bool SessionCheck() const { return !Has(kServerRowNoSessionCheck); }
  constexpr bool IsFileTransfer() const { return Has(kServerRowUpload) || Has(kServerRowDownload); }
};

// One in parameter of a generated member, as it was passed: a view that lives as long as the call.
class TServerIn {
 public:
  static constexpr TServerIn Text(BSTR value) {
    TServerIn in(TKxValueKind::WideString);
    in.text_ = value;
    return in;
  }
  static constexpr TServerIn Integer(LONG value) {
    TServerIn in(TKxValueKind::Integer);
    in.number_ = value;
    return in;
  }
  static constexpr TServerIn Boolean(VARIANT_BOOL value) {
    TServerIn in(TKxValueKind::Boolean);
    in.number_ = value != VARIANT_FALSE ? 1 : 0;
    return in;
  }
  static constexpr TServerIn Int64(LONGLONG value) {
    TServerIn in(TKxValueKind::Int64);
    in.number_ = value;
    return in;
  }
  // Refers to the caller's VARIANT; ToArg copies it.
  static constexpr TServerIn Variant(const VARIANT& value) {
    TServerIn in(TKxValueKind::Variant);
    in.variant_ = &value;
    return in;
  }

  constexpr TKxValueKind Kind() const { return kind_; }
  // Text: the BSTR's characters (a null BSTR is the empty text).
  std::u16string_view Text() const;
  // Integer, boolean (0 or 1) and 64-bit kinds.
  constexpr int64_t Number() const { return number_; }
  // Variant kind only.
  constexpr const VARIANT& Value() const { return *variant_; }

  // The argument the call sends (a variant is copied). Raises ETransportError when a variant
  // cannot be copied.
  TKxArg ToArg() const;

 private:
  explicit constexpr TServerIn(TKxValueKind kind) : kind_(kind) {}

  TKxValueKind kind_;
  int64_t number_ = 0;
  BSTR text_ = nullptr;
  const VARIANT* variant_ = nullptr;
};

// One out parameter of a generated member: where an answer value goes. The targets are the
// caller's; a null target is the caller's mistake, reported by the hook as E_POINTER.
class TServerOut {
 public:
  static constexpr TServerOut Text(BSTR* target) { return TServerOut(TKxValueKind::WideString, target); }
  static constexpr TServerOut Integer(LONG* target) { return TServerOut(TKxValueKind::Integer, target); }
  static constexpr TServerOut Boolean(VARIANT_BOOL* target) { return TServerOut(TKxValueKind::Boolean, target); }
  static constexpr TServerOut Int64(LONGLONG* target) { return TServerOut(TKxValueKind::Int64, target); }
  static constexpr TServerOut Variant(VARIANT* target) { return TServerOut(TKxValueKind::Variant, target); }

  constexpr TKxValueKind Kind() const { return kind_; }
  constexpr bool IsNull() const { return target_ == nullptr; }
  constexpr void* Target() const { return target_; }

  // Before the call: a text becomes empty (a null BSTR) and a variant VT_EMPTY, without freeing
  // what was there ([out] values arrive uninitialised); integers and booleans keep what the
  // caller passed. Nothing happens for a null target.
  void Clear() const;
  // Writes an answer value, converted to this parameter's kind (the text of a number, the number
  // of a text, ...). A VT_EMPTY value (nothing was read) leaves the target as Clear left it.
  // Returns the conversion's failure (e.g. DISP_E_TYPEMISMATCH) and then writes nothing;
  // E_POINTER for a null target.
  [[nodiscard]] HRESULT Assign(const VARIANT& value) const;

 private:
  constexpr TServerOut(TKxValueKind kind, void* target) : kind_(kind), target_(target) {}

  TKxValueKind kind_;
  void* target_;
};

// The packed parameters of one generated member's call.
struct TServerCall {
  std::span<const TServerIn> Arguments;  // in the order of the row's Arguments
  std::span<const TServerOut> Outs;      // in the order of the row's first OutCount answers
  BSTR FileName = nullptr;               // file-transfer rows: the local file
};

// The rows of interface I's own server-function members, in declaration order (a generated
// specialisation for every interface of a chain that has rows).
template <class I>
std::span<const TServerFunctionRow> KxServerRowsOf();

// KxServerCalls<I, Base>: implements the server-function members of I and of its bases in the
// same description; Base is I or a class derived from it (e.g. IDispatchImpl<I>). The first
// interface of a chain declares the pure virtual CallServerRow. Generated per interface.
template <class I, class Base>
class KxServerCalls;
