/*
 * Answers test-plan tree calls from the global tree, which tests fill with Add after Install.
 * Manager and node doubles hold no tree data: a node keeps just its id and looks its folder up on
 * each call, so edits to the tree show through nodes already handed out. Searches log the call
 * together with the root's filter at that moment, which lets a test check that a filter was set
 * before a search and put back afterwards. Install and Uninstall both discard the tree, so results
 * must be read before Uninstall.
 */
#include "tree_manager_double.h"
#include <optional>

#include "kx/text.h"
#include "runtime/errors/make_error.h"
#include "support/counted.h"
#include "support/fake_object.h"
#include "support/seam_guard.h"
#include "support/string_text.h"

namespace tm_double {

Tree tree;

namespace {

std::optional<kxtest::SeamGuard<Global::TreeManagerMaker>> g_treeManagerSeam;

// ObjectOf returns a pointer owned by tree.objects, so the caller's reference is added here.
// Repeated requests for one id give the same object, which makes identity comparisons possible.
HRESULT HandOut(LONG id, IDispatch** object) {
  *object = nullptr;
  if (!tree.handOutObjects) return E_NOTIMPL;
  *object = ObjectOf(id);
  (*object)->AddRef();
  return S_OK;
}

HRESULT NoNode() { return Global::MakeKxError(1023, u"Node not found.", GUID_NULL, GUID_NULL); }

// Ignores case, so "subject" finds "Subject".
bool SameName(const std::u16string& a, const std::u16string& b) { return lstrcmpiW(a.c_str(), b.c_str()) == 0; }

class NodeDouble : public kxtest::Counted<ITestPlanNodeSeam> {
 public:
  explicit NodeDouble(LONG id) : id_(id) {}
  TreeNodeKind Kind() override { return tree.folders[id_].kind; }
  HRESULT Name(CBstr& name) override {
    name = tree.folders[id_].name.c_str();
    return S_OK;
  }
  HRESULT NodeID(LONG& id) override {
    id = id_;
    return S_OK;
  }
  HRESULT TestFilter(CBstr& filter) override {
    // The filter belongs to the root alone; other nodes report an empty one.
    filter = id_ == tree.rootId ? tree.testFilter.c_str() : u"";
    return S_OK;
  }
  HRESULT SetTestFilter(const CBstr& filter) override {
    tree.calls.push_back(u"SetTestFilter " + kxtest::Text(filter));
    // Calls on other nodes are recorded but store nothing.
    if (id_ == tree.rootId) tree.testFilter = kxtest::Text(filter);
    return S_OK;
  }
  // Looks at direct children only and returns the first match in the order they were added.
  HRESULT FindChildNode(const CBstr& name, ITestPlanNodeSeam** child) override {
    Record(u"FindChildNode " + kxtest::Text(name));
    for (LONG id : tree.folders[id_].children) {
      if (SameName(tree.folders[id].name, kxtest::Text(name))) {
        *child = new NodeDouble(id);
        return S_OK;
      }
    }
    return NoNode();
  }
  HRESULT FindChildrenExact(const CBstr& pattern, bool matchCase, const CBstr& filter,
                            std::vector<CComPtr<ITestPlanNodeSeam>>& children) override {
    // The case flag and the filter go into the record only; they don't change which nodes are
    // found.
    Record(u"FindChildrenExact " + kxtest::Text(pattern) + (matchCase ? u" case" : u" nocase") + u" [" + kxtest::Text(filter) + u"]");
    Collect(id_, kxtest::Text(pattern), children);
    return S_OK;
  }
  HRESULT Refresh() override {
    tree.calls.push_back(u"Refresh");
    return S_OK;
  }
  HRESULT Object(IDispatch** object) override { return HandOut(id_, object); }

