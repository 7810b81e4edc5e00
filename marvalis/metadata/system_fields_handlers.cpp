// CSystemFields: which extension handlers are asked, and the handler passes of the field property,
// the field-name list and the field-object list.
#include "connection/project_extensions.h"
#include "metadata/object_type_manager.h"
#include "metadata/system_fields.h"
#include "metadata/system_fields_text.h"
#include "metadata_system_fields.h"
#include "runtime/log/log_record.h"

namespace {

// Logs a handler that changed its arguments (1002) under the calling operation's name.
void LogChanged(ISystemFieldsExtension* handler, const WCHAR* eventType, const char* method) {
  // A handler that fails to give its name is still logged, just without one.
  BSTR name = nullptr;
  if (FAILED(handler->GetName(&name))) name = nullptr;
  const CBstr text(name, false);
  CLogRecord::LogExtensionFlowEvent(text, kExtensionFlowChangedAndContinue, eventType, method);
}

// Owns a BSTR handed to a handler as in/out or out argument.
class CHandlerText {
 public:
  CHandlerText() = default;
  explicit CHandlerText(const CBstr& text) : text_(text.AllocSysString()) {}
  ~CHandlerText() { SysFreeString(text_); }
  CHandlerText(const CHandlerText&) = delete;
  CHandlerText& operator=(const CHandlerText&) = delete;

  // Hands out the slot itself and frees nothing. For an in/out argument COM has the callee free
  // the old string before it stores a new one; whatever the slot holds at the end is freed by the
  // destructor, also when the call failed.
  BSTR* operator&() { return &text_; }
  BSTR Get() const { return text_; }
  CBstr Text() const { return CBstr(text_, true); }

 private:
  BSTR text_ = nullptr;
};

}  // namespace

// ---- Which handlers ----

const CObjectTypeInfo* CSystemFields::GetFieldObjectType(const CBstr& field) const {
  // The stored value is read here on purpose: HandlersOfField needs this answer to find the
  // handlers, so asking through GetFieldProperty, which consults those handlers, would recurse.
  const CBstr table = GetStoredFieldProperty(field, u"SF_TABLE_NAME");
  if (table.IsEmpty()) return nullptr;
  return Global::GetObjectTypeManager().FindByTableName(table);
}

namespace {

// The extensions that answer the handler interface, in their order.
std::vector<CComPtr<ISystemFieldsExtension>> HandlersOf(const CProjectExtensions::ExtensionList& extensions) {
  std::vector<CComPtr<ISystemFieldsExtension>> handlers;
  for (const CComPtr<IUnknown>& extension : extensions) {
    // A successful query adds a reference that the list then owns, so a handler stays alive
    // through the pass even if the registry lets go of the extension meanwhile.
    CComPtr<ISystemFieldsExtension> handler;
    if (extension && SUCCEEDED(extension->QueryInterface(KxIidOf<ISystemFieldsExtension>(),
                                                         reinterpret_cast<void**>(&handler))))
      handlers.push_back(handler);
  }
  return handlers;
}

}  // namespace

CSystemFields::Handlers CSystemFields::HandlersOfField(const CBstr& field) {
  CProjectExtensions::ExtensionList extensions;
  {
    // The lock covers reading link_ and copying the extension list, and ends before HandlersOf,
    // whose QueryInterface calls run extension code.
    Guard guard(lock_);
    CProjectExtensions* registry = link_.GetExtensions();
    if (!registry || registry->SystemFieldsExtensions().empty()) return {};
    const CObjectTypeInfo* type = GetFieldObjectType(field);
    // An unknown field, or one whose table belongs to no registered entity type, has no handlers,
    // so its built-in answers stand.
    if (!type) return {};
    extensions = registry->SystemFieldsExtensionsOf(type->tableName_);
  }
  return HandlersOf(extensions);
}

CSystemFields::Handlers CSystemFields::AllHandlers() {
  CProjectExtensions::ExtensionList extensions;
  {
    Guard guard(lock_);
    CProjectExtensions* registry = link_.GetExtensions();
    if (!registry) return {};
    extensions = registry->SystemFieldsExtensions();
  }
  return HandlersOf(extensions);
}

// ---- Passes ----

