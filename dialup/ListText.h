// ListText - the list texts of the phone-book entries and active connections.
//
// Both write into a caller's buffer of `size` bytes, always zero-terminated:
// the names joined by ",", "-1" when they do not fit, or a fixed text
// ("No Dailup Setups Found", "Errors encountered"). Enumeration failures are
// reported in an error box where the behaviour of QKDial asks for one.
#pragma once

#include <string>
#include <vector>

namespace qkdial {

// The names joined by "," into `buffer`, or "-1" when the text and its
// terminator would not fit.
void WriteListText(const std::vector<std::string>& names, char* buffer, int size);

void FillDialupList(char* buffer, int size);
void FillConnectionList(char* buffer, int size);

}  // namespace qkdial
