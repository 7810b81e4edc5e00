// The section cache files of a root over the loopback test server: the files a server answer
// leaves in the project's cache folder, the digests a new root then sends, Rollback reading the
// files again, the FileCache switch, and the files the reader refuses.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "connection/server_link.h"
#include "connection/user_session.h"
#include "customization/section_cache_file.h"
#include "load_fixture.h"
#include "runtime/constants/module_values.h"
#include "section_doubles.h"
#include "support/host_file.h"

namespace custtest {
namespace {

// Each test feeds a root with queued server answers and looks at two outcomes: the files in the
// project's cache folder and the digests in the next request. A section read from a good file is
// requested with that file's digest, any other with "@$@", so the request shows which files were
// accepted. Roots made one after another share nothing but the folder and the module-wide
// FileCache switch. The order therefore matters: one load must fill the folder before a later root
// can read it.
typedef CustomizationSectionId Id;

class SectionCacheTest : public CustomizationTest {
 protected:
  void SetUp() override {
    CustomizationTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before the connection is used.
    if (HasFatalFailure()) return;
    SetClientType(u"Marvalis");
    Global::GetModuleValues().fileCache = 1;
  }
  void TearDown() override {
    // The switch belongs to the whole module; without this, the test that turns it off would leave
    // it off for whatever runs next.
    Global::GetModuleValues().fileCache = 1;
    CustomizationTest::TearDown();
  }

  // The host path of the project's cache folder (not created by asking).
  std::string ProjectFolder() {
    // The cache folder is a path with backslashes, so the project's folder is joined the same way
    // and only the whole is turned into a host path.
    std::u16string folder = kxtest::Text(CRemApiLinkXPtr::GetClientCacheFolder(ServerLink()));
    folder += u"\\" + kxtest::Text(ServerLink().UserSession()->ProjectFolderId());
    return KxHostPath(folder.c_str());
  }
  std::string FileOf(const std::string& section) { return ProjectFolder() + "/" + section + "Cust.frc"; }

