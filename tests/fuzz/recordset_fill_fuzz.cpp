// Feeds arbitrary UTF-8 to a recordset's fill as the server's answer would give it: the bytes up to
// the first NUL are the structure record, the rest the data text. The fill either succeeds or
// fails with its error, and every column and field of every row can then be read.
#include <cstdint>
#include <string>
#include <string_view>

#include "connection/server_link.h"
#include "kx/codepage.h"
#include "kx/com/comptr.h"
#include "metadata/query/recordset.h"
#include "runtime/errors/gen_exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const size_t split = bytes.find('\0');
  const std::u16string structure = KxFromUtf8(bytes.substr(0, split));
  const std::u16string rows = split == std::string_view::npos ? std::u16string() : KxFromUtf8(bytes.substr(split + 1));
  CComPtr<CRecordset> recordset;
  if (FAILED(KxCreate<CRecordset>(&recordset, CRemApiLinkXPtr(), false))) return 0;
  try {
    recordset->FillResult(structure.c_str(), rows.c_str());
  } catch (const CGenException&) {
    return 0;
  }
  LONG columns = 0;
  LONG count = 0;
  recordset->get_ColCount(&columns);
  recordset->get_RecordCount(&count);
  for (LONG c = 0; c < columns; ++c) {
    BSTR name = nullptr;
    recordset->get_ColName(c, &name);
    LONG index = 0;
    recordset->get_ColIndex(name, &index);
    SysFreeString(name);
  }
  for (LONG r = 0; r < count && r < 1000; ++r, recordset->Next()) {
    for (LONG c = 0; c <= columns && c < 1000; ++c) {
      VARIANT key;
      key.vt = VT_I4;
      key.lVal = c;
      VARIANT value;
      VariantInit(&value);
      recordset->get_FieldValue(key, &value);
      VariantClear(&value);
    }
  }
  return 0;
}
