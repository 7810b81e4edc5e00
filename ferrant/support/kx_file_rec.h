// TKxFileRec: the transport's reader of field-record texts. It parses the records of a text one at
// a time into its current TKxRecord and raises ETransportError, with the line number, on a
// malformed text. Names read are lower-cased; values are kept exactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/kx_file_stream.h"
#include "support/kx_record.h"

class TKxFileRec {
 public:
  explicit TKxFileRec(bool lengthPrefixed = true);
  TKxFileRec(const TKxFileRec&) = delete;
  TKxFileRec& operator=(const TKxFileRec&) = delete;

  // The records are read from this text, from its beginning (line 1).
  void SetText(std::u16string text);
  // The text given to SetText.
  const std::u16string& GetText() const { return stream_.GetString(); }
  // Frees the token buffer, closes the stream and clears the record.
  void Clear();

  // Parses the next record of the text into the current record (cleared first). True when a
  // record was read, also one without items; false when the text holds no further record.
  [[nodiscard]] bool ReadRecord();

  // Adds an item whose name is lower-cased.
  void AddValue(std::u16string_view name, std::u16string_view value);
  // The value of the item of that name (ignoring case); empty when absent. Values are references
  // into the record, valid until the next ReadRecord, AddValue or Clear.
  const std::u16string& GetValue(std::u16string_view name) const { return record_.GetValue(name); }
  int Count() const { return record_.Count(); }
  // The text of the current record, as the transport writes it.
  std::u16string GetRecordText() const { return record_.GetText(); }

  void SetLengthPrefixed(bool on);
  const TKxRecord& Record() const { return record_; }
  TKxRecord& Record() { return record_; }
  // The line of the character last taken (1-based).
  int LineNumber() const { return line_; }

 private:
  enum class TokenKind { Name, Value };

  char16_t Take() {
    const char16_t c = stream_.ReadChar();
    if (c == u'\n') ++line_;
    return c;
  }
  void PushBack(char16_t c) {
    if (c == 0) return;  // the end of the text stays the end
    if (c == u'\n') --line_;
    stream_.UnreadChar(c);
  }
  char16_t TakeNonBlank();

  // Reads one token into token_.
  void ReadToken(TokenKind kind);
  void ReadQuoted();
  void ReadBare(TokenKind kind, char16_t first);
  void ReadCounted(uint32_t count);
  void AppendToken(char16_t c) {
    if (token_.size() == token_.capacity()) GrowToken(token_.size() + 1);
    token_.push_back(c);
  }
  void GrowToken(size_t needed);
  [[noreturn]] void SyntaxError(std::u16string_view detail) const;
  [[noreturn]] void Expected(std::u16string_view expected, char16_t found) const;

  TKxRecord record_;
  TKxFileStream stream_;
  std::u16string token_;
  std::u16string name_;  // the name token while the value token is read
  int line_ = 1;
  bool lengthPrefixed_;
};
