#include "runtime/ids/extensible_id.h"

CExtensibleID::CExtensibleID(const CBstr& domain, const CBstr& project, LONG id, const CBstr& type)
    : m_domain(domain), m_project(project), m_id(id), m_type(type) {}

CExtensibleID::~CExtensibleID() = default;

CBstr CExtensibleID::ToString() const {
  CBstr text(u"DOMAIN:");
  text += m_domain;
  text += u"~PROJECT:";
  text += m_project;
  text += u"~TYPE:";
  text += m_type;
  text += u"~ID:";
  text += CBstr(static_cast<int>(m_id));
  return text;
}
