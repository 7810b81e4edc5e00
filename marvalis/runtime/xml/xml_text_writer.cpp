/*
 * Turns a set's document into XML text in one walk over its nodes. WriteXmlSetText takes nodes
 * from a stack of steps in document order and hands each to a LineWriter, which gathers UTF-8 and
 * takes care of line breaks, indentation and the escaping of text and CDATA. The walk only reads,
 * but its steps hold handles into the document, so the document must not change until the result
 * is returned.
 */
#include "runtime/xml/xml_text_writer.h"

#include <pugixml.hpp>
#include <string_view>
#include <vector>

#include "kx/codepage.h"

namespace Global {

namespace {

constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
constexpr std::string_view kIndent = "  ";

class LineWriter {
 public:
  // The line break comes before each line except the first, so none follows the last.
  void BeginLine(int depth) {
    if (!out_.empty()) out_ += '\n';
    for (int i = 0; i < depth; ++i) out_ += kIndent;
  }
  void Append(std::string_view text) { out_ += text; }
  void AppendText(std::string_view text) {
    // A run may mix all four characters: "a", blank, tab, LF, "b" gives "a b"; a run at the start
    // or end also leaves one blank. Bytes of multi-byte UTF-8 characters match no case and pass
    // unchanged.
    bool inBlankRun = false;
    for (char c : text) {
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
        if (!inBlankRun) out_ += ' ';
        inBlankRun = true;
        continue;
      }
      inBlankRun = false;
      switch (c) {
        case '<': out_ += "&lt;"; break;
        case '>': out_ += "&gt;"; break;
        case '&': out_ += "&amp;"; break;
        case '\'': out_ += "&apos;"; break;
        case '"': out_ += "&quot;"; break;
        default: out_ += c;
      }
    }
  }
  void AppendCData(std::string_view text) {
    out_ += "<![CDATA[";
    size_t start = 0;
    // For "x]]>y" the match is at 1: the first section gets "x]]", start becomes 3 and the last
    // section gets ">y".
    for (size_t end = text.find("]]>"); end != std::string_view::npos; end = text.find("]]>", start)) {
      // "]]" closes this section after its two brackets; ">" opens the next one.
      out_ += text.substr(start, end + 2 - start);
      out_ += "]]><![CDATA[";
      start = end + 2;
    }
    out_ += text.substr(start);
    out_ += "]]>";
  }
  const std::string& Text() const { return out_; }

 private:
  std::string out_;
};

// Such an element stays on one line; on a line of its own the value would gain breaks and
// indentation.
bool HoldsOnlyText(const pugi::xml_node& element) {
  const pugi::xml_node first = element.first_child();
  return first && first.type() == pugi::node_pcdata && !first.next_sibling();
}

// One step of the walk: a node to write, or the end tag of an element whose content is written.
struct Step {
  pugi::xml_node node;
  int depth;
  bool endTag;
};

}  // namespace

std::u16string WriteXmlSetText(const pugi::xml_document& document) {
  LineWriter writer;
  writer.BeginLine(0);
  writer.Append(kDeclaration);

  // An explicit stack rather than recursion: a loaded document may be nested arbitrarily deep.
  std::vector<Step> steps;
  auto pushChildren = [&steps](const pugi::xml_node& parent, int depth) {
    // Pushed from last to first, so the first child is on top and is written next.
    for (pugi::xml_node child = parent.last_child(); child; child = child.previous_sibling())
      steps.push_back({child, depth, false});
  };
  pushChildren(document, 0);
  while (!steps.empty()) {
    // A copy, because the pushes below may move the vector's storage.
    const Step step = steps.back();
    steps.pop_back();
    const pugi::xml_node& node = step.node;
    if (step.endTag) {
      writer.BeginLine(step.depth);
      writer.Append("</");
      writer.Append(node.name());
      writer.Append(">");
      continue;
    }
    switch (node.type()) {
      case pugi::node_element:
        writer.BeginLine(step.depth);
        writer.Append("<");
        writer.Append(node.name());
        if (!node.first_child()) {
          writer.Append("/>");
        } else if (HoldsOnlyText(node)) {
          writer.Append(">");
          writer.AppendText(node.first_child().value());
          writer.Append("</");
          writer.Append(node.name());
          writer.Append(">");
        } else {
          writer.Append(">");
          // Lies below the children on the stack, so it comes up after all of them: for children A
          // and B the stack is end tag, B, A.
          steps.push_back({node, step.depth, true});
          pushChildren(node, step.depth + 1);
        }
        break;
      case pugi::node_pcdata:
        writer.BeginLine(step.depth);
        writer.AppendText(node.value());
        break;
      case pugi::node_cdata:
        writer.BeginLine(step.depth);
        writer.AppendCData(node.value());
        break;
      case pugi::node_pi:
        writer.BeginLine(step.depth);
        writer.Append("<?");
        writer.Append(node.name());
        writer.Append(" ");
        writer.Append(node.value());
        writer.Append("?>");
        break;
      case pugi::node_comment:
        writer.BeginLine(step.depth);
        writer.Append("<!--");
        writer.Append(node.value());
        writer.Append("-->");
        break;
      default:
        break;  // declarations and document types are not kept in a set's document
    }
  }
  return KxFromUtf8(writer.Text());
}

}  // namespace Global
