// CSystemFields::CheckTreeValue: the value of a tree or list field must name a node of the
// field's tree (root id 2: the test plan's subject tree, through the tree manager seam) or an item
// of its customization list (any other root id but 0). The extension handlers see the question
// first and may answer it.
#include <vector>

#include "connection/project_data.h"
#include "kx/variant.h"
#include "metadata/system_fields.h"
#include "metadata/system_fields_lookups.h"
#include "connection/tree_manager_seam.h"
#include "metadata_system_fields.h"
#include "runtime/errors/make_error.h"
#include "runtime/log/log_record.h"
#include "metadata/system_fields_text.h"

namespace {

constexpr LONG kSubjectTreeRoot = 2;

bool IsTreeFlagYes(const CBstr& flag) { return flag.CompareNoCase(u"Y") == 0; }

typedef CComPtr<ITestPlanNodeSeam> Node;

bool IsNoNode(HRESULT hr) { return hr == Global::KxCodeToHResult(KxOLE_NONODE); }

// The root's test filter is emptied for the search and given back on every way out.
class CEmptiedTestFilter {
 public:
  explicit CEmptiedTestFilter(ITestPlanNodeSeam* root) : root_(root) {
    saved_ = SUCCEEDED(root_->TestFilter(former_));
    if (saved_) root_->SetTestFilter(CBstr());
  }
  ~CEmptiedTestFilter() {
    if (saved_) root_->SetTestFilter(former_);
  }
  CEmptiedTestFilter(const CEmptiedTestFilter&) = delete;
  CEmptiedTestFilter& operator=(const CEmptiedTestFilter&) = delete;

 private:
  ITestPlanNodeSeam* root_;
  CBstr former_;
  bool saved_ = false;
};

bool NameIs(ITestPlanNodeSeam* node, const CBstr& name) {
  CBstr own;
  return SUCCEEDED(node->Name(own)) && own.CompareNoCase(name) == 0;
}

// One name below the root: the root itself, or the child the root finds.
HRESULT ChildOrRoot(ITestPlanNodeSeam* root, const CBstr& name, Node& found) {
  if (NameIs(root, name)) {
    found = root;
    return S_OK;
  }
  return root->FindChildNode(name, &found);
}

// The first folder of the exact search whose name is the text (ignoring case).
HRESULT ExactChild(ITestPlanNodeSeam* root, const CBstr& text, Node& found) {
  std::vector<Node> children;
  HRESULT hr = root->FindChildrenExact(text, false, CBstr(), children);
  if (FAILED(hr)) return hr;
  for (const Node& child : children) {
    if (child && NameIs(child, text)) {
      found = child;
      return S_OK;
    }
  }
  return Global::MakeKxError(KxOLE_NONODE, 144, GUID_NULL, GUID_NULL);
}

// One search of the subject tree by the value's kind. A multi-value text fills nodes, one per piece.
HRESULT SearchSubjectTree(ITestPlanTreeSeam* manager, ITestPlanNodeSeam* root, const VARIANT& value, const CBstr& text,
                          bool multiValue, bool subjectRoot, std::vector<Node>& nodes) {
  nodes.clear();
  Node found;
  HRESULT hr = S_OK;
  if (value.vt == VT_DISPATCH && value.pdispVal) {
    hr = manager->NodeOfObject(value.pdispVal, &found);
  } else if (value.vt == VT_BSTR) {
    CBstrList pieces;
    if (text.Split(&pieces, u'\\') >= 2) {
      hr = manager->NodeByPath(text, &found);
    } else if (multiValue) {
      text.Split(&pieces, u';');
      for (const CBstr& piece : pieces) {
        Node node;
        hr = ChildOrRoot(root, piece, node);
        if (FAILED(hr)) return hr;
        nodes.push_back(node);
      }
      return S_OK;
    } else if (NameIs(root, text)) {
      found = root;
    } else if (subjectRoot) {
      hr = ExactChild(root, text, found);
    } else {
      hr = root->FindChildNode(text, &found);
    }
  } else {
    _variant_t id;
    hr = VariantChangeType(&id, &value, 0, VT_I4);
    if (FAILED(hr)) return Global::MakeKxError(KxOLE_NONODE, 144, GUID_NULL, GUID_NULL);
    hr = manager->NodeById(id.lVal, &found);
  }
  if (FAILED(hr)) return hr;
  if (!found) return Global::MakeKxError(KxOLE_NONODE, 144, GUID_NULL, GUID_NULL);
  nodes.push_back(found);
  return S_OK;
}

// Which kind of folder a by-code tree field accepts; Other for any kind.
TreeNodeKind AcceptedKind(const CBstr& field) {
  if (field.CompareNoCase(u"CY_FOLDER_ID") == 0 || field.CompareNoCase(u"CF_FATHER_ID") == 0)
    return TreeNodeKind::TestSetFolder;
  if (field.CompareNoCase(u"TS_SUBJECT") == 0 || field.CompareNoCase(u"BG_SUBJECT") == 0) return TreeNodeKind::Subject;
  return TreeNodeKind::Other;
}

}  // namespace

