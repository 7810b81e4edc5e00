// Calls on the object model by member name (KxDispatchCall): a failure raises _com_error with the
// member's HRESULT and description; callers read a code as `hr & 0xFFFF` (1055, 1002, 10720) or
// whole (0x800403FF, E_UNEXPECTED). Arguments in call order; texts go as OLE strings, integers as
// 4-byte integers, truth as -1 / 0. Answers are converted with the platform's conversions.
//
//   const bool connected = LateTruth(LateGet(connection, u"Connected"));
//   LateMethod(connection, u"InitConnectionEx", {LateArg(server)});
//   LateInt32 major, minor, build;
//   LateMethod(info, u"ZnVersion", {major.Arg(), minor.Arg(), build.Arg()});
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "kx/com/comptr.h"
#include "kx/comutil.h"
#include "kx/oaidl.h"

_variant_t LateGet(IDispatch* object, const char16_t* member, std::initializer_list<_variant_t> args = {});
// A property write; `args` are the indexes, `value` the value written.
void LatePut(IDispatch* object, const char16_t* member, const _variant_t& value,
             std::initializer_list<_variant_t> args = {});
// A method call; a property with arguments answers it too (ZnVersion, Item, Field).
_variant_t LateMethod(IDispatch* object, const char16_t* member, std::initializer_list<_variant_t> args = {});

// Arguments.
_variant_t LateArg(std::u16string_view text);
_variant_t LateArg(int32_t number);
_variant_t LateTruthArg(bool value);

// Answers: text and 4-byte integer through VariantChangeType (empty reads as "" and 0); truth is
// non-zero; an object is an IDispatch (null for empty, null or nothing; anything else raises).
std::u16string LateText(const _variant_t& value);
int32_t LateInt(const _variant_t& value);
bool LateTruth(const _variant_t& value);
CComPtr<IDispatch> LateObjectOf(const _variant_t& value);

// A 4-byte integer passed by reference.
class LateInt32 {
 public:
  explicit LateInt32(int32_t initial = 0) : value_(initial) {}
  LateInt32(const LateInt32&) = delete;
  LateInt32& operator=(const LateInt32&) = delete;
  _variant_t Arg();
  int32_t Value() const { return value_; }

 private:
  LONG value_;
};

// A text passed by reference.
class LateTextRef {
 public:
  explicit LateTextRef(std::u16string_view initial = {});
  LateTextRef(const LateTextRef&) = delete;
  LateTextRef& operator=(const LateTextRef&) = delete;
  ~LateTextRef();
  _variant_t Arg();
  std::u16string Value() const;

 private:
  BSTR text_;
};