HRESULT CSystemFields::CallHandlerForGetFieldProperty(const Handlers& handlers, int pass, CBstr& field,
                                                      CBstr& property, CBstr& value, LONG& code) {
  // Pass 0 runs before the stored lookup, any other value after it. Handlers form a chain: each
  // one gets what the previous one left. 1001 ends the pass and stays in code, which tells the
  // caller that value is final; 1002 is taken over, logged and set back to continue. With no
  // handlers code keeps the caller's value, so it must be set before the call.
  static const char kMethod[] = "CSystemFields::CallHandlerForGetFieldProperty";
  const WCHAR* eventType = pass == 0 ? u"PRE" : u"POST";
  for (const CComPtr<ISystemFieldsExtension>& handler : handlers) {
    if (pass == 0) {
      // Each handler works on fresh copies, so edits it makes without answering 1002 are dropped.
      CHandlerText workField(field), workProperty(property), answer;
      HRESULT hr = handler->PreGetFieldProperty(&workField, &workProperty, &answer, &code);
      if (FAILED(hr)) return hr;
      if (code == kExtensionFlowBreakAndReturn) {
        value = answer.Text();
        return S_OK;
      }
      if (code == kExtensionFlowChangedAndContinue) {
        LogChanged(handler, eventType, kMethod);
        // These are the caller's own strings, so the lookup and the later pass can use the new
        // names. They stay changed even if a later handler fails.
        field = workField.Text();
        property = workProperty.Text();
        code = kExtensionFlowContinue;
      }
    } else {
      CHandlerText workValue(value);
      // The temporary copies live until the end of this statement, long enough for the call. The
      // names are input here; value is what a handler may replace.
      HRESULT hr = handler->PostGetFieldProperty(CHandlerText(field).Get(), CHandlerText(property).Get(),
                                                 &workValue, &code);
      if (FAILED(hr)) return hr;
      if (code == kExtensionFlowBreakAndReturn) {
        value = workValue.Text();
        return S_OK;
      }
      if (code == kExtensionFlowChangedAndContinue) {
        LogChanged(handler, eventType, kMethod);
        value = workValue.Text();
        code = kExtensionFlowContinue;
      }
    }
  }
  return S_OK;
}

// Runs like the property pass, but names travel as one text. Before the built-in selection a
// handler may rewrite the selection (1002) or supply the finished list (1001); afterwards both
// codes replace the list.
HRESULT CSystemFields::CallHandlerForGetFieldList(const Handlers& handlers, int pass, CBstr& selection,
                                                  CBstrList& names, LONG& code) {
  static const char kMethod[] = "CSystemFields::CallHandlerForGetFieldList";
  const WCHAR* eventType = pass == 0 ? u"PRE" : u"POST";
  CComPtr<IUnknown> provider = ServiceProvider();
  for (const CComPtr<ISystemFieldsExtension>& handler : handlers) {
    if (pass == 0) {
      CHandlerText workSelection(selection), list;
      HRESULT hr = handler->PreGetFieldList(&workSelection, provider, &code, &list);
      if (FAILED(hr)) return hr;
      if (code == kExtensionFlowBreakAndReturn) {
        names = SplitFieldNames(list.Text());
        return S_OK;
      }
      if (code == kExtensionFlowChangedAndContinue) {
        LogChanged(handler, eventType, kMethod);
        selection = workSelection.Text();
        code = kExtensionFlowContinue;
      }
    } else {
      // The list is joined anew for each handler, so the second one sees the names as the first
      // one left them.
      CHandlerText list(JoinFieldNames(names));
      HRESULT hr = handler->PostGetFieldList(CHandlerText(selection).Get(), provider, &code, &list);
      if (FAILED(hr)) return hr;
      if (code == kExtensionFlowBreakAndReturn) {
        names = SplitFieldNames(list.Text());
        return S_OK;
      }
      if (code == kExtensionFlowChangedAndContinue) {
        LogChanged(handler, eventType, kMethod);
        names = SplitFieldNames(list.Text());
        code = kExtensionFlowContinue;
      }
    }
  }
  return S_OK;
}

