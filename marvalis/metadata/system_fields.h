// CSystemFields: the definitions of every field of every table of one connected project (column
// name, table, types, edit style, flags, tree root), read from the Fields section of the project's
// customization when the object is built (field_definitions_source.h), with the questions the
// entity framework, the field objects and the filters ask about them. Client extensions take part
// through their ISystemFieldsExtension handlers, which see a question before and after the
// built-in answer and may change or replace it.
//
// One object per project, made by the project data (CProjectData::SystemFields) through the maker
// Global::MakeSystemFields, which the module entry installs, and handed out counted.
//
// Threads: the definitions never change after construction. The caches (field-name lists,
// field-object lists, required and root-id maps) and the kept server link are guarded by the
// object's own lock, because entities read properties from any thread without the project data's
// lock. Extension handlers and field-object makers are called outside that lock; when two first
// reads of one key race, the first to finish fills the cache and both answer what it holds.
//
// Names (fields, tables, columns, selection texts) match without regard to case.
#pragma once

#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

#include "KxAPIOLELib_fwd.h"
#include "connection/kx_base.h"
#include "connection/project_data_ref.h"
#include "connection/system_fields_maker.h"
#include "kx/com/comptr.h"
#include "kx/com/threading_model.h"
#include "framework_seams.h"
#include "metadata_seams.h"
#include "runtime/com/ref_ptr.h"
#include "runtime/strings/cbstr.h"

class CObjectTypeInfo;
class CProjectExtensions;
class CFRec;
struct ISystemFieldsExtension;

class CSystemFields final : public CKxBase, public IProjectSystemFields, public _IKxSystemFieldsAccess {
 public:
  // The number of system-field columns and their names in column-index order.
  static constexpr int kColumnCount = 41;
  static const WCHAR* const Columns[kColumnCount];

  // One stored definition: column index to value (an absent index reads as empty).
  class CSysField {
   public:
    virtual ~CSysField() = default;
    const CBstr& Value(int index) const;
    void SetValue(int index, const CBstr& value);

   private:
    std::unordered_map<int, CBstr> values_;
  };

  typedef std::unordered_map<CBstr, bool, cbstr_hash, cbstr_is_equal> RequiredFieldsMap;
  typedef std::unordered_map<CBstr, CBstr, cbstr_hash, cbstr_is_equal> RootIdsMap;

  // Builds the definitions bound to a copy of the link, with a count of 1 for the caller. Raises
  // a _com_error: 5010 "Invalid project data pointer." when the link's project is not in the
  // project map; the failure of getting the link's extension service provider; E_POINTER for a
  // missing field object of the Fields section; the failure of opening or reading the section.
  explicit CSystemFields(const CRemApiLinkXPtr& link);
  ~CSystemFields() override;
  CSystemFields(const CSystemFields&) = delete;
  CSystemFields& operator=(const CSystemFields&) = delete;

  // IUnknown (IUnknown and _IKxSystemFieldsAccess) and the project data's counting.
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IProjectSystemFields: the kept link, guarded by the object's lock.
  bool ServerLinkHasUserSession() override;
  void SetServerLink(const CRemApiLinkXPtr& link) override;
  // A copy of the kept link.
  CRemApiLinkXPtr ServerLink();
  // The project this object describes.
  const ProjectDataRef& ProjectData() const { return projectData_; }

  // _IKxSystemFieldsAccess: GetFieldProperty. E_POINTER for a null out.
  HRESULT FieldProperty(BSTR field, BSTR property, BSTR* value) override;

  // ---- Definitions ----
  // The stored value; empty for an empty or unknown field or property name.
  CBstr GetStoredFieldProperty(const CBstr& field, const CBstr& property) const;
  // The value after the handlers of the field's entity type (PRE pass, stored lookup, POST
  // pass); empty for an empty field name and when a pass fails.
  CBstr GetFieldProperty(const CBstr& field, const CBstr& property);
  // True when a definition with that name is stored.
  bool FieldExists(const CBstr& field) const;
  // The object-type descriptor registered for the field's SF_TABLE_NAME, or null.
  const CObjectTypeInfo* GetFieldObjectType(const CBstr& field) const;

