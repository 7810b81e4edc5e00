// The single-file repository storage on its own: the file lists it serves, the members it does not,
// its server-folder check and how it reports refused uploads.
#include <gtest/gtest.h>

#include <string>

#include "attachment_transfer_fixture.h"
#include "connection/bypass_guard.h"
#include "connection/link_services.h"
#include "defects/attachments/single_file_storage.h"
#include "kx/com/combstr.h"
#include "support/error_text.h"

namespace {

using attachmenttest::AttachmentTransferTest;

class SingleFileStorageTest : public AttachmentTransferTest {
 protected:
  // Builds a storage with its server and client folders already set. The EXPECT checks do not stop
  // the function, so it may return null and each caller asserts the result before using it.
  CComPtr<IExtendedStorage> Make(bool saveEnabled) {
    CComPtr<_IKxServerLinkServices> services;
    EXPECT_EQ(Global::CreateLinkServices(ServerLink(), &services), S_OK);
    CComPtr<IExtendedStorage> storage;
    EXPECT_EQ(Global::MakeSingleFileRepositoryStorage(services, saveEnabled, &storage), S_OK);
    if (storage) {
      // Without the guard put_ServerPath is refused for this session. It ends with this block, so
      // the calls a test makes on the returned storage run outside the internal operation.
      CInternalOperationGuard internal;
      EXPECT_EQ(storage->put_ServerPath(CComBSTR(u"R:\\repo")), S_OK);
      EXPECT_EQ(storage->put_ClientPath(CComBSTR(u"C:\\local")), S_OK);
    }
    return storage;
  }
  static std::u16string Error() { return kxtest::TakeErrorDescription(); }
};

TEST_F(SingleFileStorageTest, ListsOfSeveralFilesOrOutsideNamesAreRefusedBeforeAnythingIsSent) {
  CComPtr<IExtendedStorage> storage = Make(true);
  ASSERT_TRUE(storage);
  // Writing this file also creates the folder C:\local\sub, so that <sub> in the list below names
  // an existing folder although it has no trailing backslash.
  WriteLocal(u"C:\\local\\sub\\f.txt", "x");
  // Wildcards, folders and three names count as transfers of several files and give E_NOTIMPL. Two
  // names are a legal form, local then server, so <a.txt> <..\b.txt> gets as far as the name check
  // and fails on its second name with E_INVALIDARG.
  const struct {
    const char16_t* list;
    HRESULT result;
    const char16_t* text;
  } cases[] = {
      {u"*.*", E_NOTIMPL, u"Transfers of several files are not available yet."},
      {u"<a?.txt>", E_NOTIMPL, u"Transfers of several files are not available yet."},
      {u"<sub\\>", E_NOTIMPL, u"Transfers of several files are not available yet."},
      {u"<sub>", E_NOTIMPL, u"Transfers of several files are not available yet."},
      {u"<a> <b> <c>", E_NOTIMPL, u"Transfers of several files are not available yet."},
      {u"<..>", E_INVALIDARG, u"The file name <..> is not a plain file name."},
      {u"<a.txt> <..\\b.txt>", E_INVALIDARG, u"The file name <..\\b.txt> is not a plain file name."},
      {u"<C:\\x>", E_INVALIDARG, u"The file name <C:\\x> is not a plain file name."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(KxToUtf8(c.list));
    CComBSTR root;
    EXPECT_EQ(storage->Load(CComBSTR(c.list), VARIANT_TRUE, &root), c.result);
    EXPECT_EQ(Error(), c.text);
    // The same list goes through Save as well, because both directions must refuse it with the
    // same result and text.
    EXPECT_EQ(storage->Save(CComBSTR(c.list), VARIANT_TRUE), c.result);
    EXPECT_EQ(Error(), c.text);
  }
  EXPECT_EQ(Server().CallCount("DownloadRepositoryFiles") + Server().CallCount("UploadRepositoryFiles"), 0u);
}

// In a list of two names the first is the local file and the second the server's, whichever way
// the file travels. Swapping them for one direction would break either the local path or the NAME
// sent.
TEST_F(SingleFileStorageTest, AFileMovesUnderItsServerNameEitherWay) {
  CComPtr<IExtendedStorage> storage = Make(true);
  ASSERT_TRUE(storage);
  download_ = "from the server";
  CComBSTR root;
  // The blanks around and between the names are part of the case: they must not end up in a file
  // name.
  ASSERT_EQ(storage->Load(CComBSTR(u" <local.txt> <server.txt> "), VARIANT_FALSE, &root), S_OK) << KxToUtf8(Error());
  EXPECT_EQ(std::u16string(root), u"C:\\local");
  EXPECT_EQ(ReadLocal(u"C:\\local\\local.txt"), "from the server");
  EXPECT_EQ(kxtest::ReadFieldRecord(ValueOf(Requests("DownloadRepositoryFiles")[0], "FILES")),
            (kxtest::FieldItems{{"NAME", "server.txt"}, {"IS_DIR", "N"}}));
  EXPECT_EQ(ValueOf(Requests("DownloadRepositoryFiles")[0], "ROOT"), "R:\\repo");

  // Uploads the file that the Load above has written, so the bytes "from the server" prove that
  // both steps used the same local path.
  ASSERT_EQ(storage->Save(CComBSTR(u"<local.txt> <up.txt>"), VARIANT_FALSE), S_OK) << KxToUtf8(Error());
  const kxtest::FieldItems upload = Requests("UploadRepositoryFiles")[0];
  // The fields are compared by position, which fixes their order in the request. For TIME only the
  // name is checked, since the test does not control its value.
  EXPECT_EQ(upload[0], (std::pair<std::string, std::string>{"ROOT", "R:\\repo"}));
  EXPECT_EQ(upload[1], (std::pair<std::string, std::string>{"IS_ZIP", "N"}));
  EXPECT_EQ(upload[2], (std::pair<std::string, std::string>{"NAME", "up.txt"}));
  EXPECT_EQ(upload[3].first, "TIME");
  EXPECT_EQ(Server().CallsOf("UploadRepositoryFiles")[0].uploadedFile, "from the server");

  // A missing file is Windows error 2, as the repository transfer answers it; nothing is sent.
  EXPECT_EQ(storage->Save(CComBSTR(u"<gone.txt>"), VARIANT_TRUE), 2);
  EXPECT_EQ(Server().CallCount("UploadRepositoryFiles"), 1u);
}

TEST_F(SingleFileStorageTest, ARefusedUploadIsAPermissionErrorUnlessTheTypeIsBlocked) {
  CComPtr<IExtendedStorage> storage = Make(true);
  ASSERT_TRUE(storage);
  WriteLocal(u"C:\\local\\a.txt", "x");
  // The server sends the same message both times. The code 0x80040638 passes through with that
  // message, while 0x80040514 is replaced by kSaveRefused and the general permission text.
  const struct {
    uint32_t serverCode;
    HRESULT result;
    const char16_t* text;
  } cases[] = {
      {0x80040638u, KX_HR(0x80040638u), u"blocked by the server"},
      {0x80040514u, attachmenttest::kSaveRefused, u"You do not have the required permissions to execute this action."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serverCode);
    // The code is kept unsigned in the table, as its top bit is set, and is cast to the signed
    // type the scripted error takes.
    Server().Enqueue("UploadRepositoryFiles", {.packets = {kxtest::ErrorAnswer(static_cast<int32_t>(c.serverCode), "blocked by the server")}});
    EXPECT_EQ(storage->Save(CComBSTR(u"<a.txt>"), VARIANT_TRUE), c.result);
    // A substring search, since the description may carry more than the expected sentence.
    EXPECT_NE(Error().find(c.text), std::u16string::npos);
  }
}

// Each member that is not served returns E_NOTIMPL and names itself in the error text, so a caller
// can tell which one it hit. Cancel, GetLastError and ActionFinished succeed instead, and
// ActionFinished reports 1 even though no transfer was started.
TEST_F(SingleFileStorageTest, TheMembersOfSubsystemTransfersAreNotAvailable) {
  CComPtr<IExtendedStorage> storage = Make(true);
  ASSERT_TRUE(storage);
  CComPtr<IDispatch> tree;
  EXPECT_EQ(storage->get_Root(&tree), E_NOTIMPL);
  EXPECT_EQ(Error(), u"Root of the single-file storage is not available.");
  EXPECT_EQ(storage->Delete(CComBSTR(u"<a>"), 3), E_NOTIMPL);
  EXPECT_EQ(Error(), u"Delete of the single-file storage is not available.");
  CComPtr<IList> list;
  VARIANT_BOOL nonFatal = VARIANT_TRUE;
  EXPECT_EQ(storage->SaveEx(CComBSTR(u"<a>"), VARIANT_TRUE, &list, &nonFatal), E_NOTIMPL);
  EXPECT_EQ(Error(), u"SaveEx of the single-file storage is not available.");
  CComBSTR root;
  EXPECT_EQ(storage->LoadEx(CComBSTR(u"<a>"), VARIANT_TRUE, &list, &nonFatal, &root), E_NOTIMPL);
  EXPECT_EQ(Error(), u"LoadEx of the single-file storage is not available.");
  LONG total = 0;
  LONG current = 0;
  CComBSTR files;
  EXPECT_EQ(storage->Progress(&total, &current, &files), E_NOTIMPL);
  EXPECT_EQ(Error(), u"Progress of the single-file storage is not available.");
  EXPECT_EQ(storage->Cancel(), S_OK);
  EXPECT_EQ(storage->GetLastError(), S_OK);
  LONG finished = 0;
  EXPECT_EQ(storage->get_ActionFinished(&finished), S_OK);
  EXPECT_EQ(finished, 1);
}

// The session of the test may not use extended storage: only the internal operation sets the
// server folder.
TEST_F(SingleFileStorageTest, TheServerFolderNeedsTheSessionsRightOrTheInternalOperation) {
  CComPtr<_IKxServerLinkServices> services;
  ASSERT_EQ(Global::CreateLinkServices(ServerLink(), &services), S_OK);
  CComPtr<IExtendedStorage> storage;
  // The storage is made directly because Make would already have set the server folder under the
  // guard.
  ASSERT_EQ(Global::MakeSingleFileRepositoryStorage(services, true, &storage), S_OK);
  EXPECT_EQ(storage->put_ServerPath(CComBSTR(u"R:\\other")), KX_HR(0x80040514u));
  EXPECT_NE(Error().find(u"to work with Extended Storage repository"), std::u16string::npos);
  CComBSTR path;
  ASSERT_EQ(storage->get_ServerPath(&path), S_OK);
  // The refused call must leave the folder as it was, so the path is still empty.
  EXPECT_EQ(path.Length(), 0u);
  {
    // The guard covers only the setter; reading the folder back below works without it.
    CInternalOperationGuard internal;
    EXPECT_EQ(storage->put_ServerPath(CComBSTR(u"R:\\other")), S_OK);
  }
  // The getter writes a new string through the address it is given and, by COM's rule for output
  // parameters, does not free what was there, so the old value is released first.
  path.Empty();
  ASSERT_EQ(storage->get_ServerPath(&path), S_OK);
  EXPECT_EQ(std::u16string(path), u"R:\\other");
}

}  // namespace
