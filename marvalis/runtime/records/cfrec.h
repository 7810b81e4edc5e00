// CFRec: the field record of the object model, an ordered list of named string values with
// the system's record text form. It builds records (add attributes, write them as text) and
// reads records back out of a text.
//
// The text form: "{\r\n" NAME ":" VALUE (",\r\n" between attributes, "\r\n" after the last)
// "}\r\n". A value of n UTF-16 units is written as nothing (n = 0), counted (n >= 17:
// "\" + "%08x" + "\" + the units as they are), quoted (n <= 16 and a unit needs quoting, or
// the value could be taken for a count prefix) or raw.
#pragma once

#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CFRec {
 public:
  CFRec();
  explicit CFRec(const WCHAR* text);
  explicit CFRec(const CBstr& text);
  ~CFRec();
  CFRec(const CFRec&) = delete;
  CFRec& operator=(const CFRec&) = delete;

  // Text buffer.
  void Open(const WCHAR* text);
  void Open(const CBstr& text) { Open(text.GetString()); }
  void Open(const BSTR& text);
  bool OpenText(const WCHAR* text);  // as Open, false when the buffer cannot be had
  void AppendText(const WCHAR* text);
  const WCHAR* Buffer() const { return text_ ? text_ : u""; }
  static bool IsRecordText(const WCHAR* text) { return !text || text[0] == u'{'; }

  // Attributes: names match without regard to case, the first match wins.
  int AddItem(const WCHAR* name, const WCHAR* value);
  int AddLong(const WCHAR* name, LONG value);
  int AddBool(const WCHAR* name, VARIANT_BOOL value);
  int AddVariant(const WCHAR* name, const VARIANT& value);
  int AddString(const WCHAR* name, const WCHAR* value);
  int SetValue(const WCHAR* name, const WCHAR* value);
  int SetValuePos(int position, const WCHAR* value);
  void SetAttributeName(int position, const WCHAR* name);

  const WCHAR* GetValue(const WCHAR* name) const;
  const WCHAR* GetValuePos(int position) const;
  LONG GetLongValue(const WCHAR* name) const;
  LONG GetLongValuePos(int position) const;
  VARIANT_BOOL GetBoolValue(const WCHAR* name) const;
  VARIANT_BOOL GetBoolValuePos(int position) const;
  bool IsAttribute(const WCHAR* name) const { return GetAttributePosition(name) >= 0; }
  int GetAttributePosition(const WCHAR* name) const;
  const WCHAR* GetAttributeName(int position) const;
  int GetNumberOfAttributes() const { return count_; }

  int RemoveItem(const WCHAR* name);
  int RemoveItemPos(int position);
  void ClearItemList() { count_ = 0; }

  // Writing and reading.
  void WriteRecord();
  CBstr GetRecordString() const;
  // 1: a record was read; 0: no further record; -1: the text is malformed.
  int ReadRecord();

 private:
  struct Slot {
    WCHAR* name = nullptr;
    WCHAR* value = nullptr;  // null when added as null
    int nameLength = 0;
    int valueLength = 0;
    int nameCapacity = 0;
    int valueCapacity = 0;
    bool valueIsNull = true;
  };
  enum class Token { ok, malformed };

  Slot* nextSlot();
  static bool storeText(WCHAR*& buffer, int& capacity, int& length, const WCHAR* text, int n);
  void storeValue(Slot& slot, const WCHAR* value, int n);
  size_t recordSize() const;
  WCHAR* writeRecordTo(WCHAR* out) const;

  // The text buffer is always zero-terminated, so a NUL ends it as the end does.
  bool atEnd() const { return text_[pos_] == 0; }
  void skipBlanks();
  int takeChar();  // the next non-blank character, or -1 at the end
  bool tokenAppend(const WCHAR* chars, int n);
  Token readToken();
  Token readQuoted();
  bool readCounted(Token& result);
  void readBare();

  WCHAR* text_ = nullptr;
  int textLength_ = 0;
  int textCapacity_ = 0;
  int pos_ = 0;
  int savedPos_ = 0;
  WCHAR* token_ = nullptr;
  const WCHAR* tokenText_ = nullptr;  // the token read: a slice of the text or the token buffer
  int tokenLength_ = 0;
  int tokenCapacity_ = 0;
  Slot* slots_ = nullptr;
  int slotCapacity_ = 0;
  int count_ = 0;
  int highWater_ = 0;
};