  // ---- Field lists ----
  // The names of the fields the selection (field-record text, one group of conditions per
  // record) selects, after the handlers; cached per selection text. A failing handler pass is
  // returned and published as error information, a selection that is not record text gives 5100
  // "The field selection is not a valid record text."; the names are then not cached.
  HRESULT GetFieldList(const CBstr& selection, CBstrList& names);
  // The table's field objects (IKxField), labelled fields first in label order, as a list bound
  // to the link; cached per table, so a second call answers the same list. E_POINTER for a null
  // out; 5100 "Invalid entity type." for an empty table name; a failing handler pass, list or
  // field object is returned and nothing is cached.
  HRESULT GetFieldsList(const CBstr& table, const CRemApiLinkXPtr& link, IList** list) override;
  // Drops the table's cached field-object list; nothing for an empty name.
  void RemoveCachedFieldsList(const CBstr& table);
  // The selection of a table's field-object list; relatedFields tells whether the list's field
  // objects carry the related-fields flag.
  static CBstr BuildFieldListSelection(const CBstr& table, bool* relatedFields);

  // ---- Types and roots ----
  // A KxAPI_DATATYPES value. E_POINTER for a null out; 5105 "Invalid field type definition." for
  // an unknown column type word.
  HRESULT GetFieldDataType(const CBstr& field, LONG* dataType);
  static bool IsTreeNodeDataType(LONG dataType);
  static bool IsReleaseTreeDataType(LONG dataType);
  static bool IsTextDataType(LONG dataType);
  // The root node of a tree or list field, one reference for the caller. E_POINTER for a null
  // out; S_FALSE with no node when the field has no root or the node does not exist; 1305
  // "Invalid system tree root node." for a root id that is not a number; the failure of a handler
  // or of the root sources (field_roots_source.h) otherwise.
  HRESULT GetFieldRoot(const CBstr& field, const CRemApiLinkXPtr& link, IDispatch** root);

  // ---- Flags ----
  // True when clients may not set the field: a key field (unless ignoreKey), an attachment or
  // version-stamp field, a version-control field, or one of the fields the server keeps.
  bool IsReadOnlyField(const CBstr& field, bool ignoreKey);
  bool IsTreeComboField(const CBstr& field);
  bool IsListComboField(const CBstr& field);
  // Every field of the table with its required flag, respectively its SF_ROOT_ID; cached per
  // table. The caller's map receives a copy.
  void GetRequiredFieldsMap(const CBstr& table, RequiredFieldsMap& map);
  void GetRootIdsMap(const CBstr& table, RootIdsMap& map);