 private:
  // Adds one filter per search. Other calls, such as Refresh, add to calls alone, so the same
  // index in the two lists need not mean the same call.
  static void Record(const std::u16string& call) {
    tree.calls.push_back(call);
    tree.filtersSeen.push_back(tree.testFilter);
  }
  // Walks the whole subtree below from, excluding from itself, with a match placed before matches
  // beneath it. The folders must not form a cycle, or the recursion wouldn't end.
  static void Collect(LONG from, const std::u16string& name, std::vector<CComPtr<ITestPlanNodeSeam>>& out) {
    for (LONG id : tree.folders[from].children) {
      if (SameName(tree.folders[id].name, name)) {
        CComPtr<ITestPlanNodeSeam> node;
        node.Attach(new NodeDouble(id));
        out.push_back(node);
      }
      Collect(id, name, out);
    }
  }
  LONG id_;
};

class ManagerDouble : public kxtest::Counted<ITestPlanTreeSeam> {
 public:
  HRESULT TreeRoot(const CBstr& name, ITestPlanNodeSeam** root) override {
    tree.calls.push_back(u"TreeRoot " + kxtest::Text(name));
    return Made(tree.rootId, root);
  }
  HRESULT NodeByPath(const CBstr& path, ITestPlanNodeSeam** node) override {
    tree.calls.push_back(u"NodeByPath " + kxtest::Text(path));
    tree.filtersSeen.push_back(tree.testFilter);
    CBstrList pieces;
    path.Split(&pieces, u'\\');
    LONG current = tree.rootId;
    bool first = true;
    for (const CBstr& piece : pieces) {
      // The first piece stands for the root and its text isn't compared: "Subject\A\B" looks for A
      // below the root, then B below A, and "Subject" alone yields the root.
      if (first) {
        first = false;
        continue;
      }
      LONG next = 0;
      for (LONG id : tree.folders[current].children)
        if (SameName(tree.folders[id].name, kxtest::Text(piece))) next = id;
      // Zero marks "no match", so a folder with id 0 can't be reached by path.
      if (!next) return NoNode();
      current = next;
    }
    return Made(current, node);
  }
  HRESULT NodeById(LONG id, ITestPlanNodeSeam** node) override {
    tree.calls.push_back(u"NodeById " + kxtest::Text(CBstr(static_cast<int>(id))));
    return Made(id, node);
  }
  HRESULT NodeOfObject(IDispatch*, ITestPlanNodeSeam**) override { return NoNode(); }
  HRESULT Object(IDispatch** object) override { return HandOut(0, object); }

 private:
  static HRESULT Made(LONG id, ITestPlanNodeSeam** node) {
    // count, unlike operator[], doesn't create an entry, so asking for an unknown id leaves the
    // tree unchanged.
    if (!tree.folders.count(id)) return NoNode();
    *node = new NodeDouble(id);
    return S_OK;
  }
};

HRESULT MakeManager(const CRemApiLinkXPtr&, ITestPlanTreeSeam** manager) {
  if (FAILED(tree.managerFailure)) return tree.managerFailure;
  *manager = new ManagerDouble;
  return S_OK;
}

}  // namespace

void Install() {
  tree = Tree();
  // Destroying the old guard puts the earlier maker back before the new guard takes over.
  g_treeManagerSeam.reset();
  g_treeManagerSeam.emplace(&Global::SetTreeManagerMaker, &MakeManager);
}

void Uninstall() {
  g_treeManagerSeam.reset();
  // Also releases the objects kept for ObjectOf.
  tree = Tree();
}

// The returned pointer is borrowed: it stays valid until the tree is reset, and a caller that
// keeps it must add a reference.
IDispatch* ObjectOf(LONG id) {
  CComPtr<IDispatch>& object = tree.objects[id];
  if (!object) object.Attach(kxtest::Hand<IDispatch>(kxtest::MakeFake<kxtest::FakeOuter>()));
  return object.get();
}

void Add(LONG id, LONG father, const std::u16string& name, TreeNodeKind kind) {
  Folder& folder = tree.folders[id];
  folder.id = id;
  folder.name = name;
  folder.kind = kind;
  // Indexing creates a missing father, so a child may be added first. A later Add for the father
  // sets id, name and kind and leaves its children in place.
  if (father) tree.folders[father].children.push_back(id);
}

}  // namespace tm_double
