// Address import and export - moves members between a member list and a text
// file of "address,status" lines (CR LF on write).
//
// ExportAddresses writes every member of the mailing list (`digest` false) or
// the digest list, in list order, after the operator picks a file (asking
// before an existing one is overwritten); it returns the number of lines
// written, 0 when nothing was written (cancelled, empty list, or the file
// could not be made; shown). The count is shown with the information icon.
//
// ImportAddresses reads a chosen file by the line rules of
// store/AddressImport.h: one address a line (alone or with a name; such a
// member gets the status of a member added by hand) or "address,status"
// lines, in any mix. It appends every address the list does not hold yet (in
// any letter case); lines that hold no address are skipped and named by
// their numbers in the summary. A complete import shows the counts
// (information icon, exclamation when lines were skipped) and saves both
// lists. A file without one address, or one that cannot be read, leaves the
// list as it was (shown). False when cancelled or stopped. Either chooser
// leaves the working folder as it was.
#pragma once

class QWidget;

namespace lorrow {

class CLorrowDlg;

int ExportAddresses(QWidget* parent, CLorrowDlg& engine, bool digest);
bool ImportAddresses(QWidget* parent, CLorrowDlg& engine, bool digest);

}  // namespace lorrow