  // ---- Value checks and conversions ----
  // True when the field's SF_IS_MULTIVALUE is "Y".
  bool IsMultiValueField(const CBstr& field);
  // True when SF_REFERENCE_TABLE is set; the table comes back in table.
  bool GetReferenceTable(const CBstr& field, CBstr& table);
  // True when SF_REFERENCE_TABLE and SF_REFERENCE_ID_COLUMN are set and SF_REFERENCE_NAME_COLUMN
  // is not empty; the three values come back whatever the answer.
  bool GetReferenceInfo(const CBstr& field, CBstr& table, CBstr& idColumn, CBstr& nameColumn);
  // True when the field is the subtype column of its table's registered entity type.
  bool IsSubtypeField(const CBstr& field);
  // The check of a value a client gives the field before it is stored: the text to store comes
  // back in text. errors is the caller's (an entity or a field object): the error information of
  // a refusal names it as the source. The text is the value's without trailing white space (a
  // multi-value text also loses empty pieces and the blanks around each); VT_EMPTY, VT_NULL and a
  // null object are the empty text, a value without a text form is E_INVALIDARG. A field without
  // a definition accepts anything; a blank value of a required field is 1307 unless the login
  // may bypass the workflow. Then CheckFieldValue with both flags set.
  HRESULT VerifyFieldValue(CBase& errors, const CBstr& field, const VARIANT& value, CBstr& text, bool required,
                           LONG rootId, const CRemApiLinkXPtr& link);
  // The core of the check (everything after the required rule), also used to normalise filter
  // values with both flags clear and root id -1 (the field's SF_ROOT_ID). Refusals: 5100 for an
  // unknown subtype or requirement type; 1023 for a user not in the project (strict only) or a
  // value outside the field's verified list; the look-up's code for a by-code tree value not
  // found (1023 for a folder of the wrong kind); 1305 for a number, float or time that does not
  // read. The tree manager's and the customization's failures are returned as they are; a
  // subject-tree value answers the tree manager's "not available" error until it is built.
  HRESULT CheckFieldValue(CBase& errors, const CBstr& field, VARIANT& value, CBstr& text, bool checkUsers,
                          LONG rootId, const CRemApiLinkXPtr& link, bool strict);
  // The VARIANT a client reads for the stored text: the typed value, then the objects of
  // reference, tree, release, cycle and baseline fields (FieldValueToObject). value is an out
  // parameter: empty on every failure. S_FALSE with an empty value for a tree field whose node no
  // longer exists; a release, cycle or baseline field whose factory fails or is not available
  // yet reads empty with S_OK.
  HRESULT FieldTextToVariant(const CBstr& field, const CBstr& text, VARIANT* value, const CRemApiLinkXPtr& link);
  // A reference field's value as objects: an entity table's id as the entity of its factory's
  // Item (several ids as a list of them), another table's code as the value its by-code values
  // show. Other fields and values, and the raw-id fields of runs and KPIs, stay as they are.
  HRESULT FieldValueToObject(const CBstr& field, VARIANT* value, const CRemApiLinkXPtr& link);
  // A client's value made ready to be stored as text: objects become ids, by-code names codes.
  HRESULT NormalizeFieldValue(CBase& errors, const CBstr& field, VARIANT* value, const CRemApiLinkXPtr& link);

 private:
  typedef std::vector<CComPtr<ISystemFieldsExtension>> Handlers;
  typedef CComCritSecLock<CComAutoCriticalSection> Guard;

  // ---- The facts a typed read and a value check ask about a field (system_fields_facts.cpp) ----
  enum class Fact {
    ColumnName, ReferenceTable, ReferenceNameColumn, RootId, IsByCode, ColumnType, UserColumnType, EditStyle,
    IsMultiValue, IsVerify, TableName, FieldSize, Count
  };
  // A field's stored values of the facts and its data type (-1: its column type is none of the
  // known ones), made once per field and kept for the object's life: the definitions never change
  // after construction (a reload of the system fields makes a new object).
  struct ResolvedField {
    CBstr values[static_cast<int>(Fact::Count)];
    LONG dataType = -1;
  };
  class FieldFacts;
  // Under lock_, made on first use.
  const ResolvedField& Resolved(const CBstr& field);
  // The data type by the facts, asked in the order the data type needs them; -1 for a column type
  // that is none of the known ones (system_fields_types.cpp).
  LONG DataTypeOf(const CBstr& field, const FieldFacts& facts);
  // GetFieldDataType by the facts.
  HRESULT GetFieldDataType(const FieldFacts& facts, LONG* dataType);
  HRESULT FieldValueToObject(const CBstr& field, const FieldFacts& facts, VARIANT* value, const CRemApiLinkXPtr& link);

  const CSysField* FindDefinition(const CBstr& field) const;
  int ColumnIndex(const CBstr& column) const;
  void ReadDefinitions();
  // The handlers of the field's entity type; all handlers of the registry.
  Handlers HandlersOfField(const CBstr& field);
  Handlers AllHandlers();
  CComPtr<IUnknown> ServiceProvider();

  HRESULT CallHandlerForGetFieldProperty(const Handlers& handlers, int pass, CBstr& field, CBstr& property,
                                         CBstr& value, LONG& code);
  HRESULT CallHandlerForGetFieldList(const Handlers& handlers, int pass, CBstr& selection, CBstrList& names,
                                     LONG& code);
  HRESULT CallHandlerForGetFieldIList(const Handlers& handlers, CBstr& table, CBstr& selection, LONG& code);
  // False for a selection that is not field-record text.
  bool SelectFields(const CBstr& selection, CBstrList& names) const;
  HRESULT GetBuiltInFieldRoot(const CBstr& field, const CRemApiLinkXPtr& link, IDispatch** root);
  HRESULT MakeFieldsList(const CBstr& table, const CRemApiLinkXPtr& link, IList** list);
  // The reads' typed value of a stored text, before reference objects; the release, cycle and
  // baseline objects of a stored text (empty when their factory fails).
  HRESULT ReadFieldText(const CBstr& field, const FieldFacts& facts, const CBstr& text, VARIANT& value,
                        const CRemApiLinkXPtr& link);
  void ReadFieldObjects(LONG dataType, const CBstr& text, VARIANT& value, const CRemApiLinkXPtr& link);

