// CReadOnlyTextSection: the part of the read-only sections that hand on one text of the server's
// unchanged (the entities metadata, the relations model). The value is empty until the first
// successful load; a failed load leaves value and digest as they were. Nothing is ever committed.
#pragma once

#include "customization/snapshot_section.h"
#include "runtime/strings/cbstr.h"

namespace Global {

// Reads a section text whose DATA is taken as it stands: its DIGEST and DATA items (DATA empty
// when absent). E_INVALIDARG for a blank text, 5000 "Unexpected empty parameter." for a text
// without a record.
[[nodiscard]] HRESULT ReadRawSectionText(const CBstr& text, CBstr& digest, CBstr& data);

}  // namespace Global

class CReadOnlyTextSection : public CSnapshotSection<CBstr> {
 public:
  // Any text is read, a blank one too (which fails): a load always replaces the content.
  HRESULT LoadSection(const CBstr& sectionText) override;
  [[nodiscard]] HRESULT ParseSectionText(const WCHAR* text) override;
  HRESULT GetChangesText(CBstr& changes) override;
  HRESULT IsSectionChanged(bool& changed) override;

 protected:
  explicit CReadOnlyTextSection(const WCHAR* itemName) : CSnapshotSection(itemName) {}
  // The value into a new BSTR; E_POINTER for a null out-parameter.
  HRESULT CopyValue(BSTR* out);
};
