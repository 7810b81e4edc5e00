// The names files are stored under: the mapping of filter pairs and its application to walk
// items, including pairs of random patterns and names.
#include "runtime/zip/path_mapping.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>

#include "kx/codepage.h"
#include "runtime/auxiliary/file_explore.h"
#include "runtime/auxiliary/file_info_record.h"
#include "runtime/auxiliary/filter_list.h"
#include "runtime/auxiliary/transfer_filter.h"

namespace {

using NAuxiliary::CFileExploreFilter;
using NAuxiliary::CFileExploreFilterList;
using NAuxiliary::CFileInfo;

uint32_t OptionsOf(const std::u16string& pattern) {
  return pattern.find_first_of(u"*?") == std::u16string::npos ? 0 : NAuxiliary::FILTER_WILDCARD;
}

CFileExploreFilter Filter(const std::u16string& folder, const std::u16string& pattern) {
  return CFileExploreFilter(folder, pattern, OptionsOf(pattern));
}

CFileInfo Item(const std::u16string& name, LONG index, DWORD flags = 0) {
  CFileInfo item;
  item.Set(name.c_str(), index, flags, 0, 0, 0);
  return item;
}

TEST(PathMapping, PairsWithDifferentPatternsAreMapped) {
  CFileExploreFilterList client, server;
  const std::pair<const char16_t*, const char16_t*> pairs[] = {
      {u"a*.txt", u"b*.log"},  // mapped
      {u"a*.txt", u"a*.txt"},  // the same pattern
      {u"A*.txt", u"a*.txt"},  // differs only in case: mapped
      {u"a?c*.d", u"x*yz"},    // mapped, "?" counts as a wildcard
      {u"a.txt", u"b*.txt"},   // the client names one file
      {u"*.txt", u"b.txt"},    // the server names one file
  };
  for (const auto& [from, to] : pairs) {
    client.push_back(Filter(u".\\", from));
    server.push_back(Filter(u"out\\", to));
  }
  PathMappingList list;
  EXPECT_EQ(&BuildPathMappings(client, list, server), &list);
  ASSERT_EQ(list.mappings.size(), 6u);
  struct Expected {
    bool mapped;
    int client_prefix, server_prefix, client_suffix, server_suffix;
  };
  const Expected expected[] = {{true, 1, 1, 4, 4}, {false, 0, 0, 0, 0}, {true, 1, 1, 4, 4},
                               {true, 1, 1, 2, 2}, {false, 0, 0, 0, 0}, {false, 0, 0, 0, 0}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list.mappings[i].mapped, expected[i].mapped);
    EXPECT_EQ(list.mappings[i].client_prefix_length, expected[i].client_prefix);
    EXPECT_EQ(list.mappings[i].server_prefix_length, expected[i].server_prefix);
    EXPECT_EQ(list.mappings[i].client_suffix_length, expected[i].client_suffix);
    EXPECT_EQ(list.mappings[i].server_suffix_length, expected[i].server_suffix);
  }

  struct Case {
    std::u16string name;
    LONG index;
    DWORD flags;
    std::u16string stored;
  };
  const Case cases[] = {
      {u"a1.txt", 0, 0, u"b1.log"},
      {u"abc.txt", 0, 0, u"bbc.log"},
      {u"a1.txt", 1, 0, u"a1.txt"},
      {u"Aq.txt", 2, 0, u"aq.txt"},
      {u"abcde.d", 3, 0, u"xbcdeyz"},
      {u"a.txt", 4, 0, u"a.txt"},
      {u"whatever.txt", 5, 0, u"b.txt"},
      {u"a", 0, 0, u"b.log"},  // shorter than the client's head and tail: nothing of it is kept
      // The base folder of a filter takes its server filter's folder text.
      {u".\\", 0, NAuxiliary::EXPLORE_FILTER_BASE | NAuxiliary::FILE_INFO_FOLDER, u"out\\"},
      {u"a1.txt", 5, NAuxiliary::EXPLORE_FILTER_BASE, u"out\\"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ApplyPathMapping(Item(c.name, c.index, c.flags), list), c.stored) << KxToUtf8(c.name) << " " << c.index;

  for (const LONG outside : {-1, 6, 1000}) {
    try {
      ApplyPathMapping(Item(u"a1.txt", outside), list);
      ADD_FAILURE() << outside;
    } catch (int error) {
      EXPECT_EQ(error, EINVAL);
    }
  }
}

// Random patterns of the characters that matter and random names (that need not match): the
// stored name always keeps the server pattern's head and tail around what is left of the name.
TEST(PathMapping, RandomFilterPairsKeepTheServerPatternsFrame) {
  std::mt19937 random(20240229u);
  const std::u16string alphabet = u"ab.*?";
  auto text = [&](size_t most) {
    std::u16string result;
    const size_t length = std::uniform_int_distribution<size_t>(0, most)(random);
    for (size_t i = 0; i < length; ++i)
      result += alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(random)];
    return result;
  };
  for (int round = 0; round < 1000; ++round) {
    const std::u16string client_pattern = text(6), server_pattern = text(6), name = text(8);
    CFileExploreFilterList client, server;
    client.push_back(Filter(u".\\", client_pattern));
    server.push_back(Filter(u"s\\", server_pattern));
    PathMappingList list;
    BuildPathMappings(client, list, server);
    const std::u16string stored = ApplyPathMapping(Item(name, 0), list);
    SCOPED_TRACE(KxToUtf8(client_pattern + u" " + server_pattern + u" " + name));
    const PathMapping& mapping = list.mappings[0];
    if (!OptionsOf(server_pattern)) {
      EXPECT_EQ(stored, server_pattern);
    } else if (!mapping.mapped) {
      EXPECT_EQ(stored, name);
    } else {
      const size_t head = static_cast<size_t>(mapping.server_prefix_length);
      const size_t tail = static_cast<size_t>(mapping.server_suffix_length);
      const size_t middle = static_cast<size_t>(std::max(
          0, static_cast<int>(name.size()) - mapping.client_prefix_length - mapping.client_suffix_length));
      ASSERT_EQ(stored.size(), head + middle + tail);
      EXPECT_EQ(stored.substr(0, head), server_pattern.substr(0, head));
      EXPECT_EQ(stored.substr(head + middle), server_pattern.substr(server_pattern.size() - tail));
      if (middle > 0) {
        EXPECT_EQ(stored.substr(head, middle), name.substr(static_cast<size_t>(mapping.client_prefix_length), middle));
      }
    }
  }
}

}  // namespace
