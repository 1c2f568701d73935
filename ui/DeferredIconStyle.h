// CDeferredIconStyle - the desktop's style, with the menu bar's overflow
// icons made only when they are first drawn.
//
// The toolkit's menu bar makes the icon of its overflow button (shown when
// the window is too narrow for its menus) as the bar is made: at every start
// that loads the image plugins and decodes images before the window can be
// shown, for a button that is seldom seen. Everything else is the base
// style's own.
#pragma once

#include <QProxyStyle>

namespace lorrow::ui {

class CDeferredIconStyle : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

    // Install - makes the application's style one of these, over the style
    // the desktop chose (or the one named by -style or QT_STYLE_OVERRIDE).
    static void Install();
};

}  // namespace lorrow::ui
