// TKxFileRec: the field-record reader and writer of the client units. It reads the records of a
// text, or of a caller's memory buffer, one at a time into its own TKxRecord, and writes that
// record's text form to the same stream.
//
// The reader takes its own writer's form and the object model's (no blank after the colon, short
// values bare, lower-case hexadecimal digits). Whitespace (9 to 13 and the blank) is skipped
// before every token and punctuation character. A token is, in the first form that applies:
//   counted (only with the length-prefixed flag on): a backslash, 8 hexadecimal digits of either
//     case, a backslash and that many characters as they stand (fewer at the end of the input);
//     a count of 0 counts as no value and the token is read again after it. Without a valid count
//     the characters after the backslash are given back and read again; the backslash itself is
//     dropped;
//   quoted: up to the closing double quote; a backslash before a backslash or double quote gives
//     that character, before any other keeps both; a quoted part that follows after whitespace
//     (line breaks included) continues the value;
//   bare: up to a stop character: , : { } CR LF TAB, and for a value also the blank.
// Names are lower-cased (LowerCaseFileName). Errors (RaiseRecordError) name the line: 1 when the
// reader is made, one more for each line feed read and one less for each given back, never reset
// by SetText or Clear. After an error the record keeps the items read before it, and the input is
// taken up to the offending character.
//
// The token buffer starts at 1024 units and grows when a token comes within 3 units of its end,
// by 1024 units at first and twice the last growth after that within one token; a counted value
// is read as it comes, so a large count costs only what the input holds.
#pragma once

#include <string>
#include <string_view>

#include "records/kx_file_stream.h"
#include "records/kx_record.h"

class TKxFileRec {
 public:
  explicit TKxFileRec(bool lengthPrefixed = false);
  TKxFileRec(const TKxFileRec&) = delete;
  TKxFileRec& operator=(const TKxFileRec&) = delete;

  // The stream reads from and writes to a copy of this text.
  void SetText(std::u16string_view text);
  // The stream reads from and writes to the caller's buffer (see TKxFileStream::SetBuffer).
  void SetBuffer(char* buffer, int size);
  // The stream's text (the text state only).
  const std::u16string& GetText() const { return stream_.GetString(); }
  // Frees the token buffer, closes the stream and clears the record.
  void Clear();
  void ClearRecord() { record_.Clear(); }

  // Reads the next record into the record (cleared first): true when one was read, also one
  // without items; false at the end of the input.
  [[nodiscard]] bool ReadRecord();
  // Writes the record's text form to the stream.
  void WriteRecord();

  // Appends an item whose name is lower-cased.
  void AddValue(std::u16string_view name, std::u16string_view value);
  // The value of the first item of that name; empty when there is none.
  const std::u16string& GetValue(std::u16string_view name) const;

  void SetLengthPrefixed(bool on);
  bool LengthPrefixed() const { return lengthPrefixed_; }
  const TKxRecord& Record() const { return record_; }
  TKxRecord& Record() { return record_; }
  int LineNumber() const { return line_; }
  // The units the token buffer holds room for (0 before the first token and after Clear).
  size_t TokenCapacity() const { return tokenCapacity_; }

 private:
  enum class TokenKind { Name, Value };

  char16_t Take();
  void GiveBack(char16_t ch);
  char16_t TakeNonBlank();

  void ReadToken(TokenKind kind);
  [[nodiscard]] bool ReadCounted();
  void ReadQuoted();
  void ReadBare(TokenKind kind);
  void StartToken();
  void Append(char16_t ch);

  TKxRecord record_;
  TKxFileStream stream_;
  std::u16string token_;
  size_t tokenCapacity_ = 0;
  size_t tokenGrowth_ = 0;
  int line_ = 1;
  bool lengthPrefixed_;
};
