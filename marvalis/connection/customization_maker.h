// The project customization's root as the project data holds it. The customization layer
// implements IProjectCustomization on its root object and installs the maker that creates one;
// until it does, asking for the customization fails with a clear error.
#pragma once

#include "kx/windows.h"
#include "runtime/errors/make_error.h"

class CRemApiLinkXPtr;

// What the project data needs of the customization root. The root is counted: whoever got it from
// the project data may use it after the project closes.
class IProjectCustomization {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  // Binds the new root to its project through the link (not loaded, no section objects).
  virtual HRESULT Initialize(const CRemApiLinkXPtr& link) = 0;
  // Loads the customization of the logged-in user (in the background where allowed).
  virtual HRESULT LoadFirst() = 0;
  // Hands a copy of the caller's link to the root and every section object.
  virtual void SetServerLink(const CRemApiLinkXPtr& link) = 0;
  // The root's customization interface (ICustomization and its later versions), counted.
  virtual HRESULT GetDispatch(IDispatch** customization) = 0;
  // The customization as a connection hands it out, counted: the shared root seen by the user of
  // that connection's session. Its LoggedInUser is that user, and its commits check that user's
  // rights and go through `link`; everything else is the root's.
  virtual HRESULT GetDispatchForLink(const CRemApiLinkXPtr& link, IDispatch** customization) = 0;
  // The permissions section, counted.
  virtual HRESULT GetPermissions(IDispatch** permissions) = 0;
  // The project-close step: marks the root closing, waits for its loader and releases the
  // section objects.
  virtual void CloseProject() = 0;
  // The text of a property of the table in the loaded customization's table metadata (e.g.
  // TB_GRANT_DELETE); empty when the table or the property is missing. A root that keeps no table
  // metadata answers E_NOTIMPL.
  virtual HRESULT GetTableProperty(const WCHAR* table, const WCHAR* property, BSTR* value) {
    static_cast<void>(table);
    static_cast<void>(property);
    if (value) *value = nullptr;
    return Global::MakeError(E_NOTIMPL, u"The customization's table properties are not available.", GUID_NULL,
                             GUID_NULL);
  }

 protected:
  virtual ~IProjectCustomization() = default;
};

namespace Global {

// Creates a new, unbound root, one reference for the caller. May throw a COM error.
typedef HRESULT (*CustomizationMaker)(IProjectCustomization** customization);

// Installs the maker (null removes it). Returns the one installed before.
CustomizationMaker SetCustomizationMaker(CustomizationMaker maker);

// E_POINTER for a null output; E_NOTIMPL, with the error information "The project customization is
// not available.", while no maker is installed; else the maker's answer (its exceptions pass).
[[nodiscard]] HRESULT CreateCustomization(IProjectCustomization** customization);

}  // namespace Global
