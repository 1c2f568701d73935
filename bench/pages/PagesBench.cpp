// bench_pages - the List Maintenance page with 10,000 and 100,000 members:
// opening the page, and giving a status to a thousand selected members.
//
// Figures: the growth of each from the smaller list to the larger (ten times
// the members may cost at most twelve times the time), and opening the large
// page against loading the same list from its file.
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
#include <numeric>
#include <random>
#include <string>

#include "bench/BenchReport.h"
#include "bench/QuietUi.h"
#include "engine/Dialup.h"
#include "engine/LorrowDlg.h"
#include "ui/settings/ListPage.h"
#include "ui/settings/MemberLinesModel.h"
#include "ui/settings/PropertySheet.h"

namespace {

void NoDialupList(char* buffer, int) {
    buffer[0] = '\0';
}

struct CFigures {
    double load = 0;
    double open = 0;
    double status = 0;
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
    figures.load = lorrow::bench::BestOf(5, [&] { lists.LoadLists(); });

    constexpr int kRuns = 5;
    figures.open = 1e300;
    figures.status = 1e300;
    const char* const kStatuses[] = {"fullAccess", "banned"};
    for (int run = 0; run < kRuns; ++run) {
        lorrow::ui::CLRWPropertySheet sheet(engine, &NoDialupList);
        sheet.resize(640, 480);
        sheet.show();
        QApplication::processEvents();
        // Opening: the page's first show, laid out and painted.
        figures.open = std::min(figures.open, lorrow::bench::Seconds([&] {
                                    sheet.SelectPage(2);
                                    QApplication::processEvents();
                                }));

        lorrow::ui::CLRWPropertyPage3& page = sheet.ListMaintenance();
        QTreeView* view = page.MemberView();
        QItemSelection selection;
        int spacing = count / 1000;
        for (int row = 0; row < count; row += spacing) {
            QModelIndex index = view->model()->index(row, 0);
            selection.select(index, index);
        }
        view->selectionModel()->select(selection, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        auto* button = page.findChild<QPushButton*>(QString::fromLatin1(kStatuses[run % 2]));
        figures.status = std::min(figures.status, lorrow::bench::Seconds([&] {
                                      button->click();
                                      QApplication::processEvents();
                                  }));
        sheet.hide();
    }
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    if (getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);

    std::string pattern = (std::filesystem::temp_directory_path() / "lorrow-bench-pages-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::filesystem::path folder = pattern;
    std::filesystem::current_path(folder);

    CFigures small = Measure(10000);
    CFigures large = Measure(100000);

    lorrow::bench::Report("pages_open_growth_100k_vs_10k", large.open, small.open, 12, "s");
    lorrow::bench::Report("pages_status_1000_growth_100k_vs_10k", large.status, small.status, 12, "s");
    lorrow::bench::Report("pages_open_100k_vs_list_load", large.open, large.load, 5, "s");

    std::error_code ignored;
    std::filesystem::current_path(folder.parent_path(), ignored);
    std::filesystem::remove_all(folder, ignored);
    return lorrow::bench::BenchExitCode();
}
