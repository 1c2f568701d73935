/*
 * Converts by trial: UTF-8 first, Latin-1 when that decode reports an error.
 */
#include "ui/Text.h"

#include <QStringDecoder>

namespace lorrow::ui {

QString ToQt(std::string_view text) {
    // Stateless: a sequence cut off at the end counts as an error, not as input to be continued.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (!utf8.hasError()) {
        return decoded;
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) {
    return text.toStdString();
}

}  // namespace lorrow::ui
