// CSystemFields: the data type of a field and its type classes, the built-in root of a tree or
// list field, and the flag queries.
#include "kx/text.h"
#include "metadata/field_roots_source.h"
#include "metadata/system_fields.h"
#include "metadata/system_fields_facts.h"
#include "metadata/system_fields_text.h"
#include "metadata_system_fields.h"

namespace {

bool SameTypeWord(const CBstr& a, const WCHAR* b) { return lstrcmpiW(a, b) == 0; }

struct Word {
  const WCHAR* word;
  LONG dataType;
};

// A column type outside this table leaves the field without a data type: DataTypeOf gives -1 for
// it, whatever its edit style says.
const Word kColumnTypes[] = {
    {u"char", KxOLE_STRING}, {u"number", KxOLE_LONG},    {u"float", KxOLE_FLOAT},       {u"memo", KxOLE_MEMO},
    {u"date", KxOLE_DATE},   {u"time", KxOLE_TIMESTAMP}, {u"datetime", KxOLE_DATETIME},
};

// Edit styles that decide the type, in the order they are tried.
const Word kEditStyles[] = {
    {u"UserCombo", KxOLE_USER_LIST},
    {u"CycleCombo", KxOLE_TESTSET_LIST},
    {u"HostCombo", KxOLE_HOST_LIST},
    {u"CycleTreeCombo", KxOLE_TESTSET_FOLDER},
    {u"ReqTreeCombo", KxOLE_REQUIREMENT_TREENODE},
    {u"ReqTypeCombo", KxOLE_REQUIREMENT_TYPE_ID},
    {u"ReleaseSingleTreeCombo", KxOLE_RELEASE_SINGLE_TREENODE},
    {u"ReleaseMultiTreeCombo", KxOLE_RELEASE_MULTI_TREENODE},
    {u"ReleaseCycleSingleTreeCombo", KxOLE_RELEASECYCLE_SINGLE_TREENODE},
    {u"ReleaseCycleMultiTreeCombo", KxOLE_RELEASECYCLE_MULTI_TREENODE},
    {u"AppEntityTreeCombo", KxOLE_APPLICATION_ENTITY_FOLDER},
    {u"ChangeEntityTreeCombo", KxOLE_CHANGE_ENTITY_FOLDER},
    {u"BaselineSingleTreeCombo", KxOLE_BASELINES},
    {u"EncryptedField", KxOLE_ENCRYPTED_STRING},
    {u"EncryptedFieldEx", KxOLE_ENCRYPTED_STRING_EX},
    {u"ResourceTreeCombo", KxOLE_RESOURCE_FOLDER},
    {u"ComponentTreeCombo", KxOLE_TREENODE},
};

// Fields the server keeps, whatever their definition says.
const WCHAR* const kServerKeptFields[] = {
    u"TS_STEPS",       u"RQ_REQ_PATH",    u"RQ_NO_OF_SONS", u"ASR_OWNER_ID",  u"ASR_OWNER_TYPE",
    u"UAS_OWNER_ID",   u"UAS_OWNER_TYPE", u"ARI_OWNER_ID",  u"ARI_OWNER_TYPE",
};

// The length is tested first, so a text shorter than the suffix is a plain mismatch. Case is
// ignored.
bool EndsWithWord(const CBstr& text, const WCHAR* suffix) {
  const int length = lstrlenW(suffix);
  return text.GetLength() >= length && SameTypeWord(text.Right(length), suffix);
}

template <size_t N>
bool Contains(const LONG (&values)[N], LONG value) {
  for (LONG v : values)
    if (v == value) return true;
  return false;
}

}  // namespace

// ---- Data types ----

HRESULT CSystemFields::GetFieldDataType(const CBstr& field, LONG* dataType) {
  if (!dataType) return E_POINTER;
  return GetFieldDataType(FieldFacts(*this, field), dataType);
}

