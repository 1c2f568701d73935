// StateText - the words the dialing window shows for a connection state.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qkdial {

// The size of the buffer a state text is loaded into.
constexpr std::size_t kStateTextSize = 64;

// Loads the text of `state` into `buffer` (kStateTextSize bytes, cut to fit
// and terminated); "Undefine Error Code" for a state with no text of its own.
void LoadStateText(std::uint32_t state, char (&buffer)[kStateTextSize]);

}  // namespace qkdial
