// The request header list handed to libcurl, built in place: every line sits in one text buffer
// and the list nodes in one array, instead of a node and a copy of the line per header. libcurl
// only reads the list, and only while the transfer that was given it runs.
#pragma once

#include <curl/curl.h>

#include <string>
#include <string_view>
#include <vector>

namespace kxnet {

class HeaderList {
 public:
  HeaderList() = default;
  ~HeaderList() { Clear(); }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;

  // Forgets every line, overwriting their text (a line may hold credentials); keeps the room.
  void Clear();
  // Room for about this many lines and bytes of text, so that building needs no regrowth.
  void Reserve(size_t lines, size_t bytes);

  // A line is written by appending to text() between these two.
  std::string& StartLine();
  void EndLine();
  void Add(std::string_view line);

  // The list of the lines added, valid until the next change; null when there are none.
  curl_slist* Link();

 private:
  struct Node {
    curl_slist link;
    size_t start;  // of the line in text_
  };
  std::string text_;  // the lines, each ended by a NUL
  std::vector<Node> nodes_;
};

}  // namespace kxnet
