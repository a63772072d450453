#include "shell/window/window_control.hpp"

#include <QCoreApplication>
#include <QScreen>
#include <QThread>
#include <cmath>

#include "shell/window/window_front.hpp"

namespace tidemark::shell {
namespace {

using Step = WindowOps::Step;

// The window operations in Qt's terms. Qt places and sizes widgets in
// device-independent pixels; the device pixels of the small-window logic
// are those times the window's scale factor. A top-level widget's pos() is
// that of its frame, its size() that of its content.
class WidgetOps final : public WindowOps {
  public:
    explicit WidgetOps(QWidget& w) : w_(w) {}

    std::expected<bool, std::string> is_maximized() override { return w_.isMaximized(); }
    std::expected<PhysicalPoint, std::string> outer_position() override {
        return physical(w_.pos());
    }
    std::expected<PhysicalSize, std::string> outer_size() override {
        return physical(w_.frameGeometry().size());
    }
    std::expected<PhysicalSize, std::string> inner_size() override { return physical(w_.size()); }
    std::optional<Monitor> monitor() override {
        const QScreen* screen = w_.screen();
        if (screen == nullptr) return std::nullopt;
        const QRect area = screen->availableGeometry();
        return Monitor{physical(area.topLeft()), physical(area.size()), scale()};
    }

    Step maximize() override {
        w_.setWindowState(w_.windowState() | Qt::WindowMaximized);
        return {};
    }
    Step unmaximize() override {
        w_.setWindowState(w_.windowState() & ~Qt::WindowMaximized);
        return {};
    }
    Step set_decorations(bool on) override { return set_flag(Qt::FramelessWindowHint, !on); }
    Step set_always_on_top(bool on) override { return set_flag(Qt::WindowStaysOnTopHint, on); }
    Step set_min_inner_size(LogicalSize size) override {
        w_.setMinimumSize(logical(size));
        return {};
    }
    Step set_inner_size(LogicalSize size) override {
        w_.resize(logical(size));
        return {};
    }
    Step set_inner_size(PhysicalSize size) override {
        w_.resize(logical(LogicalSize{size.width / scale(), size.height / scale()}));
        return {};
    }
    Step move_to(PhysicalPoint outer) override {
        w_.move(static_cast<int>(std::lround(outer.x / scale())),
                static_cast<int>(std::lround(outer.y / scale())));
        return {};
    }
    Step center() override {
        const QScreen* screen = w_.screen();
        if (screen == nullptr) return std::unexpected(std::string("The window has no screen."));
        QRect frame = w_.frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        w_.move(frame.topLeft());
        return {};
    }
    Step focus() override {
        bring_to_front(w_);
        return {};
    }

    // Whether a flag change took a shown window off the screen; it is shown
    // again once, after the whole switch.
    bool hid_window() const { return hid_; }

  private:
    double scale() const { return w_.devicePixelRatioF(); }
    PhysicalPoint physical(QPoint p) const {
        return {static_cast<int32_t>(std::lround(p.x() * scale())),
                static_cast<int32_t>(std::lround(p.y() * scale()))};
    }
    PhysicalSize physical(QSize s) const {
        return {static_cast<uint32_t>(std::lround(std::max(0, s.width()) * scale())),
                static_cast<uint32_t>(std::lround(std::max(0, s.height()) * scale()))};
    }
    static QSize logical(LogicalSize s) {
        return {static_cast<int>(std::lround(s.width)), static_cast<int>(std::lround(s.height))};
    }
    // Changing a window's flags hides it (Qt makes it anew). It is shown
    // again after the switch, not after each flag: a window manager can lose
    // a window that is unmapped and mapped anew twice in quick succession.
    Step set_flag(Qt::WindowType flag, bool on) {
        if (w_.windowFlags().testFlag(flag) == on) return {};
        hid_ = hid_ || w_.isVisible();
        w_.setWindowFlag(flag, on);
        return {};
    }

    QWidget& w_;
    bool hid_ = false;
};

}  // namespace

std::expected<void, std::string> ShellWindowControl::switch_form(Switch form) {
    std::expected<void, std::string> result = std::unexpected(std::string("No window"));
    auto work = [&] {
        if (window_.isNull()) {
            result = form(nullptr, saved_);
            return;
        }
        WidgetOps ops(*window_);
        result = form(&ops, saved_);
        if (ops.hid_window() && !window_->isVisible()) window_->show();
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return result;
    if (QThread::currentThread() == app->thread()) {
        work();
    } else {
        // A call the event loop never delivers (the program is ending)
        // leaves "No window".
        QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
    }
    return result;
}

std::expected<void, std::string> ShellWindowControl::enter_mini() {
    return switch_form(tidemark::enter_mini);
}

std::expected<void, std::string> ShellWindowControl::exit_mini() {
    return switch_form(tidemark::exit_mini);
}

}  // namespace tidemark::shell
