// CExtensibleID: the id of an entity across projects (domain, project, numeric id, entity type)
// and its tagged text "DOMAIN:d~PROJECT:p~TYPE:t~ID:n"; the static members read such texts back
// (extensible_id_parse.cpp).
//
// Tags are found by plain substring search: a domain or project name that contains a tag or "~"
// is not guarded against. A plain decimal id ("17") is never an extensible id text.
#pragma once

#include <memory>

#include "kx/types.h"
#include "runtime/strings/cbstr.h"

class CRemApiLinkXPtr;
struct IDispatch;

class CExtensibleID {
 public:
  CExtensibleID(const CBstr& domain, const CBstr& project, LONG id, const CBstr& type);
  virtual ~CExtensibleID();
  virtual CBstr ToString() const;

  CBstr GetDomain() const { return domain_; }
  CBstr GetProject() const { return project_; }
  CBstr GetType() const { return type_; }
  LONG GetID() const { return id_; }
  void SetID(LONG id) { id_ = id; }
  void SetTypeName(const CBstr& type) { type_ = type; }

  // The id of the text: a CBaselinedID when BASELINE: is not empty, else a CVersionedID when
  // VERSION: is not empty, else a plain id; null (never an exception) for a text shorter than 23
  // characters or with an empty DOMAIN:, PROJECT:, ID: or TYPE: part. The number is the ID part
  // read as a decimal up to its first other character (leading white space and a sign accepted,
  // 0 without digits, a value past 32 bits held at the nearest limit).
  static std::unique_ptr<CExtensibleID> Parse(const CBstr& text);
  // The number of the parsed id, or -1 when the text does not parse.
  static LONG ParseNumericId(const CBstr& text);
  // Whether Parse would give an id.
  static bool IsExtensibleIdText(const CBstr& text);
  // Replaces the id's type (table name).
  static void SetType(CExtensibleID& id, const CBstr& type);
  // The text of the id parsed from `text` with its number and type replaced; a text that does not
  // parse raises _com_error E_INVALIDARG.
  static CBstr ReplaceNumericId(const CBstr& text, LONG number, const CBstr& type);
  // The part after the first occurrence of the tag (case-sensitive) up to the next "~" or the
  // end; empty when the tag does not occur.
  static CBstr GetTaggedPart(const CBstr& text, const WCHAR* tag);
  // The entity the id names, one reference for the caller: the factory of the id's type from the
  // link (Global::GetFactoryByTypeName), as IBaseFactory, asked for Item with the id's full text
  // (ToString, so a baselined or versioned id keeps its part) as a VT_BSTR key. E_POINTER for a
  // null out; else the error of the first step that fails. Reaching the factories needs the
  // layers above this one: the body is the metadata's (metadata/extensible_id_resolve.cpp).
  [[nodiscard]] static HRESULT ResolveEntity(const CExtensibleID& id, const CRemApiLinkXPtr& link, IDispatch** entity);

 protected:
  CBstr domain_;
  CBstr project_;
  LONG id_;
  CBstr type_;  // the table name
};
