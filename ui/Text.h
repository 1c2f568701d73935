// Text - the engine's 8-bit texts in Qt strings and back.
//
// The engine keeps raw bytes (texts from the network and from files can be in
// any 8-bit code). A text that is valid UTF-8 is shown as such; any other is
// shown byte for byte as Latin-1, so that nothing is ever lost or replaced by
// a substitution character on its way to the screen. Texts the operator
// types go back to the engine as UTF-8.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace lorrow::ui {

QString ToQt(std::string_view text);
std::string FromQt(const QString& text);

}  // namespace lorrow::ui
