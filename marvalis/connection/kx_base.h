// CKxBase: the base of the factories, lists, customization objects and the COM part of every
// entity: CBase (the delayed error and the error builders) plus the object's own copy of the
// server link. Destruction releases the link (provider, context, transport) before the CBase part.
#pragma once

#include "connection/server_link.h"
#include "runtime/containers/lockable.h"

class CKxBase : public CBase {
 public:
  CKxBase() = default;
  ~CKxBase() override = default;

  CRemApiLinkXPtr& Link() { return link_; }
  const CRemApiLinkXPtr& Link() const { return link_; }
  // The creation step (KxCreate) of an object that needs only its copy of the link.
  void Init(const CRemApiLinkXPtr& link) { link_ = link; }

 protected:
  CRemApiLinkXPtr link_;
};
