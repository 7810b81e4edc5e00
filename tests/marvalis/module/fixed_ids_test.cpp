// The ids of the object model that clients and neighbouring components compile against. Each is
// fixed: a client built against it must find the interface or class under it in every build, so
// none of them may fall back to the id the interface generator derives from the name. The tables
// check the generated headers (KxIidOf, the IID_/DIID_/CLSID_/LIBID_ constants), the built-in
// object types, and the ids that code names by hand beside the type library.
#include <gtest/gtest.h>

#include <string>

#include "KxAPIOLELib_fwd.h"
#include "connection/factory_internal.h"
#include "framework/base_factory.h"
#include "metadata/object_type_manager.h"
#include "runtime/auxiliary/server_exception.h"
#include "support/registry_text.h"

namespace {

using kxtest::GuidText;

// Compares GUIDs of the object model with their texts written out by hand. Three tests fill a
// table of FixedId rows, each a label, a GUID constant and the expected text, and pass it to
// ExpectAll, which turns the GUID into text and compares. The last test takes another path: it
// asks a CObjectTypeManager for the entry of a type code and compares the class id stored there.
// The expected texts are plain literals that share no source with the constants, so a changed id
// cannot alter both sides at once.
struct FixedId {
  const char* name;
  // Bound to the GUID itself, so the row holds no copy of its own.
  const GUID& id;
  const char16_t* text;
};

// N is deduced from the array, so a table can gain rows without a count to update. EXPECT_EQ lets
// the loop go on after a mismatch, so one run reports each wrong id under its label. The expected
// text has to follow the form GuidText gives, with braces and upper-case digits as in the tables.
template <size_t N>
void ExpectAll(const FixedId (&cases)[N]) {
  for (const FixedId& c : cases) EXPECT_EQ(GuidText(c.id), c.text) << c.name;
}

// KxIidOf picks the id by type, so an interface that is removed or renamed stops this test from
// compiling instead of dropping out unnoticed; the string beside it only labels a failure. An
// extended interface has an id of its own: ISettings2 does not share that of ISettings, and a
// client that asks for the older one by id must go on finding it. A new interface with a fixed id
// needs a row here.
TEST(FixedIds, InterfacesOfTheTypeLibrary) {
  const FixedId cases[] = {
      {"IDaradovadHash", KxIidOf<IDaradovadHash>(), u"{5073A186-2A46-4C93-A3F5-F8C0AA66694F}"},
      {"ICacheMgr", KxIidOf<ICacheMgr>(), u"{30300941-F52E-4FFD-8314-3EA232206EB0}"},
      {"ITextParser", KxIidOf<ITextParser>(), u"{328737D2-7777-4E5E-BB9A-488277C730C5}"},
      {"IResultAsyncOperation", KxIidOf<IResultAsyncOperation>(), u"{96B0235E-9E00-4B96-83C0-4ECF47F5AB0D}"},
      {"IKxPerformanceMonitor", KxIidOf<IKxPerformanceMonitor>(), u"{3435D9D0-7347-4852-AA91-0835DB496990}"},
      {"IConnectionSettings", KxIidOf<IConnectionSettings>(), u"{CCEAF06E-3EC5-4687-90FD-4FE39EE31868}"},
      {"IConnectionSettingsInternal", KxIidOf<IConnectionSettingsInternal>(),
       u"{7FDA3E1E-2F34-4142-95C7-38FFFD2AF86D}"},
      {"IActionPermission", KxIidOf<IActionPermission>(), u"{1EE78B77-A68F-49D8-9707-9A7C8CEA10D2}"},
      {"IActionPermission2", KxIidOf<IActionPermission2>(), u"{76BE00C2-81C9-4AB2-8619-53278E54CAF0}"},
      {"ISettings", KxIidOf<ISettings>(), u"{55110A8D-110B-460C-9D28-F8B4BCF3DFF0}"},
      {"ISettings2", KxIidOf<ISettings2>(), u"{B761098B-AC59-4C3D-A427-D09231A402B8}"},
      {"IKxMailConditions", KxIidOf<IKxMailConditions>(), u"{FCA0B016-AC98-4E63-A7EE-34759BF8038C}"},
      {"ISystemFieldsExtension", KxIidOf<ISystemFieldsExtension>(), u"{FEF26588-EFB1-4B22-AD32-766BB4F7904A}"},
      {"ICITFactoryService", KxIidOf<ICITFactoryService>(), u"{AAEF1B4C-4B50-4502-BE8E-11AD9A78B9E7}"},
      {"IEntitySubtype", KxIidOf<IEntitySubtype>(), u"{38B97DC3-1B39-4A53-9337-2F469309BF2A}"},
      {"IObjectLockingSupport2", KxIidOf<IObjectLockingSupport2>(), u"{C4DFB67A-1AA4-11DD-B154-13D455D89593}"},
      {"IList", KxIidOf<IList>(), u"{F73CCC7B-05FA-4FD7-8FAA-B53DFFFE22DC}"},
      {"ISysTreeNode", KxIidOf<ISysTreeNode>(), u"{8538CCBA-0B3E-481F-BB2B-14F0553CA146}"},
      {"IBaseField", KxIidOf<IBaseField>(), u"{E2F29752-72F0-42DB-995C-3DB385F4CCE5}"},
      {"IKxBaseFieldServices", KxIidOf<IKxBaseFieldServices>(), u"{70DF4E33-4A17-46C9-82E5-8AC54B057D5B}"},
      {"IExtendedStorage", KxIidOf<IExtendedStorage>(), u"{BF9B38B0-935B-4112-92EC-49FED46AC64D}"},
      {"_IBaseFieldInternal", KxIidOf<_IBaseFieldInternal>(), u"{AD82F791-9793-4FD3-BCC1-A6E08BD18EC5}"},
      {"_IBaseFieldInternal2", KxIidOf<_IBaseFieldInternal2>(), u"{7D37331C-83AE-41F9-98B5-F366A200FBAD}"},
      {"ISupportEntitySubtypes", KxIidOf<ISupportEntitySubtypes>(), u"{0B688151-E04D-438A-98B6-82A33138A26E}"},
      {"_ISupportGetAncestors", KxIidOf<_ISupportGetAncestors>(), u"{317D7112-B34B-4CE2-BF4B-2D6863A427AB}"},
      {"_ISupportGetChildrenLists", KxIidOf<_ISupportGetChildrenLists>(),
       u"{571138B3-FBBE-4B57-97F5-B61E325AEFBA}"},
      {"_IKxFilterInternal2", KxIidOf<_IKxFilterInternal2>(), u"{BB0A1CFB-3B83-49DA-808E-553AE19DA0A9}"},
      {"_IGroupingItemInternal", KxIidOf<_IGroupingItemInternal>(), u"{17D932F6-54A9-42FD-B7B4-24C396B43DA7}"},
      {"IFactoryExtensionOwnerField", KxIidOf<IFactoryExtensionOwnerField>(),
       u"{3D94703A-FBAA-44AD-A45F-77E781138271}"},
      {"IBaseFactoryInternal2", KxIidOf<IBaseFactoryInternal2>(), u"{0C81634D-051C-41A2-881E-37E6E1A79861}"},
      {"IExtensionDataProvider", KxIidOf<IExtensionDataProvider>(), u"{06F83902-9222-4E2D-ABB2-0F47C885A61B}"},
      {"IEntityExtensionInit", KxIidOf<IEntityExtensionInit>(), u"{D250F780-1B62-48A1-AD43-32AE94AF3DD6}"},
      {"IEntityExtensionNotify", KxIidOf<IEntityExtensionNotify>(), u"{F82E067C-2746-4D25-AFD5-AD984C4A343C}"},
      {"IFactoryExtensionInit", KxIidOf<IFactoryExtensionInit>(), u"{6705FA05-7852-40AD-917D-8F8DD70B791F}"},
      {"_DIProgressEvents", KxIidOf<_DIProgressEvents>(), u"{F4E85688-FCD7-11D4-9D8A-0001029DEAF5}"},
      {"_DIZelEvents", KxIidOf<_DIZelEvents>(), u"{C79EC040-A067-11D5-9D6E-000102E0AC0C}"},
      {"_DIRequestReporterEvents", KxIidOf<_DIRequestReporterEvents>(), u"{E0591BA6-06C2-402C-A920-A0D530E9B89F}"},
  };
  ExpectAll(cases);
}

// These are named as constants because a class or a library has no interface type to hand to
// KxIidOf. A COM client passes the class id when it creates an object, and the library id
// identifies the type library, so a change in either breaks clients that are already built.
TEST(FixedIds, ClassesAndTheLibrary) {
  const FixedId cases[] = {
      {"KxAPIOLELib", LIBID_KxAPIOLELib, u"{F645BD06-E1B4-4E6A-82FB-E97D027FD456}"},
      {"KxConnection", CLSID_KxConnection, u"{C5CBD7B2-490C-45F5-8C40-B8C3D108E6D7}"},
      {"ComFrec", CLSID_ComFrec, u"{B2F590F7-BD30-45DD-90B7-F243D7E8B210}"},
      {"DaradovadHash", CLSID_DaradovadHash, u"{61C395DB-BDD5-4431-995D-E5F38E8FAC70}"},
      {"CacheMgr", CLSID_CacheMgr, u"{21DB8AA3-957F-4ACE-9CA7-AECFF8085BB4}"},
      {"Export", CLSID_Export, u"{DCB4C421-E9F4-4A89-9190-B49411B17167}"},
      {"Import", CLSID_Import, u"{CD3E5686-4B11-462F-9619-D2FA447DCE96}"},
      {"KxUtils", CLSID_KxUtils, u"{977FEB6A-82DF-4F53-ADA2-F722F7E07D23}"},
      {"WarningInfo", CLSID_WarningInfo, u"{0A3D3A7A-A798-4437-91B6-870D71DB0C10}"},
      {"ConnectionSettings", CLSID_ConnectionSettings, u"{6AC3694C-553B-4B2E-91C6-B97536B35B2B}"},
      {"List", CLSID_List, u"{9007A7F1-AC71-4563-A943-CFF4051E7E3D}"},
      {"TextParser", CLSID_TextParser, u"{AAF726A2-9187-4DF5-9528-A3E66CDD28E2}"},
  };
  ExpectAll(cases);
}

// Interfaces declared in C++ beside the type library, and the ids the error protocol names.
TEST(FixedIds, IdsNamedByHand) {
  // The first two rows still go through KxIidOf, although their interfaces are not declared in the
  // type library. The other two are constants of NAuxiliary that appear in error reporting.
  const FixedId cases[] = {
      {"IBaseFactoryInternal", KxIidOf<IBaseFactoryInternal>(), u"{213B9BBB-ED6D-4ADE-A610-0CE33115EEDD}"},
      {"IKxBaseFactoryServices", KxIidOf<IKxBaseFactoryServices>(), u"{1DB727A0-48DF-4140-B6F0-E0940A5EE4C1}"},
      {"the error source class", NAuxiliary::CLSID_ProjectRepositorySource, u"{49444E30-82A0-4786-9566-E7DA73044631}"},
      {"the default interface of a failure", NAuxiliary::IID_ExtendedStorageDefault,
       u"{BF9B38B0-935B-4112-92EC-49FED46AC64D}"},
  };
  // The last row repeats the text listed for IExtendedStorage in the interface table, so the two
  // literals must stay equal. The comparison after this call ties the constants to each other
  // directly and would fail even if both literals were edited to match a wrong id.
  ExpectAll(cases);
  // The failures' default interface is the type library's IExtendedStorage itself.
  EXPECT_EQ(GuidText(NAuxiliary::IID_ExtendedStorageDefault), GuidText(IID_IExtendedStorage));
}

// The built-in entity types whose class is one with a fixed id carry that id, not the derived one
// of the class's name.
TEST(FixedIds, BuiltinObjectTypesOfClassesWithFixedIds) {
  // The type code is the lookup key, and the table name confirms that the entry found is the
  // intended one before its class id is judged. For example, code 7 must lead to REQ and then to
  // the id that starts with A94555C2. Code 0 is an ordinary type here, CROS_REF, and does not mean
  // that no type is given.
  struct Case {
    LONG code;
    const char16_t* table;
    const char16_t* text;
  } cases[] = {
      {0, u"CROS_REF", u"{46A97504-127F-4A93-BCD0-889AF362754E}"},                   // Attachment
      {7, u"REQ", u"{A94555C2-77AD-4F2D-B061-A9ED11AE9FE6}"},                        // Req
      {42, u"APPLICATION_ENTITY_FOLDER", u"{0D250722-5B95-454B-9DD4-D937FFFB4F07}"},  // ApplicationEntityFolder
      {45, u"CHANGE_ENTITY_FOLDER", u"{E941CBF2-BA86-4E1A-9A6C-11928FB9D856}"},       // ChangeEntityFolder
  };
  // Nothing is loaded into the manager first; the built-in types are expected to be there once it
  // is constructed.
  CObjectTypeManager types;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const CObjectTypeInfo* info = types.FindByTypeCode(c.code);
    // info is dereferenced below, so a missing entry has to end the test here, and the remaining
    // cases are then not run.
    ASSERT_NE(info, nullptr);
    // Built from pointer and length, so the whole stored name is compared and not just the part
    // before a null character.
    EXPECT_EQ(std::u16string(info->tableName_.GetString(), info->tableName_.GetLength()), c.table);
    EXPECT_EQ(GuidText(info->clsid_), c.text);
  }
}

}  // namespace
