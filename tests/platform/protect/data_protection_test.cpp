/*
 * Seals and unseals byte strings through CryptProtectData and CryptUnprotectData and checks what
 * must come back and what must be refused. The helpers lend vectors to the calls as DATA_BLOBs and
 * copy the results out, so the tests handle plain vectors. The state behind all of it is the key
 * file at KxDataProtectionKeyPath, which the first protection creates and later ones reuse. Some
 * tests delete or spoil that file on purpose, and one expects it to be absent when it starts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "kx/dpapi.h"
#include "kx/lasterror.h"

namespace {

using Bytes = std::vector<BYTE>;

// The blob only borrows the vector's storage, so the vector must outlive it and must not be
// resized meanwhile.
DATA_BLOB BlobOf(Bytes& bytes) { return DATA_BLOB{static_cast<DWORD>(bytes.size()), bytes.data()}; }

// Copies an output blob and frees its buffer, which the API allocates for the caller to release
// with LocalFree. The blob is cleared so that the freed pointer is not left in it.
Bytes Take(DATA_BLOB& blob) {
  Bytes bytes(blob.pbData, blob.pbData + blob.cbData);
  LocalFree(blob.pbData);
  blob = {};
  return bytes;
}

// Takes `plain` by value because a DATA_BLOB needs a non-const pointer. A failed call marks the
// test as failed but does not stop it.
Bytes Protect(Bytes plain, const char16_t* description = nullptr, Bytes* entropy = nullptr) {
  DATA_BLOB in = BlobOf(plain), out{};
  DATA_BLOB extra = entropy ? BlobOf(*entropy) : DATA_BLOB{};
  EXPECT_TRUE(CryptProtectData(&in, description, entropy ? &extra : nullptr, nullptr, nullptr, 0, &out))
      << GetLastError();
  return Take(out);
}

// Unseals `blob` into `plain`; on failure false with the last error in `error`.
bool Unprotect(Bytes blob, Bytes& plain, DWORD& error, Bytes* entropy = nullptr, std::u16string* description = nullptr) {
  DATA_BLOB in = BlobOf(blob), out{};
  DATA_BLOB extra = entropy ? BlobOf(*entropy) : DATA_BLOB{};
  LPWSTR text = nullptr;
  // Cleared first so that an error left by an earlier call cannot pass for this one's.
  SetLastError(0);
  if (!CryptUnprotectData(&in, description ? &text : nullptr, entropy ? &extra : nullptr, nullptr, nullptr, 0, &out)) {
    error = GetLastError();
    return false;
  }
  if (description) {
    *description = text;
    // The description is a separate allocation from the data, so it has to be freed on its own.
    LocalFree(text);
  }
  plain = Take(out);
  return true;
}

TEST(DataProtection, RoundTripsWithDescriptionAndEntropy) {
  // The sizes cover the edges: nothing, a single zero byte, a short text and 5000 equal bytes.
  const Bytes samples[] = {{}, {0}, {'a', 'b', 'c'}, Bytes(5000, 0x5A)};
  for (const Bytes& sample : samples) {
    SCOPED_TRACE(sample.size());
    Bytes sealed = Protect(sample);
    Bytes plain;
    DWORD error = 0;
    ASSERT_TRUE(Unprotect(sealed, plain, error)) << error;
    EXPECT_EQ(plain, sample);
    // Shorter samples would prove nothing: std::search finds an empty pattern at once, and a
    // single byte can occur in the blob by chance.
    if (sample.size() >= 3) {  // the plain bytes never show in the blob
      EXPECT_EQ(std::search(sealed.begin(), sealed.end(), sample.begin(), sample.end()), sealed.end());
    }
  }
  Bytes entropy = {1, 2, 3};
  Bytes sealed = Protect({'x', 'y'}, u"pass\u00e9", &entropy);
  Bytes plain;
  DWORD error = 0;
  std::u16string description;
  ASSERT_TRUE(Unprotect(sealed, plain, error, &entropy, &description));
  EXPECT_EQ(plain, (Bytes{'x', 'y'}));
  EXPECT_EQ(description, u"pass\u00e9");
}

// Both calls use the same key, so without something fresh in each blob equal plain texts could be
// recognised by their equal blobs.
TEST(DataProtection, SameTextSealsDifferentlyEachTime) {
  EXPECT_NE(Protect({'s', 'e', 'c'}), Protect({'s', 'e', 'c'}));
}

TEST(DataProtection, DamagedOrForeignBlobsFail) {
  Bytes entropy = {9, 9};
  const Bytes sealed = Protect({'s', 'e', 'c', 'r', 'e', 't'}, u"d", &entropy);
  Bytes plain;
  DWORD error = 0;
  // Every single byte of the blob is covered: header, nonce, description, ciphertext, tag.
  for (size_t i = 0; i < sealed.size(); ++i) {
    SCOPED_TRACE(i);
    Bytes tampered = sealed;
    // Flipping a single bit is the smallest possible change to a byte. Only the refusal is checked
    // here, while the truncated blobs below must also give NTE_BAD_DATA.
    tampered[i] ^= 0x01;
    EXPECT_FALSE(Unprotect(tampered, plain, error, &entropy));
  }
  // Covers each proper prefix, from the empty blob up to one byte short, so a cut inside any field
  // must be noticed.
  for (size_t length = 0; length < sealed.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_FALSE(Unprotect(Bytes(sealed.begin(), sealed.begin() + length), plain, error, &entropy));
    EXPECT_EQ(error, static_cast<DWORD>(NTE_BAD_DATA));
  }
  Bytes other = {9, 8};
  EXPECT_FALSE(Unprotect(sealed, plain, error, &other));
  EXPECT_EQ(error, static_cast<DWORD>(NTE_BAD_DATA));
  EXPECT_FALSE(Unprotect(sealed, plain, error));  // entropy missing
  Bytes longer = sealed;
  longer.push_back(0);
  EXPECT_FALSE(Unprotect(longer, plain, error, &entropy));
  // The untouched blob still opens after all the failures, so they came from the changes and not
  // from a lost key.
  EXPECT_TRUE(Unprotect(sealed, plain, error, &entropy));
}

TEST(DataProtection, KeyFileIsPrivateAndKept) {
  const std::string path = KxDataProtectionKeyPath();
  struct stat info {};
  EXPECT_NE(stat(path.c_str(), &info), 0);  // no key before the first protection
  const Bytes sealed = Protect({'k'});
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // The mask keeps only the permission bits, and just the owner may read and write.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
  const Bytes again = Protect({'k'});  // the same key is used again, not replaced
  Bytes plain;
  DWORD error = 0;
  EXPECT_TRUE(Unprotect(sealed, plain, error));
  EXPECT_TRUE(Unprotect(again, plain, error));
}

TEST(DataProtection, NewKeyCannotOpenOldBlobs) {
  const Bytes sealed = Protect({'o', 'l', 'd'});
  ASSERT_EQ(unlink(KxDataProtectionKeyPath().c_str()), 0);
  Bytes plain;
  DWORD error = 0;
  EXPECT_FALSE(Unprotect(sealed, plain, error));  // no key at all
  EXPECT_EQ(error, static_cast<DWORD>(NTE_BAD_DATA));
  Protect({'n'});  // makes a new key
  // The key file exists again but holds another key, and the error is the same as with no key at
  // all.
  EXPECT_FALSE(Unprotect(sealed, plain, error));
  EXPECT_EQ(error, static_cast<DWORD>(NTE_BAD_DATA));
}

TEST(DataProtection, UnsafeKeyFilesAreRefused) {
  const std::string path = KxDataProtectionKeyPath();
  const Bytes sealed = Protect({'s'});
  // One way to spoil the key file, and the error that both sealing and unsealing must then report.
  struct UnsafeCase {
    const char* what;
    void (*spoil)(const std::string& path);
    DWORD error;
  };
  const UnsafeCase cases[] = {
      {"readable by others", [](const std::string& p) { chmod(p.c_str(), 0644); }, ERROR_ACCESS_DENIED},
      {"writable by the group", [](const std::string& p) { chmod(p.c_str(), 0620); }, ERROR_ACCESS_DENIED},
      {"a symbolic link",
       [](const std::string& p) {
         // The real file keeps its content and mode under another name, so the link itself is the
         // only thing wrong.
         rename(p.c_str(), (p + ".real").c_str());
         symlink((p + ".real").c_str(), p.c_str());
       },
       ERROR_ACCESS_DENIED},
      {"too short", [](const std::string& p) { truncate(p.c_str(), 16); }, ERROR_INVALID_DATA},
      {"a folder",
       [](const std::string& p) {
         unlink(p.c_str());
         mkdir(p.c_str(), 0700);
       },
       ERROR_INVALID_DATA},
  };
  for (const UnsafeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Protect({'f', 'r', 'e', 's', 'h'});  // make sure a sound key exists first
    c.spoil(path);
    Bytes plain = {'p'};
    DATA_BLOB in = BlobOf(plain), out{};
    SetLastError(0);
    EXPECT_FALSE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, 0, &out));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(out.pbData, nullptr);
    DWORD error = 0;
    // From the second case on, `sealed` belongs to a key that has been removed. Getting the key
    // file's error instead of NTE_BAD_DATA shows that the file is checked before the blob is
    // opened.
    EXPECT_FALSE(Unprotect(sealed, plain, error));
    EXPECT_EQ(error, c.error);
    // Remove the spoiled key so that the next case starts from a new one.
    unlink(path.c_str());
    // unlink does not remove a folder and rmdir does not remove a file, so both are tried and the
    // one that does not fit simply fails.
    rmdir(path.c_str());
    unlink((path + ".real").c_str());
  }
}

TEST(DataProtection, ArgumentsAreChecked) {
  Bytes plain = {'a'};
  DATA_BLOB in = BlobOf(plain), out{};
  DATA_BLOB broken{4, nullptr};
  CRYPTPROTECT_PROMPTSTRUCT prompt{sizeof(CRYPTPROTECT_PROMPTSTRUCT), 1, nullptr, u"?"};
  int reserved = 0;
  struct ArgumentCase {
    const char* what;
    const DATA_BLOB* in;
    const DATA_BLOB* entropy;
    void* reserved;
    CRYPTPROTECT_PROMPTSTRUCT* prompt;
    DWORD flags;
    DATA_BLOB* out;
    DWORD error;
  };
  // Each row has one fault and is otherwise valid, so the error can be put down to that argument.
  const ArgumentCase cases[] = {
      {"no input", nullptr, nullptr, nullptr, nullptr, 0, &out, ERROR_INVALID_PARAMETER},
      {"no output", &in, nullptr, nullptr, nullptr, 0, nullptr, ERROR_INVALID_PARAMETER},
      {"input without bytes", &broken, nullptr, nullptr, nullptr, 0, &out, ERROR_INVALID_PARAMETER},
      {"entropy without bytes", &in, &broken, nullptr, nullptr, 0, &out, ERROR_INVALID_PARAMETER},
      {"reserved", &in, nullptr, &reserved, nullptr, 0, &out, ERROR_INVALID_PARAMETER},
      {"machine key", &in, nullptr, nullptr, nullptr, CRYPTPROTECT_LOCAL_MACHINE, &out, ERROR_NOT_SUPPORTED},
      {"unknown flag", &in, nullptr, nullptr, nullptr, 0x100, &out, ERROR_INVALID_FLAGS},
      {"prompt", &in, nullptr, nullptr, &prompt, 0, &out, ERROR_NOT_SUPPORTED},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_FALSE(CryptProtectData(c.in, nullptr, c.entropy, c.reserved, c.prompt, c.flags, c.out));
    EXPECT_EQ(GetLastError(), c.error);
    SetLastError(0);
    // `in` holds plain bytes, not a sealed blob. Expecting the same errors as above means that the
    // arguments are checked before the blob's content, which would otherwise give NTE_BAD_DATA.
    EXPECT_FALSE(CryptUnprotectData(c.in, nullptr, c.entropy, c.reserved, c.prompt, c.flags, c.out));
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_TRUE(CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
  LocalFree(out.pbData);
}

}  // namespace