  // A new root loaded once with the answer; the request it sent.
  kxtest::FieldItems LoadNewRoot(const kxtest::FieldItems& answer) {
    // Counting the earlier calls gives the index of the request this load will send: after one
    // load it is 1, which picks the second call.
    const size_t before = Server().CallsOf("GetProjectCustomizationData").size();
    Server().Enqueue("GetProjectCustomizationData", RecordAnswer(answer));
    CComPtr<CCustomization> root = MakeRoot();
    EXPECT_EQ(root->Load(), S_OK);
    return RecordSent(Server(), "GetProjectCustomizationData", before);
  }
  static std::string ItemOf(const kxtest::FieldItems& items, const std::string& name) {
    for (const auto& item : items) {
      if (item.first == name) return item.second;
    }
    return "<none>";
  }
  // lstat does not follow a link, so a link's own mode is reported. The mask drops the file type
  // bits, and a missing file gives 0.
  static mode_t ModeOf(const std::string& host) {
    struct stat info {};
    return lstat(host.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
  }
  static void WriteHost(const std::string& host, const std::string& bytes, mode_t mode = 0600) {
    // Removing first means a link left by an earlier case is replaced, not written through. The
    // mode is set by chmod afterwards because the umask would alter one given at creation.
    std::filesystem::remove(host);
    std::ofstream(host, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(chmod(host.c_str(), mode), 0);
  }

  // Four sections with a digest each, and a version, which is no section and must not get a file.
  const kxtest::FieldItems serverAnswer_ = {{"Actions", SectionText(u"a-1")},
                                            {"Modules", SectionText(u"m-2")},
                                            {"Tables", SectionText(u"t-3")},
                                            {"TransitionsRules", SectionText(u"r-4")},
                                            {"VERSION", "7"}};
};

TEST_F(SectionCacheTest, AServerAnswerIsCachedAndANewRootSendsItsDigests) {
  const kxtest::FieldItems first = LoadNewRoot(serverAnswer_);
  // Nothing is cached yet, so no section has a digest to send.
  for (const auto& [name, digest] : first) EXPECT_EQ(digest, "@$@") << name;

  // One private file per section of the answer, none for the version.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(ProjectFolder())) {
    files.insert(entry.path().filename().string());
    EXPECT_EQ(ModeOf(entry.path().string()), 0600u) << entry.path();
  }
  EXPECT_EQ(files, (std::set<std::string>{"ActionsCust.frc", "ModulesCust.frc", "TablesCust.frc",
                                          "TransitionsRulesCust.frc"}));
  EXPECT_EQ(ModeOf(ProjectFolder()), 0700u);
  std::string text;
  // The file holds a header and compressed data, so it is decoded before its text is compared.
  ASSERT_TRUE(Global::DecodeSectionCache(kx::test::ReadHostFile(FileOf("Modules")), text));
  EXPECT_EQ(text, SectionText(u"m-2"));

  // The server leaves the cached sections out: the new root holds them from the files.
  const kxtest::FieldItems second = LoadNewRoot({{"VERSION", "7"}});
  // Cached or not, every section is still named in the request; only the digests differ.
  EXPECT_EQ(Names(second), RequestSections());
  for (const auto& [name, digest] : second) {
    const std::string expected = name == "Actions"            ? "a-1"
                                 : name == "Modules"          ? "m-2"
                                 : name == "Tables"           ? "t-3"
                                 : name == "TransitionsRules" ? "r-4"
                                                              : "@$@";
    EXPECT_EQ(digest, expected) << name;
  }
}

TEST_F(SectionCacheTest, RollbackReadsTheFilesAgainAndLoadDoesNot) {
  SectionDoubles doubles({Id::kLists});
  Server().Enqueue("GetProjectCustomizationData", RecordAnswer({{"Lists", "lists-1"}}));
  CComPtr<CCustomization> root = MakeRoot();
  ASSERT_EQ(root->Load(), S_OK);
  // The answer is empty, so any further section load could only come from the cache file.
  Server().Enqueue("GetProjectCustomizationData", RecordAnswer({}));
  ASSERT_EQ(root->Load(), S_OK);
  EXPECT_EQ(doubles.Loads().size(), 1u) << "a later load reads no file";

  Server().Enqueue("GetProjectCustomizationData", RecordAnswer({}));
  // Rollback also sends a request, and its answer is empty too, so the second load of "lists-1"
  // must have been read from the file.
  ASSERT_EQ(root->Rollback(), S_OK);
  const std::vector<SectionLoad> loads = doubles.Loads();
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[1].section, u"Lists");
  EXPECT_EQ(loads[1].text, u"lists-1");
}

TEST_F(SectionCacheTest, WithFileCacheOffNothingIsWrittenOrRead) {
  Global::GetModuleValues().fileCache = 0;
  LoadNewRoot(serverAnswer_);
  const kxtest::FieldItems second = LoadNewRoot({});
  for (const auto& [name, digest] : second) EXPECT_EQ(digest, "@$@") << name;
  // Even the folder is not created while the switch is off.
  EXPECT_FALSE(std::filesystem::exists(ProjectFolder()));
}

TEST_F(SectionCacheTest, RefusedFilesLoadTheirSectionFromTheServer) {
  LoadNewRoot(serverAnswer_);
  const std::string folder = ProjectFolder();
  const std::string file = FileOf("Modules");
  const std::string good = kx::test::ReadHostFile(file);
  std::string text;
  ASSERT_TRUE(Global::DecodeSectionCache(good, text));
  // Bytes of a header and a payload, compressed as the writer does.
  auto build = [](const std::string& length, const std::string& payload) {
    // compressBound gives the worst-case size for the buffer; compress2 then sets the size really
    // used, and the resize cuts off the unused rest.
    uLongf size = compressBound(static_cast<uLong>(payload.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(payload.data()),
              static_cast<uLong>(payload.size()), Z_DEFAULT_COMPRESSION);
    packed.resize(size);
    // The layout is a marker of 6 characters, the payload length as 8 hex digits, then the
    // compressed stream.
    return "[Zn90]" + length + packed;
  };
  auto hex8 = [](size_t value) {
    // Eight digits and the closing zero: a length of 300 becomes "0000012c".
    char out[9];
    std::snprintf(out, sizeof out, "%08zx", value);
    return std::string(out);
  };
  const std::string payload = Global::SectionCacheCheck(text) + text;
  std::string edited = payload;
  // Flips one bit of the text but keeps the old check in front. Length and stream stay valid, so
  // only the check can give the edit away.
  edited[edited.size() - 5] ^= 1;
  // Each refused case spoils one thing and leaves the rest good. Cutting at 6 drops the marker and
  // cutting at 14 drops marker and length, which follows from the layout above. Being readable by
  // others is accepted, as 0644 in a 0755 folder shows; being writable by the group or by others
  // is not.
  const struct {
    const char* what;
    std::string bytes;
    mode_t fileMode;
    mode_t folderMode;
    bool link;
    bool taken;
  } cases[] = {
      {"the good file", good, 0600, 0700, false, true},
      {"a good file others may read", good, 0644, 0755, false, true},
      {"another marker", "[Zn91]" + good.substr(6), 0600, 0700, false, false},
      {"an edited text", build(hex8(edited.size()), edited), 0600, 0700, false, false},
      {"L ffffffff", "[Zn90]ffffffff" + good.substr(14), 0600, 0700, false, false},
      {"L one more", build(hex8(payload.size() + 1), payload), 0600, 0700, false, false},
      {"L one less", build(hex8(payload.size() - 1), payload), 0600, 0700, false, false},
      {"a cut stream", good.substr(0, good.size() - 4), 0600, 0700, false, false},
      {"bytes after the stream", good + "tail", 0600, 0700, false, false},
      {"a payload of 7 bytes", build("00000007", payload.substr(0, 7)), 0600, 0700, false, false},
      {"an empty file", "", 0600, 0700, false, false},
      {"a file of mode 0664", good, 0664, 0700, false, false},
      {"a project folder of mode 0777", good, 0600, 0777, false, false},
      {"a link in place of the file", good, 0600, 0700, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before may have left the folder at 0777, so each one starts from a private folder.
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    std::filesystem::remove(file);
    if (c.link) {
      // The link's target has good bytes and a private mode, so the link itself is the only ground
      // for refusal.
      WriteHost(folder + "/elsewhere", c.bytes, c.fileMode);
      ASSERT_EQ(symlink((folder + "/elsewhere").c_str(), file.c_str()), 0);
    } else {
      WriteHost(file, c.bytes, c.fileMode);
    }
    // Set last, once the files are in place, so the load meets exactly the case's folder mode.
    ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
    // The server sends nothing: what the request says is all the load knew.
    const kxtest::FieldItems request = LoadNewRoot({});
    EXPECT_EQ(ItemOf(request, "Modules"), c.taken ? "m-2" : "@$@");
    // The other files are read as before, except from a folder others may write to.
    EXPECT_EQ(ItemOf(request, "Actions"), (c.folderMode & S_IWOTH) ? "@$@" : "a-1");
  }
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
}

TEST_F(SectionCacheTest, AFileTheServerSendsAgainReplacesTheOldOne) {
  // Two roots load in turn, the second answer bringing the same section with a new digest, so the
  // file already exists when it is written again.
  LoadNewRoot({{"Modules", SectionText(u"m-2")}});
  LoadNewRoot({{"Modules", SectionText(u"m-3")}});
  std::string text;
  ASSERT_TRUE(Global::DecodeSectionCache(kx::test::ReadHostFile(FileOf("Modules")), text));
  EXPECT_EQ(text, SectionText(u"m-3"));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(ProjectFolder())) {
    ++files;
    (void)entry;
  }
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

}  // namespace
}  // namespace custtest