  // ---- Value checks (system_fields_checks.cpp, system_fields_tree_check.cpp) ----
  // The tree and list part of CheckFieldValue: the value must name a node of the tree or an item
  // of the list rootId stands for; text (and value) take the node's spelling, or its id for a
  // by-code field.
  HRESULT CheckTreeValue(CBase& errors, const CBstr& field, VARIANT& value, CBstr& text, LONG rootId,
                         const CRemApiLinkXPtr& link);
  // The handlers' GetCorespondingNode pass over all handlers: code ends as the flow code of the
  // last handler asked (1001 ends the pass); verify and node take a changing handler's answer.
  HRESULT CallHandlersForGetCorespondingNode(LONG rootId, const VARIANT& value, const CBstr& field,
                                             const CBstr& label, bool& verify, bool required, LONG& code,
                                             CComPtr<IDispatch>& node);

  std::atomic<ULONG> references_{1};
  mutable CComAutoCriticalSection lock_;
  ProjectDataRef projectData_;
  CComPtr<IUnknown> serviceProvider_;
  LONG subjectRootId_ = 0;

  // Immutable after construction: the column index and the definitions in the order first read.
  std::unordered_map<CBstr, int, cbstr_hash, cbstr_is_equal> columnIndex_;
  std::vector<RefPtr<CSysField>> definitions_;
  std::unordered_map<CBstr, size_t, cbstr_hash, cbstr_is_equal> definitionIndex_;

  // Guarded by lock_.
  std::unordered_map<CBstr, CBstrList, cbstr_hash, cbstr_is_equal> fieldListCache_;
  std::unordered_map<CBstr, CComPtr<IList>, cbstr_hash, cbstr_is_equal> fieldsListCache_;
  std::unordered_map<CBstr, RequiredFieldsMap, cbstr_hash, cbstr_is_equal> requiredCache_;
  std::unordered_map<CBstr, RootIdsMap, cbstr_hash, cbstr_is_equal> rootIdsCache_;
  std::unordered_map<CBstr, std::unique_ptr<const ResolvedField>, cbstr_hash, cbstr_is_equal> resolved_;
};

namespace Global {

// The maker the module entry installs behind Global::CreateSystemFields (SetSystemFieldsMaker):
// a new CSystemFields bound to the link. Its construction errors are answered, not raised.
HRESULT MakeSystemFields(const CRemApiLinkXPtr& link, IProjectSystemFields** fields);

}  // namespace Global

// Dates of field values: "%d-%02d-%02d" when padded, else "%d-%d-%d" (year, month, day). A date
// whose year is outside 1900..2100 fails with the split's error.
[[nodiscard]] HRESULT FormatFieldDate(const VARIANT& value, bool padded, CBstr& text);
// The date alone when the time is midnight, unless the value is a text holding "00:00"; else
// "%d-%02d-%02d %02d:%02d:%02d" when padded, else "%d-%d-%d %d:%d:%d".
[[nodiscard]] HRESULT FormatFieldDateTime(const VARIANT& value, bool padded, CBstr& text);

// Cached rows of one entity type: "<type code>*<field records>". The reader is opened on the
// records (its first record not read yet). For "12*{...}" type code 12 and the records after "*"; without "*" type code 0 and the whole
// text; an empty text type code -1 and an empty reader.
void ParseTypedRecords(const CBstr& text, CFRec& reader, LONG& typeCode);
// The values of the items "ID" and "FIELDS" of the reader's current record.
CBstr GetRecordId(const CFRec& reader);
CBstr GetRecordFields(const CFRec& reader);
