#include "ui/ImageWarmUp.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "platform/WorkerThread.h"

namespace lorrow::ui {

namespace {

// The eight bytes every PNG file starts with: enough for each plugin to be
// asked whether it reads the image.
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

void LoadImagePlugins() {
    QBuffer image;
    image.setData(QByteArray(kPngSignature, sizeof kPngSignature - 1));
    QImageReader reader(&image);
    (void)reader.canRead();
}

}  // namespace

CImageWarmUp::CImageWarmUp() {
    // Without a thread the plugins load when the first image is read.
    StartWorkerThread(worker_, [] { LoadImagePlugins(); });
}

CImageWarmUp::~CImageWarmUp() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

}  // namespace lorrow::ui
