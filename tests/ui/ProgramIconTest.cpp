// The program's icon, read from its built-in files when first drawn.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "ui/ProgramIcon.h"

namespace lorrow::ui {
namespace {

TEST(ProgramIconTest, EverySizeOfferedComesFromTheBuiltInFiles) {
    QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>({QSize(32, 32), QSize(64, 64), QSize(128, 128)}));
    for (int size : {16, 32, 48, 64, 128}) {
        SCOPED_TRACE(size);
        QImage image = icon.pixmap(size, size).toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(size, size));
        // Drawn, not blank: the middle of the icon is not transparent.
        EXPECT_GT(qAlpha(image.pixel(size / 2, size / 2)), 0);
    }
    // A copy (as a window keeps one) draws the same.
    QIcon copy = icon;
    EXPECT_EQ(copy.pixmap(64, 64).toImage(), icon.pixmap(64, 64).toImage());
}

}  // namespace
}  // namespace lorrow::ui