// A negative type means the field's type is unknown. It becomes an error here and *dataType keeps
// what the caller put in it.
HRESULT CSystemFields::GetFieldDataType(const FieldFacts& facts, LONG* dataType) {
  const LONG type = facts.DataType();
  if (type < 0) return MakeKxErrorId(KxOLE_INVALID_PARAM_ENUM, 309);
  *dataType = type;
  return S_OK;
}

// Three layers decide, each overriding the one before: column type, by-code root, edit style. A
// "number" column starts as KxOLE_LONG, a by-code root other than the subject root makes it
// KxOLE_TREENODE, and the style "UserCombo" finally makes it KxOLE_USER_LIST.
LONG CSystemFields::DataTypeOf(const CBstr& field, const FieldFacts& facts) {
  CBstr column = facts.Get(Fact::ColumnType);
  const CBstr user = facts.Get(Fact::UserColumnType);
  // The user column type counts only where the column itself is "char": "char" with user type
  // "memo" is read as memo, while "number" with "memo" stays a number.
  if (!user.IsBlank() && SameTypeWord(column, u"char") && !SameTypeWord(user, u"char")) column = user;

  LONG type = -1;
  for (const Word& word : kColumnTypes)
    if (SameTypeWord(column, word.word)) type = word.dataType;
  if (type < 0) return -1;

  if (SameTypeWord(facts.Get(Fact::IsByCode), u"Y")) {
    const CBstr root = facts.Get(Fact::RootId);
    // Only an empty root or the exact text "0" means no tree. A root text that is not a number
    // still gives KxOLE_TREENODE, because the failed parse just rules out the subject root.
    if (!root.IsEmpty() && root.Compare(u"0") != 0) {
      LONG rootId = 0;
      const bool subject = ReadWholeNumber(root, rootId) && rootId == subjectRootId_;
      type = subject ? KxOLE_SUBJECT_TREENODE : KxOLE_TREENODE;
    }
  }

  const CBstr style = facts.Get(Fact::EditStyle);
  if (!style.IsEmpty()) {
    bool decided = false;
    for (const Word& word : kEditStyles) {
      if (!SameTypeWord(style, word.word)) continue;
      type = word.dataType;
      decided = true;
      break;
    }
    // Reached only with a style that is set but not in kEditStyles; without any style the field
    // keeps the type found above. The field name is tried before the remaining style.
    if (!decided && SameTypeWord(field, u"AL_FATHER_ID")) {
      type = KxOLE_SUBJECT_TREENODE;
    } else if (!decided && SameTypeWord(style, u"AppComponentEntityCombo")) {
      type = KxOLE_APPLICATION_COMPONENT_ENTITY;
    }
  }
  return type;
}

// The number lists of this query and the two after it have no value in common, so a data type
// belongs to at most one of the classes; some, such as 14, belong to none.
bool CSystemFields::IsTreeNodeDataType(LONG dataType) {
  static const LONG kTypes[] = {7, 11, 12, 13, 19, 20, 26, 28};
  return Contains(kTypes, dataType);
}

bool CSystemFields::IsReleaseTreeDataType(LONG dataType) {
  static const LONG kTypes[] = {15, 16, 17, 18, 23, 24};
  return Contains(kTypes, dataType);
}

bool CSystemFields::IsTextDataType(LONG dataType) {
  static const LONG kTypes[] = {3, 4, 8, 9, 10, 27, 29};
  return Contains(kTypes, dataType);
}

// ---- Built-in roots ----

