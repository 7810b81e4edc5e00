// The client-extension registry of one connected project, held by the server link's context:
// the extension providers by name, the system-fields extensions by the table names they serve and
// the list of those extensions, and a flag telling whether the project's extensions were loaded.
// Used under the lock of the object that embeds the link; not locked itself.
#pragma once

#include <map>
#include <vector>

#include "kx/com/comptr.h"
#include "kx/windows.h"
#include "runtime/strings/cbstr.h"

class CProjectExtensions {
 public:
  struct Provider {
    CComPtr<IDispatch> data;    // the extension's description
    CComPtr<IUnknown> object;   // the provider object made from its class id
  };
  typedef std::vector<CComPtr<IUnknown>> ExtensionList;

  CProjectExtensions() { Clear(); }
  CProjectExtensions(const CProjectExtensions&) = delete;
  CProjectExtensions& operator=(const CProjectExtensions&) = delete;

  // Empties both maps and the list and resets the loaded flag.
  void Clear();

  bool IsLoaded() const { return loaded_; }
  void SetLoaded(bool loaded) { loaded_ = loaded; }

  // Registers (or replaces) the provider of that name; names compare exactly.
  void AddProvider(const CBstr& name, IDispatch* data, IUnknown* provider);
  // Null when no provider has that name.
  const Provider* FindProvider(const CBstr& name) const;
  size_t ProviderCount() const { return providers_.size(); }
  // The provider objects, in name order.
  ExtensionList ProviderObjects() const;

  // Keeps a system-fields extension and files it under every table name given (without regard to
  // case); an extension filed twice under one table is asked once.
  void AddSystemFieldsExtension(IUnknown* extension, const std::vector<CBstr>& tableNames);
  // The extensions filed under the table, in registration order; empty when none.
  ExtensionList SystemFieldsExtensionsOf(const CBstr& tableName) const;
  const ExtensionList& SystemFieldsExtensions() const { return systemFields_; }

 private:
  struct ExactLess {
    bool operator()(const CBstr& a, const CBstr& b) const { return a.Compare(b) < 0; }
  };

  bool loaded_ = false;
  std::map<CBstr, Provider, ExactLess> providers_;
  std::map<CBstr, ExtensionList, CBstrLessNoCase> byTable_;
  ExtensionList systemFields_;
};
