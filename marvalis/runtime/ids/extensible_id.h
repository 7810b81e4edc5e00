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

  CBstr GetDomain() const { return domain_; }
  CBstr GetProject() const { return project_; }
  CBstr GetType() const { return type_; }
  LONG GetID() const { return id_; }

 protected:
  CBstr domain_;
  CBstr project_;
  LONG id_;
  CBstr type_;  // the table name
};