HRESULT CSystemFields::CheckTreeValue(CBase& errors, const CBstr& field, VARIANT& value, CBstr& text, LONG rootId,
                                      const CRemApiLinkXPtr& link) {
  CBstr label = GetFieldProperty(field, u"SF_USER_LABEL");
  if (label.IsBlank()) label = field;
  bool verify = IsTreeFlagYes(GetFieldProperty(field, u"SF_IS_VERIFY"));
  const bool required = IsTreeFlagYes(GetFieldProperty(field, u"SF_IS_REQUIRED"));
  LONG code = kExtensionFlowContinue;
  CComPtr<IDispatch> handlerNode;
  HRESULT hr = CallHandlersForGetCorespondingNode(rootId, value, field, label, verify, required, code, handlerNode);
  if (FAILED(hr)) return hr;
  if (code == kExtensionFlowBreakAndReturn) return S_OK;

  const bool byCode = IsTreeFlagYes(GetFieldProperty(field, u"SF_IS_BY_CODE"));
  const bool multiValue = IsMultiValueField(field);
  if (rootId == 0 || (text.IsEmpty() && !handlerNode)) return S_OK;

  if (rootId != kSubjectTreeRoot) {
    // A customization list: each item must be in it.
    if (!verify || text.IsEmpty()) return S_OK;
    CBstrList items;
    if (multiValue) {
      text.Split(&items, u';');
    } else {
      items.push_back(text);
    }
    CBstrList spelled;
    for (const CBstr& item : items) {
      CBstr name;
      LONG id = 0;
      hr = FieldLookups::ListItem(projectData_, rootId, item, link, name, id);
      if (FAILED(hr)) return hr;
      if (hr == S_FALSE) return errors.MakeFormatKxErrorId(KxOLE_NONODE, 324, label, CBstr());
      spelled.push_back(byCode ? CBstr(static_cast<int>(id)) : name);
    }
    text = CBstr(spelled, u';');
    SetVariantText(value, text);
    return S_OK;
  }

  // The subject tree.
  CComPtr<ITestPlanTreeSeam> manager;
  hr = Global::GetTreeManager(link, &manager);
  if (FAILED(hr)) return hr;
  Node root;
  hr = manager->NodeById(rootId, &root);
  if (SUCCEEDED(hr) && !root) hr = Global::MakeKxError(KxOLE_NONODE, 144, GUID_NULL, GUID_NULL);
  std::vector<Node> nodes;
  if (SUCCEEDED(hr)) {
    CEmptiedTestFilter emptied(root);
    _variant_t searched(value);
    if (handlerNode) searched = _variant_t(handlerNode.p);
    const bool subjectRoot = subjectRootId_ == rootId;
    hr = SearchSubjectTree(manager, root, searched, text, multiValue, subjectRoot, nodes);
    if (IsNoNode(hr)) {
      root->Refresh();
      hr = SearchSubjectTree(manager, root, searched, text, multiValue, subjectRoot, nodes);
    }
  }
  if (!byCode) {
    if (FAILED(hr)) return S_OK;
    CBstrList names;
    for (const Node& node : nodes) {
      CBstr name;
      if (FAILED(node->Name(name))) return S_OK;
      names.push_back(name);
    }
    text = CBstr(names, u';');
    SetVariantText(value, text);
    return S_OK;
  }
  if (FAILED(hr)) return errors.MakeFormatKxErrorId(HRESULT_CODE(hr), 324, label, CBstr());
  const TreeNodeKind accepted = AcceptedKind(field);
  CBstrList ids;
  LONG lastId = 0;
  for (const Node& node : nodes) {
    if (accepted != TreeNodeKind::Other && node->Kind() != accepted)
      return errors.MakeFormatKxErrorId(KxOLE_NONODE, 325, label, CBstr());
    hr = node->NodeID(lastId);
    if (FAILED(hr)) return errors.MakeFormatKxErrorId(HRESULT_CODE(hr), 324, label, CBstr());
    ids.push_back(CBstr(static_cast<int>(lastId)));
  }
  text = CBstr(ids, u';');
  if (nodes.size() == 1) {
    VariantClear(&value);
    value.vt = VT_I4;
    value.lVal = lastId;
  } else {
    SetVariantText(value, text);
  }
  return S_OK;
}
