// The folders' child-factory creators over the factory tests' logged-in project, with a folder
// data double (its key, virtual flag and FF_IS_PUBLIC as a test sets them; the folder data
// classes are not built yet): a new factory per call bound to the folder, the favorites' public
// flag, the owner types of the six rows, the list order, and the failures.
#include "instances/folder_child_factory.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base_factory_fixture.h"
#include "connection/factory_class_install.h"
#include "kx/com/module_lock.h"
#include "metadata/object_type_manager.h"
#include "module/built_factory_classes.h"
#include "row_conformance.h"
#include "support/error_text.h"
#include "support/seam_guard.h"

namespace {

// A folder's data object: its object key, virtual flag and FF_IS_PUBLIC text as set here; a
// failing read of FF_IS_PUBLIC still hands "Y" back, which must not count.
class FolderDataDouble : public CKxBaseField {
 public:
  explicit FolderDataDouble(const CObjectTypeInfo* type) : CKxBaseField(type) {}

  using CKxBaseField::GetFieldString;
  // The result is cleared before anything can fail, so a path that allocates no string leaves null
  // behind. A string that is handed back comes from SysAllocString and belongs to the caller.
  HRESULT GetFieldString(const CBstr& name, BSTR* value, IDispatch*, const CRemApiLinkXPtr&, bool) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    // Counted before the name is looked at, so a read of any field through this overload shows up;
    // only a null result pointer goes uncounted.
    ++reads;
    if (name.Compare(u"FF_IS_PUBLIC") != 0) return E_INVALIDARG;
    // The string beside the failure is a trap: a caller that looks at the text and ignores the
    // HRESULT would take the folder for public, and the "failed read" case would then see
    // VARIANT_TRUE.
    if (!isPublic) {
      *value = SysAllocString(u"Y");
      return E_FAIL;
    }
    // An empty text is a success code with a null string, so the reader has to cope with both
    // S_FALSE and a null BSTR.
    if (isPublic->empty()) return S_FALSE;
    *value = SysAllocString(isPublic->c_str());
    return S_OK;
  }
  // The argument is ignored: whatever is asked for, the answer is the key text the test set, which
  // ExpectOwner later compares with the factory's owner key.
  CBstr GetObjectKey(const CBstr&) override { return CBstr(key.c_str()); }
  HRESULT _DoPost_(const CBstr&, CBstr&, const CRemApiLinkXPtr&, LONG) override { return E_NOTIMPL; }
  HRESULT get_Virtual(VARIANT_BOOL* value) override {
    if (!value) return E_POINTER;
    *value = isVirtual ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }

  std::u16string key = u"DOMAIN:DEFAULT~PROJECT:Demo~TYPE:FAVORITE_FOLDERS~ID:12";
  bool isVirtual = false;
  // Three states: no value makes the read fail, an empty text gives S_FALSE with a null string,
  // and any other text is returned with S_OK.
  std::optional<std::u16string> isPublic = u"N";  // none: the read fails
  int reads = 0;
};

class FolderChildFactoryTest : public factorytest::FactoryTest {
 protected:
  void SetUp() override {
    factorytest::FactoryTest::SetUp();
    // An ASSERT that fails in the base SetUp only returns from that function, so without this
    // check the setup would go on without a usable project.
    if (HasFatalFailure()) return;
    ASSERT_EQ(rowtest::InstallBuiltEntries(seams_, Global::BuiltFactoryClasses()), S_OK);
    // Every test gets a double typed as FAVORITE_FOLDERS, also the one for the analysis and
    // dashboard folders, which changes only the key. An owner type of 57 or 59 there can't come
    // from this type.
    folder_ = std::make_unique<FolderDataDouble>(Global::GetObjectTypeManager().FindByTableName(u"FAVORITE_FOLDERS"));
  }
  void TearDown() override {
    // Undone in the reverse order: the folder goes first, then the factories the link has cached,
    // and only then the classes they were made from. The base comes last, since ServerLink() is
    // still needed here. After a failed SetUp the pointer may be null, which reset() accepts.
    folder_.reset();
    ServerLink().ReleaseFactoryCache();
    Global::RemoveFactoryClasses(Global::BuiltFactoryClasses());
    seams_.Restore();
    factorytest::FactoryTest::TearDown();
  }

