// bench_pages - the List Maintenance page with 10,000 and 100,000 members:
// opening the page, and giving a status to a thousand selected members.
//
// Figures: the growth of each from the smaller list to the larger (ten times
// the members may cost at most twelve times the time), and opening the large
// page against loading the same list from its file. Every run is checked:
// the page shows every member, and each selected member has the status
// given.
//
// Runs headless (QT_QPA_PLATFORM=offscreen unless set otherwise).
#include <stdlib.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/QuietUi.h"
#include "engine/Dialup.h"
#include "engine/LorrowDlg.h"
#include "store/MemberIndex.h"
#include "store/MemberList.h"
#include "ui/settings/ListPage.h"
#include "ui/settings/MemberLinesModel.h"
#include "ui/settings/PropertySheet.h"

namespace {

void NoDialupList(char* buffer, int) {
    buffer[0] = '\0';
}

struct CFigures {
    lorrow::bench::CMeasured load, open, status;
};

// Members in an order far from the sorted one, so that opening sorts.
void Fill(lorrow::CMembers& list, int count) {
    std::vector<int> numbers(static_cast<size_t>(count));
    std::iota(numbers.begin(), numbers.end(), 0);
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(42));
    list.members.clear();
    list.members.reserve(static_cast<size_t>(count));
    for (int number : numbers) {
        list.members.push_back(lorrow::CMember{"member" + std::to_string(number) + "@example.org", "",
                                               number % 10 == 0 ? "Active RO" : "Active",
                                               "Wed, Mar 05, 1997 14:03"});
    }
}

CFigures Measure(int count) {
    lorrow::bench::CQuietUi ui;  // the benchmark expects no notices
    lorrow::CNoDialup dialup;
    lorrow::CLorrowDlg engine((std::filesystem::current_path() / "Lorrow.ini").string(), ui, dialup);
    lorrow::CMemberLists& lists = engine.Lists();
    Fill(lists.list, count);
    lists.SaveLists();

    CFigures figures;
    figures.load = lorrow::bench::BestOf(
        5, [&] { return lists.LoadLists() && lists.list.members.size() == static_cast<size_t>(count); });

    constexpr int kRuns = 5;
    figures.open = lorrow::bench::Measured(1e300);
    figures.status = lorrow::bench::Measured(1e300);
    const char* const kButtons[] = {"fullAccess", "banned"};
    const char* const kStatuses[] = {lorrow::kStatusActive, lorrow::kStatusBanned};
    for (int run = 0; run < kRuns; ++run) {
        lorrow::ui::CLRWPropertySheet sheet(engine, &NoDialupList);
        sheet.resize(640, 480);
        sheet.show();
        QApplication::processEvents();
        // Opening: the page's first show, laid out and painted.
        double open = lorrow::bench::Seconds([&] {
            sheet.SelectPage(2);
            QApplication::processEvents();
        });
        lorrow::ui::CLRWPropertyPage3& page = sheet.ListMaintenance();
        QTreeView* view = page.MemberView();
        figures.open.value = std::min(figures.open.value, open);
        figures.open.ok = figures.open.ok && view->model()->rowCount() == count;
        QItemSelection selection;
        std::vector<std::string> chosen;
        int spacing = count / 1000;
        for (int row = 0; row < count; row += spacing) {
            QModelIndex index = view->model()->index(row, 0);
            selection.select(index, index);
            chosen.push_back(index.data().toString().toStdString());
        }
        view->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        auto* button = page.findChild<QPushButton*>(QString::fromLatin1(kButtons[run % 2]));
        double status = lorrow::bench::Seconds([&] {
            button->click();
            QApplication::processEvents();
        });
        figures.status.value = std::min(figures.status.value, status);
        // The page's lines hold the change; the lists get it at OK.
        lorrow::CMemberList shown;
        shown.members = page.WorkingList().members;
        lorrow::CMemberIndex finder(shown);
        for (const std::string& address : chosen) {
            int index = finder.Find(address);
            figures.status.ok = figures.status.ok && index >= 0 &&
                                shown.members[static_cast<size_t>(index)].status == kStatuses[run % 2];
        }
        sheet.hide();
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const char* const figures[] = {"pages_open_growth_100k_vs_10k", "pages_status_1000_growth_100k_vs_10k",
                                   "pages_open_100k_vs_list_load"};
    lorrow::bench::Begin(
        "pages",
        "times the real List Maintenance page (offscreen) opening and giving a status to 1,000 "
        "members at 100,000 members against 10,000, and opening against the list's load",
        {std::begin(figures), std::end(figures)});
    if (getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);

    std::string pattern = (std::filesystem::temp_directory_path() / "lorrow-bench-pages-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return lorrow::bench::Finish("no working folder");
    }
    std::filesystem::path folder = pattern;
    std::filesystem::current_path(folder);

    CFigures small = Measure(10000);
    CFigures large = Measure(100000);

    lorrow::bench::Report(figures[0], large.open, small.open, 12, "s");
    lorrow::bench::Report(figures[1], large.status, small.status, 12, "s");
    lorrow::bench::Report(figures[2], large.open, large.load, 5, "s");

    std::error_code ignored;
    std::filesystem::current_path(folder.parent_path(), ignored);
    std::filesystem::remove_all(folder, ignored);
    return lorrow::bench::Finish();
}
