#include "ui/DeferredIconStyle.h"

#include <QApplication>
#include <QPointer>

#include "ui/DeferredIcon.h"

namespace lorrow::ui {

QIcon CDeferredIconStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                       const QWidget* widget) const {
    if (icon != SP_ToolBarHorizontalExtensionButton && icon != SP_ToolBarVerticalExtensionButton) {
        return QProxyStyle::standardIcon(icon, option, widget);
    }
    // The option and the widget may be gone by the first drawing; these two
    // icons need neither. A style replaced meanwhile gives an empty icon.
    QPointer<const QStyle> base(baseStyle());
    return DeferredIcon([base, icon] { return base ? base->standardIcon(icon) : QIcon(); });
}

void CDeferredIconStyle::Install() {
    QApplication::setStyle(new CDeferredIconStyle);
}

}  // namespace lorrow::ui
