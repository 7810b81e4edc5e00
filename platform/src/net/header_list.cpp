/*
 * Builds a libcurl header list from lines appended to one buffer, keeping offsets while it grows
 * and turning them into pointers in Link.
 */
#include "header_list.h"

#include <algorithm>

namespace kxnet {

void HeaderList::Clear() {
  // Must come before clear(), after which the range would be empty and nothing overwritten.
  std::fill(text_.begin(), text_.end(), '\0');
  text_.clear();
  nodes_.clear();
}

void HeaderList::Reserve(size_t lines, size_t bytes) {
  text_.reserve(bytes);
  nodes_.reserve(lines);
}

std::string& HeaderList::StartLine() {
  nodes_.push_back({{nullptr, nullptr}, text_.size()});
  return text_;
}

void HeaderList::EndLine() { text_.push_back('\0'); }

void HeaderList::Add(std::string_view line) {
  StartLine().append(line);
  EndLine();
}

curl_slist* HeaderList::Link() {
  // Linked only now: the text may have moved while it grew.
  for (size_t i = 0; i < nodes_.size(); ++i) {
    nodes_[i].link.data = text_.data() + nodes_[i].start;
    nodes_[i].link.next = i + 1 < nodes_.size() ? &nodes_[i + 1].link : nullptr;
  }
  return nodes_.empty() ? nullptr : &nodes_.front().link;
}

}  // namespace kxnet