  // The factory's owner type, owner key text and owner-virtual flag.
  static void ExpectOwner(IDispatch* factory, LONG ownerType, const std::u16string& key, bool isVirtual) {
    CBaseFactory* part = rowtest::FactoryPart(factory);
    // ASSERT needs a function returning void and leaves only this helper, so the calling test
    // carries on after a failure here.
    ASSERT_NE(part, nullptr);
    EXPECT_FALSE(part->ProjectData().IsNull()) << "bound to the link's project";
    EXPECT_EQ(part->OwnerKey().code, ownerType);
    EXPECT_EQ(std::u16string(part->OwnerKey().id.GetString()), key);
    EXPECT_EQ(part->OwnerVirtual(), isVirtual);
  }
  static VARIANT_BOOL PublicFlagOf(IDispatch* factory) {
    // A cast from the interface pointer as given is tried first; if that finds nothing, the object
    // is asked for its IUnknown and the cast is repeated from there. When both fail the EXPECT
    // records it, since ASSERT can't be used in a function with a return value, and VARIANT_FALSE
    // is only a filler.
    auto* flag = dynamic_cast<KxFavoritesPublicFlag*>(static_cast<IUnknown*>(factory));
    if (!flag) {
      CComPtr<IUnknown> identity;
      factory->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity));
      flag = dynamic_cast<KxFavoritesPublicFlag*>(identity.p);
    }
    EXPECT_NE(flag, nullptr);
    return flag ? flag->PublicFlag() : VARIANT_FALSE;
  }

  kxtest::SeamGuards seams_;
  std::unique_ptr<FolderDataDouble> folder_;
};

// Two calls with the same arguments must give two objects, so nothing is cached between them, and
// both must carry the folder's key and owner type 49.
TEST_F(FolderChildFactoryTest, EachCallMakesANewFactoryBoundToTheFolder) {
  CComPtr<IDispatch> first, second;
  ASSERT_EQ(CreateFolderChildFactory<CFavoriteFactory>(*folder_, nullptr, ServerLink(), &first), S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(CreateFolderChildFactory<CFavoriteFactory>(*folder_, nullptr, ServerLink(), &second), S_OK);
  ASSERT_TRUE(first && second);
  // IsEqualObject compares the IUnknown identities, not the raw pointers, so two interfaces of one
  // shared factory would still count as equal and fail here.
  EXPECT_FALSE(CComPtr<IUnknown>(first).IsEqualObject(second)) << "two distinct factories";
  for (IDispatch* made : {first.p, second.p}) {
    CComPtr<IUnknown> identity;
    ASSERT_EQ(made->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_TRUE(rowtest::IsA<CFavoriteFactory>(identity));
    ExpectOwner(made, 49, folder_->key, false);
    // The owner is a favorites folder, yet the table is that of the items the factory makes, not
    // the owner's.
    EXPECT_EQ(std::u16string(rowtest::FactoryPart(made)->TableName().GetString()), u"FAVORITES")
        << "the factory's own table";
  }
  // The caller's reference is the only one.
  first.p->AddRef();
  // Release returns the count that is left. AddRef raises 1 to 2 and Release brings it back to 1;
  // a reference leaked by the creator would show as 2. Raising first keeps the factory alive
  // through the check.
  EXPECT_EQ(first.p->Release(), 1u);
}

TEST_F(FolderChildFactoryTest, AVirtualFolderGetsBothFactoriesWithTheOwnerVirtualFlagSubFoldersFirst) {
  folder_->isVirtual = true;
  std::vector<CComPtr<IDispatch>> factories;
  // The order of the template arguments is the order in the vector. The extra parentheses keep the
  // comma between them from splitting the macro's arguments.
  ASSERT_EQ((CreateFolderChildFactories<CFavoriteFolderFactory, CFavoriteFactory>(*folder_, nullptr, ServerLink(),
                                                                                  factories)),
            S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ(factories.size(), 2u);
  CComPtr<IUnknown> subFolders, items;
  ASSERT_EQ(factories[0]->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&subFolders)), S_OK);
  ASSERT_EQ(factories[1]->QueryInterface(KxIidOf<IUnknown>(), reinterpret_cast<void**>(&items)), S_OK);
  EXPECT_TRUE(rowtest::IsA<CFavoriteFolderFactory>(subFolders)) << "the sub-folder factory first";
  EXPECT_TRUE(rowtest::IsA<CFavoriteFactory>(items));
  for (const auto& made : factories) ExpectOwner(made, 49, folder_->key, true);
}

TEST_F(FolderChildFactoryTest, TheFavoritesPublicFlagIsFF_IS_PUBLICReadAsYInAnyCase) {
  // Lower case counts as set, while an empty text and a failed read both count as clear. The
  // failed read is the sharpest case, as the double then hands "Y" back together with E_FAIL.
  const struct {
    const char* name;
    std::optional<std::u16string> value;
    VARIANT_BOOL expected;
  } cases[] = {{"y", u"y", VARIANT_TRUE},
               {"Y", u"Y", VARIANT_TRUE},
               {"N", u"N", VARIANT_FALSE},
               {"empty", u"", VARIANT_FALSE},
               {"failed read", std::nullopt, VARIANT_FALSE}};
  // One folder serves all cases and only its text changes, so the flag has to be read again at
  // each creation: after "Y" gave VARIANT_TRUE, "N" must give VARIANT_FALSE.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder_->isPublic = c.value;
    CComPtr<IDispatch> folders, favorites;
    ASSERT_EQ(CreateFolderChildFactory<CFavoriteFolderFactory>(*folder_, nullptr, ServerLink(), &folders), S_OK);
    ASSERT_EQ(CreateFolderChildFactory<CFavoriteFactory>(*folder_, nullptr, ServerLink(), &favorites), S_OK);
    EXPECT_EQ(PublicFlagOf(folders), c.expected);
    EXPECT_EQ(PublicFlagOf(favorites), c.expected);
  }
  // The connection's own favorites factory has it clear.
  CComPtr<IUnknown> root = rowtest::MakeBuiltFactory(KxFactoryClass::kFavorite);
  ASSERT_TRUE(root);
  EXPECT_EQ(dynamic_cast<KxFavoritesPublicFlag*>(root.p)->PublicFlag(), VARIANT_FALSE);
}

