#include "shell/window/window_control.hpp"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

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

// The window's frame as the window manager has it now, in device pixels:
// where the X server says the content is, widened by the frame extents the
// manager announces. Qt's own frame geometry can still hold the margins of
// the frame the window had before its flags changed.
std::optional<QRect> managed_frame(const QWidget& w) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return std::nullopt;
    xcb_connection_t* c = x11->connection();
    // The window handle's: the widget's own id can still be that of the
    // native window made before the flags changed.
    const auto win = static_cast<xcb_window_t>(w.windowHandle()->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> size(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, win), nullptr), &std::free);
    const std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> at(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, win, root, 0, 0), nullptr),
        &std::free);
    if (!size || !at) return std::nullopt;
    static constexpr char kExtents[] = "_NET_FRAME_EXTENTS";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kExtents - 1, kExtents), nullptr),
        &std::free);
    uint32_t e[4] = {0, 0, 0, 0};  // left, right, top, bottom
    if (atom && atom->atom != XCB_ATOM_NONE) {
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> prop(
            xcb_get_property_reply(
                c, xcb_get_property(c, 0, win, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr),
            &std::free);
        if (prop && prop->format == 32 && xcb_get_property_value_length(prop.get()) == 16)
            std::memcpy(e, xcb_get_property_value(prop.get()), sizeof e);
    }
    // Bounded by what a frame can sensibly be: the property is another program's.
    for (uint32_t& v : e) v = std::min<uint32_t>(v, 1000);
    return QRect(at->dst_x - int(e[0]), at->dst_y - int(e[2]), size->width + int(e[0] + e[1]),
                 size->height + int(e[2] + e[3]));
}

}  // namespace

void ShellWindowControl::settle_in_corner() {
    if (settling_) settling_->deleteLater();
    if (window_.isNull()) return;
    // Checked every 25 ms for at most 2 s; done once the frame has stood in
    // its corner at three checks in a row.
    constexpr int kEveryMs = 25;
    constexpr int kChecks = 80;
    constexpr int kStill = 3;
    auto* timer = new QTimer(window_);
    settling_ = timer;
    timer->setInterval(kEveryMs);
    QObject::connect(
        timer, &QTimer::timeout, timer, [this, timer, checks = 0, still = 0]() mutable {
            QWidget* w = window_;
            const bool small = w != nullptr && w->windowFlags().testFlag(Qt::FramelessWindowHint);
            if (!small || ++checks > kChecks) {
                timer->deleteLater();
                return;
            }
            if (!w->isVisible() || w->windowHandle() == nullptr || !w->windowHandle()->isExposed())
                return;
            WidgetOps ops(*w);
            const std::optional<Monitor> monitor = ops.monitor();
            const std::optional<QRect> frame = managed_frame(*w);
            if (!monitor || !frame) {
                timer->deleteLater();
                return;
            }
            const PhysicalPoint target = mini_corner_position(
                *monitor,
                {static_cast<uint32_t>(frame->width()), static_cast<uint32_t>(frame->height())});
            const QPoint off(target.x - frame->x(), target.y - frame->y());
            if (off.isNull()) {
                if (++still >= kStill) timer->deleteLater();
                return;
            }
            still = 0;
            // Moved by what it is off: whatever Qt believes of the frame, the
            // window goes by the same amount.
            const double scale = w->devicePixelRatioF();
            w->move(w->pos() + QPoint(static_cast<int>(std::lround(off.x() / scale)),
                                      static_cast<int>(std::lround(off.y() / scale))));
        });
    timer->start();
}

std::expected<void, std::string> ShellWindowControl::switch_form(Switch form, bool small) {
    std::expected<void, std::string> result = std::unexpected(std::string("No window"));
    auto work = [&] {
        if (window_.isNull()) {
            result = form(nullptr, saved_);
            return;
        }
        WidgetOps ops(*window_);
        result = form(&ops, saved_);
        if (ops.hid_window() && !window_->isVisible()) window_->show();
        if (small && result) settle_in_corner();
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
    return switch_form(tidemark::enter_mini, true);
}

std::expected<void, std::string> ShellWindowControl::exit_mini() {
    return switch_form(tidemark::exit_mini, false);
}

void ShellWindowControl::start_move() {
    if (window_.isNull() || window_->windowHandle() == nullptr) return;
    window_->windowHandle()->startSystemMove();
}

}  // namespace tidemark::shell
