// HtmlText - the readable text of an HTML document, for a digest that has no
// plain text of a post: tags dropped (style and script with their content),
// line breaks for block elements, the common character references decoded.
// A reader's view, not an HTML parser: what it cannot tell it leaves as text.
#pragma once

#include <string>
#include <string_view>

namespace lorrow {

std::string HtmlText(std::string_view html);

}  // namespace lorrow
