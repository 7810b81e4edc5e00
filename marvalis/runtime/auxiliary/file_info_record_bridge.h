// The two field-record forms of file-information records. The short form carries name, flags and
// filter index; the long form adds time, size, the server's P2 value and the error. A folder that
// was entered carries the record text of its contents under I.
//
//   short   N, F, F2
//   long    N, F, D, F2, then S (files only), P2 (files, when not 0), E and E2 (when E is not 0)
//
// Numbers are written as signed 32-bit decimal texts. They are read back as 32-bit wire values:
// a text written unsigned ("4294967295") reads as the same bits as its signed form ("-1"), so a
// size or time beyond 2^31 survives the trip.
#pragma once

#include "kx/types.h"

class CFRec;

namespace NAuxiliary {

struct CFileInfo;

class IFRecFileInfoBridge {
 public:
  virtual ~IFRecFileInfoBridge() = default;
  // Reads a record; throws CServerException (E_INVALIDARG) when N is missing or empty.
  virtual void FRecMakeFileInfo(const CFRec& frec, CFileInfo& record) const = 0;
  // Writes a folder that was entered with the text of its children's records; throws
  // CServerException (E_INVALIDARG) when that text is empty.
  virtual void FRecMakeEntered(CFRec& frec, const CFileInfo& record, const WCHAR* children) const = 0;
  virtual void FRecFromFileInfo(CFRec& frec, const CFileInfo& record) const = 0;
};

class CFRecFileInfoShort : public IFRecFileInfoBridge {
 public:
  void FRecMakeFileInfo(const CFRec& frec, CFileInfo& record) const override;
  void FRecMakeEntered(CFRec& frec, const CFileInfo& record, const WCHAR* children) const override;
  void FRecFromFileInfo(CFRec& frec, const CFileInfo& record) const override;
};

class CFRecFileInfoLong : public IFRecFileInfoBridge {
 public:
  void FRecMakeFileInfo(const CFRec& frec, CFileInfo& record) const override;
  void FRecMakeEntered(CFRec& frec, const CFileInfo& record, const WCHAR* children) const override;
  void FRecFromFileInfo(CFRec& frec, const CFileInfo& record) const override;
};

}  // namespace NAuxiliary
