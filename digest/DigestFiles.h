// The digest's file helpers: the subject lines of a message file and the
// joining of a header or footer file to the digest body.
#pragma once

#include <string>

#include "platform/OperatorUi.h"

namespace lorrow {

enum class SubjectMode { Digest, SingleMessage };
enum class CombinePosition { Before, After };

// ReadSubjects - appends to `text`, for each record of `file`, eight blanks,
// the characters after its first "Subject:" (case-sensitive) up to the next
// LF, and an LF; then two LFs. In single-message mode it stops after the
// first subject. Returns how many subjects it found; 0 (and `text` unchanged)
// for an empty file or one without "Subject:", and 0 after a "Unable to open
// message file: " box when the file cannot be read. The digest mode shows its
// progress in a progress window.
int ReadSubjects(COperatorUi& ui, const std::string& file, std::string& text, SubjectMode mode);

// CombineFiles - replaces `target` by the bytes of `other` followed by its
// own (Before) or by its own followed by those of `other` (After), through
// the scratch file "temp.txt", which stays. False after a
// "File could not be opened \n<name>" box when a file cannot be opened.
bool CombineFiles(COperatorUi& ui, const std::string& target, const std::string& other,
                  CombinePosition position);

}  // namespace lorrow
