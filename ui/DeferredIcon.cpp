/*
 * Hands out icons whose engine holds just a load function and the sizes to report, and passes
 * drawing and measuring on to the real icon. The first call that needs the real icon runs the
 * function and keeps its result in a state shared by cloned engines, so one load serves them all.
 * The load runs inside the call that needed it.
 */
#include "ui/DeferredIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <memory>
#include <optional>

namespace lorrow::ui {

namespace {

// What the copies of one deferred icon share: the icon is made once for all.
struct CDeferredState {
    std::function<QIcon()> load;
    QList<QSize> sizes;
    std::optional<QIcon> icon;

    const QIcon& Icon() {
        // An empty icon returned by the load counts as made too, so a failed load is not tried
        // again.
        if (!icon) {
            icon = load();
        }
        return *icon;
    }
};

class CDeferredIconEngine : public QIconEngine {
public:
    explicit CDeferredIconEngine(std::shared_ptr<CDeferredState> state) : state_(std::move(state)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        state_->Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return state_->Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return state_->Icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return state_->Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        // Sizes given at creation are reported even after the load, in place of the real icon's
        // own.
        if (!state_->sizes.isEmpty()) {
            return state_->sizes;
        }
        return state_->Icon().availableSizes(mode, state);
    }
    // Before the load the answer is false, so that asking does not trigger it; an empty result
    // shows as null only afterwards.
    bool isNull() override { return state_->icon && state_->icon->isNull(); }
    QString key() const override { return QStringLiteral("LorrowDeferredIcon"); }
    QIconEngine* clone() const override { return new CDeferredIconEngine(state_); }

private:
    std::shared_ptr<CDeferredState> state_;
};

}  // namespace

QIcon DeferredIcon(std::function<QIcon()> load, QList<QSize> sizes) {
    auto state = std::make_shared<CDeferredState>();
    state->load = std::move(load);
    state->sizes = std::move(sizes);
    return QIcon(new CDeferredIconEngine(std::move(state)));
}

}  // namespace lorrow::ui
