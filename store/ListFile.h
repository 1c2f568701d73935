// ListFile - the bytes of a member-list file (QKMList.dat, QKDList.dat).
//
// Layout, all numbers little-endian, texts without terminator:
//   FF FF, schema 00 00, name length (16 bit), the list class name;
//   the member count: 16 bit below 0xFFFF, else FF FF and 32 bit;
//   per member: the first entry FF FF, schema 00 00, name length, the member
//   class name; every later entry the tag 0x8003 (0x8000 + the member
//   class's number: the list class is 1, the list object 2, the member
//   class 3); then address, name, status, joined, each a text.
//   Text: length L as one byte when L < 255, FF + 16 bit up to 65533,
//   else FF FF FF + 32 bit; then L bytes.
//
// The decoder takes untrusted bytes: every read is bounds-checked, counts
// never drive an allocation larger than the data can hold, and any departure
// from the layout is an error with a text fit to show the operator.
#pragma once

#include <string>
#include <string_view>

#include "store/MemberList.h"

namespace lorrow {

// EncodeListFile - the whole file for `list`, classed by its class names.
std::string EncodeListFile(const CMembers& list);

// DecodeListFile - reads `bytes` as the file of a list of `list`'s class and
// replaces list.members with its records. False with `error` set (for
// example "the file ends early, after 17 bytes") when the bytes are not such a
// file; `list` is then unchanged. Bytes after the last counted entry are an
// error too (a count that is too low would otherwise drop members).
bool DecodeListFile(std::string_view bytes, CMembers& list, std::string& error);

// ReadListFile - DecodeListFile of the (case-resolved) file `name`, read in
// fixed-size pieces: memory holds the records, never the whole file. When
// the file cannot be opened or read, `*reason` is its file-error reason
// code; when it is not a list file, `*reason` is 0.
bool ReadListFile(const std::string& name, CMembers& list, std::string& error, int* reason);

}  // namespace lorrow