HRESULT CSystemFields::CallHandlerForGetFieldIList(const Handlers& handlers, CBstr& table, CBstr& selection,
                                                   LONG& code) {
  static const char kMethod[] = "CSystemFields::CallHandlerForGetFieldIList";
  CComPtr<IUnknown> provider = ServiceProvider();
  // Renames collect in this copy and reach table only when the whole pass succeeds. If the first
  // handler turns T1 into T2 and the second answers 1001, the caller gets the second one's
  // selection while table still reads T1.
  CBstr changedTable = table;
  for (const CComPtr<ISystemFieldsExtension>& handler : handlers) {
    CHandlerText workTable(changedTable), answer;
    HRESULT hr = handler->GetFieldIList(&workTable, provider, &code, &answer);
    if (FAILED(hr)) return hr;
    if (code == kExtensionFlowBreakAndReturn) {
      selection = answer.Text();
      return S_OK;
    }
    if (code == kExtensionFlowChangedAndContinue) {
      LogChanged(handler, u"PRE", kMethod);
      changedTable = workTable.Text();
      code = kExtensionFlowContinue;
    }
  }
  table = changedTable;
  return S_OK;
}

HRESULT CSystemFields::CallHandlersForGetCorespondingNode(LONG rootId, const VARIANT& value, const CBstr& field,
                                                          const CBstr& label, bool& verify, bool required, LONG& code,
                                                          CComPtr<IDispatch>& node) {
  static const char kMethod[] = "CSystemFields::CallHandlersForGetCorespondingNode";
  code = kExtensionFlowContinue;
  // All handlers are asked, not just those of the field's entity type, so field and label are
  // passed along to let each one tell what the question is about.
  const Handlers handlers = AllHandlers();
  if (handlers.empty()) return S_OK;
  CComPtr<IUnknown> provider = ServiceProvider();
  for (const CComPtr<ISystemFieldsExtension>& handler : handlers) {
    VARIANT_BOOL workVerify = verify ? VARIANT_TRUE : VARIANT_FALSE;
    IDispatch* answer = nullptr;
    HRESULT hr = handler->GetCorespondingNode(rootId, value, CHandlerText(field).Get(), CHandlerText(label).Get(),
                                              &workVerify, required ? VARIANT_TRUE : VARIANT_FALSE, provider, &code,
                                              &answer);
    CComPtr<IDispatch> given;
    // Attached before the result is checked, so a node handed out by a failing or ending call is
    // released too.
    given.Attach(answer);
    if (FAILED(hr)) return hr;
    // Ending the pass takes over neither this handler's node nor its verify flag; both keep what
    // earlier handlers left, and the caller learns of the end from code.
    if (code == kExtensionFlowBreakAndReturn) return S_OK;
    if (code == kExtensionFlowChangedAndContinue) {
      LogChanged(handler, u"PRE", kMethod);
      verify = workVerify != VARIANT_FALSE;
      // A handler may change verify alone: answering 1002 without a node keeps the one an earlier
      // handler gave.
      if (given) node = given;
      code = kExtensionFlowContinue;
    }
  }
  return S_OK;
}

// ---- Field root ----

HRESULT CSystemFields::GetFieldRoot(const CBstr& field, const CRemApiLinkXPtr& link, IDispatch** root) {
  if (!root) return E_POINTER;
  *root = nullptr;
  CBstr name(field);
  // The handlers are chosen by the name the caller gave. A rename during the loop does not bring
  // in the handlers of the new field's table.
  const Handlers handlers = HandlersOfField(field);
  if (!handlers.empty()) {
    CComPtr<IUnknown> provider = ServiceProvider();
    // A handler answering 1002 leaves the code at 1002: the next one receives it as it is.
    LONG code = kExtensionFlowContinue;
    CBstr changedName(field);
    for (const CComPtr<ISystemFieldsExtension>& handler : handlers) {
      CHandlerText workName(changedName);
      // Declared inside the loop, so a node that comes with any code but 1001 is released before
      // the next handler is asked.
      CComPtr<IDispatch> node;
      HRESULT hr = handler->GetFieldRoot(&workName, provider, &code, &node);
      if (FAILED(hr)) return hr;
      if (code == kExtensionFlowBreakAndReturn) {
        *root = node.Detach();
        // Passes on the handler's own success code, so an S_FALSE with a null node reaches the
        // caller as "no root".
        return hr;
      }
      if (code == kExtensionFlowChangedAndContinue) {
        LogChanged(handler, u"PRE", "CSystemFields::GetFieldRoot");
        changedName = workName.Text();
      }
    }
    name = changedName;
  }
  // The built-in search gets the name after all renames, and no handler pass follows it here.
  return GetBuiltInFieldRoot(name, link, root);
}
