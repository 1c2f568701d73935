// Address import and export - moves members between a member list and a text
// file of "address,status" lines (CR LF on write).
//
// ExportAddresses writes every member of the mailing list (`digest` false) or
// the digest list, in list order, after the operator picks a file (asking
// before an existing one is overwritten); it returns the number of lines
// written, 0 when nothing was written (cancelled, empty list, or the file
// could not be made; shown).
//
// ImportAddresses reads a chosen file and appends every address the list does
// not hold yet (in any letter case), with the line's status ("InActive" when
// empty); a line whose address is not one valid mail address is passed over
// and the summary names how many and the first of them. A line without
// a comma stops the import with the format error: members appended from the
// lines before it stay in memory unsaved. A complete import shows the counts
// and saves both lists. False when cancelled or stopped (shown). Either
// chooser leaves the working folder as it was.
#pragma once

class QWidget;

namespace lorrow {

class CLorrowDlg;

int ExportAddresses(QWidget* parent, CLorrowDlg& engine, bool digest);
bool ImportAddresses(QWidget* parent, CLorrowDlg& engine, bool digest);

}  // namespace lorrow