// The analysis item and dashboard folders read no public flag; both factories of one folder carry
// the folder's type code and keep their own tables.
TEST_F(FolderChildFactoryTest, TheAnalysisAndDashboardFoldersFactoriesCarryTheFoldersTypeAndTheirOwnTables) {
  // The same key is used for the dashboard factories below. Their owner type is still 59 and not
  // 57, so the code follows the kind of factory and isn't worked out from the key text.
  folder_->key = u"DOMAIN:DEFAULT~PROJECT:Demo~TYPE:ANALYSIS_ITEM_FOLDERS~ID:3";
  std::vector<CComPtr<IDispatch>> analysis, dashboards;
  ASSERT_EQ((CreateFolderChildFactories<CAnalysisItemFolderFactory, CAnalysisItemFactory>(*folder_, nullptr,
                                                                                          ServerLink(), analysis)),
            S_OK)
      << KxToUtf8(kxtest::TakeErrorDescription());
  ASSERT_EQ((CreateFolderChildFactories<CDashboardFolderFactory, CDashboardPageFactory>(*folder_, nullptr,
                                                                                        ServerLink(), dashboards)),
            S_OK);
  // The double counts reads of any field name, so zero means that four creations read no field
  // text at all.
  EXPECT_EQ(folder_->reads, 0) << "no public flag read";
  // The entries borrow the raw pointers held by the two vectors, which must therefore outlive this
  // array.
  const struct {
    IDispatch* factory;
    LONG ownerType;
    const char16_t* table;
  } made[] = {{analysis[0], 57, u"ANALYSIS_ITEM_FOLDERS"},
              {analysis[1], 57, u"ANALYSIS_ITEMS"},
              {dashboards[0], 59, u"DASHBOARD_FOLDERS"},
              {dashboards[1], 59, u"DASHBOARD_PAGES"}};
  for (const auto& m : made) {
    SCOPED_TRACE(KxToUtf8(m.table));
    ExpectOwner(m.factory, m.ownerType, folder_->key, false);
    EXPECT_EQ(std::u16string(rowtest::FactoryPart(m.factory)->TableName().GetString()), m.table);
  }
}

