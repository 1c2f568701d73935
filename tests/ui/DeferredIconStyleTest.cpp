// The style that defers the menu bar's overflow icons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QStyleFactory>
#include <memory>

#include "ui/DeferredIconStyle.h"

namespace lorrow::ui {
namespace {

TEST(DeferredIconStyleTest, TheOverflowIconsDrawAsTheBaseStylesAndTheRestIsTheBaseStyles) {
    auto* style = new CDeferredIconStyle;
    std::unique_ptr<QStyle> owner(style);
    const QStyle* base = style->baseStyle();
    ASSERT_NE(base, nullptr);
    for (QStyle::StandardPixmap icon :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
          QStyle::SP_MessageBoxInformation, QStyle::SP_DialogOkButton}) {
        SCOPED_TRACE(icon);
        QIcon ours = style->standardIcon(icon);
        QIcon theirs = base->standardIcon(icon);
        EXPECT_EQ(ours.isNull(), theirs.isNull());
        EXPECT_EQ(ours.pixmap(16, 16).toImage(), theirs.pixmap(16, 16).toImage());
        // A copy, as a button keeps one, draws the same.
        QIcon copy = ours;
        EXPECT_EQ(copy.pixmap(32, 32).toImage(), theirs.pixmap(32, 32).toImage());
    }
}

}  // namespace
}  // namespace lorrow::ui