HRESULT CSystemFields::GetBuiltInFieldRoot(const CBstr& field, const CRemApiLinkXPtr& link, IDispatch** root) {
  // The source is chosen before the roots object is created, so a field without a built-in root is
  // answered with S_FALSE without needing the link.
  enum class Source { releaseFolders, libraryFolders, testLab, testPlan, customizationList };
  const CBstr style = GetFieldProperty(field, u"SF_EDIT_STYLE");
  Source source;
  LONG rootId = 0;
  // These styles settle the source alone: SF_ROOT_ID is not read for them, and a bad text in it
  // does no harm.
  if (SameTypeWord(style, u"ReleaseSingleTreeCombo") || SameTypeWord(style, u"ReleaseMultiTreeCombo") ||
      SameTypeWord(style, u"ReleaseCycleSingleTreeCombo") || SameTypeWord(style, u"ReleaseCycleMultiTreeCombo")) {
    source = Source::releaseFolders;
  } else if (SameTypeWord(style, u"BaselineSingleTreeCombo")) {
    source = Source::libraryFolders;
  } else {
    const CBstr rootText = GetFieldProperty(field, u"SF_ROOT_ID");
    if (rootText.IsEmpty()) return S_FALSE;
    if (!ReadWholeNumber(rootText, rootId)) return MakeKxErrorId(FIELD_E_VERIFIED, 323);
    // Tested before the zero check because a root id of 0 is passed on to the test lab for these
    // two fields, while for other fields it means no root.
    if (SameTypeWord(field, u"CY_FOLDER_ID") || SameTypeWord(field, u"CF_FATHER_ID")) {
      source = Source::testLab;
    } else if (rootId == 0) {
      return S_FALSE;
    } else if ((rootId >= -1000 && rootId <= 0) || rootId == 2) {
      // Takes ids -1000 to -1 and 2, as 0 has already returned. An id of 5 or -1001 goes to the
      // customization lists instead.
      source = Source::testPlan;
    } else {
      source = Source::customizationList;
    }
  }

  CComPtr<IFieldRoots> roots;
  HRESULT hr = Global::CreateFieldRoots(link, &roots);
  if (FAILED(hr)) return hr;
  if (!roots) return E_POINTER;
  switch (source) {
    case Source::releaseFolders: hr = roots->ReleaseFolderRoot(root); break;
    case Source::libraryFolders: hr = roots->LibraryFolderRoot(root); break;
    case Source::testLab: hr = roots->TestLabNode(rootId, root); break;
    case Source::testPlan: hr = roots->TestPlanNode(rootId, root); break;
    case Source::customizationList: hr = roots->CustomizationListRoot(rootId, root); break;
  }
  if (FAILED(hr)) {
    // The low 16 bits of an HRESULT hold its code, so 0x80040123 gives 0x0123, which can be
    // compared with the KxOLE numbers.
    const LONG code = static_cast<LONG>(static_cast<uint32_t>(hr) & 0xFFFFu);
    // A failed call must not hand out a node. The pointer is read here whether or not the source
    // wrote it, so callers have to pass it in as null.
    if (*root) {
      (*root)->Release();
      *root = nullptr;
    }
    // A root that no longer resolves is answered like a field that has none; other failures reach
    // the caller unchanged.
    if (code == KxOLE_NONODE || code == KxOLE_INVALIDNODEID) return S_FALSE;
  }
  return hr;
}

// ---- Flags ----

bool CSystemFields::IsReadOnlyField(const CBstr& field, bool ignoreKey) {
  // ignoreKey lifts only this test; the name rules below still make a key field read-only.
  if (!ignoreKey && SameTypeWord(GetFieldProperty(field, u"SF_IS_KEY"), u"Y")) return true;
  if (EndsWithWord(field, u"_ATTACHMENT") || EndsWithWord(field, u"_VER_STAMP")) return true;
  for (const WCHAR* kept : kServerKeptFields)
    if (SameTypeWord(field, kept)) return true;
  // Version-control columns; the search is case-sensitive and skips the first character.
  return field.GetLength() > 1 && field.Find(u"_VC_", 1) >= 1;
}

bool CSystemFields::IsTreeComboField(const CBstr& field) {
  return SameTypeWord(GetFieldProperty(field, u"SF_EDIT_STYLE"), u"TreeCombo");
}

bool CSystemFields::IsListComboField(const CBstr& field) {
  return SameTypeWord(GetFieldProperty(field, u"SF_EDIT_STYLE"), u"ListCombo");
}