TEST_F(FolderChildFactoryTest, WithoutAConnectedProjectOrAResultPointerNothingIsMadeOrKept) {
  // Taken before any factory is made, so that an object left alive by either failure shows as a
  // higher count.
  const LONG before = KxModuleLockCount();
  // A non-null junk value proves that the creator clears the result on failure. It has to be a raw
  // pointer: a CComPtr would call Release on address 1 if it were left in place.
  IDispatch* result = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(CreateFolderChildFactory<CAnalysisItemFactory>(*folder_, nullptr, CRemApiLinkXPtr(), &result),
            static_cast<HRESULT>(0x800403FDu));
  EXPECT_EQ(result, nullptr);
  kxtest::TakeErrorDescription();
  EXPECT_EQ(KxModuleLockCount(), before) << "the factory made was destroyed";

  EXPECT_EQ(CreateFolderChildFactory<CFavoriteFactory>(*folder_, nullptr, ServerLink(), nullptr), E_POINTER);
  EXPECT_EQ(KxModuleLockCount(), before) << "nothing made";
  // The second call is the telling one: a favorites factory does read the public flag, so the null
  // result pointer must be refused before the folder is touched.
  EXPECT_EQ(folder_->reads, 0);
}

// A plain TEST without the fixture, as the rows are constants of the template and need no login or
// folder.
TEST(FolderChildRows, TheSixRowsNameTheirAccessorsOwnerTypesAndPublicFlags) {
  const struct {
    const WCHAR* accessor;
    LONG ownerType;
    bool publicFlag;
  } rows[] = {
      {KxFolderChildRow<CAnalysisItemFolderFactory>::kAccessor, KxFolderChildRow<CAnalysisItemFolderFactory>::kOwnerType,
       KxFolderChildRow<CAnalysisItemFolderFactory>::kPublicFlag},
      {KxFolderChildRow<CAnalysisItemFactory>::kAccessor, KxFolderChildRow<CAnalysisItemFactory>::kOwnerType,
       KxFolderChildRow<CAnalysisItemFactory>::kPublicFlag},
      {KxFolderChildRow<CDashboardFolderFactory>::kAccessor, KxFolderChildRow<CDashboardFolderFactory>::kOwnerType,
       KxFolderChildRow<CDashboardFolderFactory>::kPublicFlag},
      {KxFolderChildRow<CDashboardPageFactory>::kAccessor, KxFolderChildRow<CDashboardPageFactory>::kOwnerType,
       KxFolderChildRow<CDashboardPageFactory>::kPublicFlag},
      {KxFolderChildRow<CFavoriteFolderFactory>::kAccessor, KxFolderChildRow<CFavoriteFolderFactory>::kOwnerType,
       KxFolderChildRow<CFavoriteFolderFactory>::kPublicFlag},
      {KxFolderChildRow<CFavoriteFactory>::kAccessor, KxFolderChildRow<CFavoriteFactory>::kOwnerType,
       KxFolderChildRow<CFavoriteFactory>::kPublicFlag},
  };
  const struct {
    const char16_t* accessor;
    LONG ownerType;
    bool publicFlag;
  } expected[] = {{u"get_AnalysisItemFolderFactory", 57, false}, {u"get_AnalysisItemFactory", 57, false},
                  {u"get_DashboardFolderFactory", 59, false},    {u"get_DashboardPageFactory", 59, false},
                  {u"get_FavoriteFolderFactory", 49, true},      {u"get_FavoriteFactory", 49, true}};
  // Rows are matched by position, so both arrays must keep the same length and order. At i = 4,
  // for example, the favorite folder row must give get_FavoriteFolderFactory, 49 and true.
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Wrapped in a string so that the characters are compared and not the two pointers.
    EXPECT_EQ(std::u16string(rows[i].accessor), expected[i].accessor);
    EXPECT_EQ(rows[i].ownerType, expected[i].ownerType);
    EXPECT_EQ(rows[i].publicFlag, expected[i].publicFlag);
  }
}

}  // namespace
