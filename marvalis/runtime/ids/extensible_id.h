// CExtensibleID: the id of an entity across projects (domain, project, numeric id, entity type)
// and its tagged text "DOMAIN:d~PROJECT:p~TYPE:t~ID:n". Reading the texts back is the entity
// framework's parser.
#pragma once

#include "kx/types.h"
#include "runtime/strings/cbstr.h"

class CExtensibleID {
 public:
  CExtensibleID(const CBstr& domain, const CBstr& project, LONG id, const CBstr& type);
  virtual ~CExtensibleID();
  virtual CBstr ToString() const;

  CBstr GetDomain() const { return m_domain; }
  CBstr GetProject() const { return m_project; }
  CBstr GetType() const { return m_type; }
  LONG GetID() const { return m_id; }

 protected:
  CBstr m_domain;
  CBstr m_project;
  LONG m_id;
  CBstr m_type;  // the table name
};
