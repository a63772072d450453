// latency_probe: sends real input to an X display through the XTest
// extension and watches a region of the screen through shared-memory image
// reads, to time how soon a program answers an input on screen.
//
// It reads one command a line on standard input and answers each with one
// line on standard output, so that a driver can place the pointer, wait for
// the screen to rest and then time one input:
//
//   region X Y W H        watch this rectangle of the root window  -> ok
//   move X Y              move the pointer there (not timed)       -> ok
//   down | up             press or release the first button       -> ok
//   key NAME              press and release a key (not timed)      -> ok
//   wheel up | wheel down one step of the wheel (not timed)        -> ok
//   focus X Y W H         also time this rectangle of the screen, a
//                         part of the region, on its own           -> ok
//   focus off             time the region only                     -> ok
//   target                keep the focus's picture as it is now: a timed
//                         input with a focus of the same size then also
//                         says when the focus first shows it again (all
//                         but 2% of its pixels), until target off  -> ok
//   target off            no such time                             -> ok
//   still QUIET LIMIT     wait until the region has not changed for
//                         QUIET ms, at most LIMIT ms  -> still WAITED_MS
//   time click            press and release the first button here
//   time key NAME         a key: a key-sym name, with modifiers joined by
//                         "+" before it (ctrl+k, shift+Tab)
//   time move X Y         move the pointer (a drag's first movement)
//   time down | time up   press or release the first button
//   time wheel up | down  one step of the wheel
//       -> timed FIRST_MS SETTLED_MS, or timed - - when nothing changed
//          within LIMIT ms (the last `still` LIMIT, else 3000); with a
//          focus, its own FIRST_MS SETTLED_MS (or - -) follow, and with
//          a target, TARGET_MS (or -) after them
//
// FIRST is the time from just before the input is sent to the first read
// that shows a changed picture; SETTLED the time to the last change before
// the picture then held still for the last QUIET ms (else 300). The region
// is read every POLL ms (1.5 by default, argument 1); each read of a
// 1280x800 picture takes about a millisecond more.
//
// With LATENCY_PROBE_TRACE set, each change seen while an input is timed is
// written to standard error: when, and the rectangle that changed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// One shared-memory image of the watched region, read again on each call.
class Screen {
  public:
    explicit Screen(Display* display) : display_(display) {}
    ~Screen() { release(); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool watch(int x, int y, int width, int height) {
        release();
        const int screen = DefaultScreen(display_);
        image_ =
            XShmCreateImage(display_, DefaultVisual(display_, screen),
                            DefaultDepth(display_, screen), ZPixmap, nullptr, &shm_, width, height);
        if (image_ == nullptr) return false;
        bytes_ = static_cast<std::size_t>(image_->bytes_per_line) * height;
        shm_.shmid = shmget(IPC_PRIVATE, bytes_, IPC_CREAT | 0600);
        if (shm_.shmid < 0) return false;
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        // Marked for removal at once: it goes away with the last detach, even
        // when this program is killed.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        shm_.readOnly = False;
        if (!XShmAttach(display_, &shm_)) return false;
        XSync(display_, False);
        x_ = x;
        y_ = y;
        attached_ = true;
        return true;
    }

    // Reads the region; the picture is then at data(), size() bytes long.
    void read() { XShmGetImage(display_, DefaultRootWindow(display_), image_, x_, y_, AllPlanes); }
    const char* data() const { return image_->data; }
    int bytes_per_line() const { return image_->bytes_per_line; }
    int bytes_per_pixel() const { return image_->bits_per_pixel / 8; }
    std::size_t size() const { return bytes_; }
    bool ready() const { return attached_; }

  private:
    void release() {
        if (attached_) XShmDetach(display_, &shm_);
        if (image_ != nullptr) {
            image_->data = nullptr;
            XDestroyImage(image_);
        }
        if (shm_.shmaddr != nullptr && shm_.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(shm_.shmaddr);
        image_ = nullptr;
        shm_ = {};
        attached_ = false;
    }

    Display* display_;
    XShmSegmentInfo shm_{};
    XImage* image_ = nullptr;
    std::size_t bytes_ = 0;
    int x_ = 0;
    int y_ = 0;
    bool attached_ = false;
};

struct Timing {
    std::optional<double> first;
    double settled = 0;
    // When the focus first showed the target picture.
    std::optional<double> target;
};

// A rectangle within the watched region, in the region's pixels.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

class Probe {
  public:
    Probe(Display* display, double poll_ms)
        : display_(display), screen_(display), poll_ms_(poll_ms) {}

    bool watch(int x, int y, int w, int h) {
        if (!screen_.watch(x, y, w, h)) return false;
        last_.assign(screen_.size(), 0);
        origin_x_ = x;
        origin_y_ = y;
        width_ = w;
        height_ = h;
        focus_.reset();
        return true;
    }

    // Times the part of the region at screen position x, y on its own too;
    // false when it does not lie within the region.
    bool focus(int x, int y, int w, int h) {
        const Rect r{x - origin_x_, y - origin_y_, w, h};
        if (w <= 0 || h <= 0 || r.x < 0 || r.y < 0 || r.x + w > width_ || r.y + h > height_)
            return false;
        focus_ = r;
        return true;
    }
    void unfocus() { focus_.reset(); }
    // Keeps the focus's present picture as the target; false without a focus.
    bool keep_target() {
        if (!focus_) return false;
        screen_.read();
        target_ = focus_pixels(screen_.data());
        return true;
    }
    void drop_target() { target_.clear(); }
    bool targeted() const { return !target_.empty(); }
    bool focused() const { return focus_.has_value(); }

    // Waits until the picture has held still for `quiet` ms, or `limit` ms.
    double still(double quiet, double limit) {
        quiet_ = quiet;
        limit_ = limit;
        const auto t0 = Clock::now();
        snapshot();
        auto calm_since = Clock::now();
        while (ms_since(t0) < limit) {
            pause_until(Clock::now());
            if (changed())
                calm_since = Clock::now();
            else if (ms_since(calm_since) >= quiet)
                break;
        }
        return ms_since(t0);
    }

    // Sends `input` and times the picture's first and settled change.
    // The focus, when there is one, is timed into `in_focus`.
    template <typename Input>
    Timing time(Input input, Timing* in_focus = nullptr) {
        snapshot();
        const auto t0 = Clock::now();
        input();
        XFlush(display_);
        Timing t;
        auto calm_since = Clock::now();
        while (ms_since(t0) < limit_) {
            pause_until(Clock::now());
            bool focus_changed = false;
            if (changed(&focus_changed)) {
                const double at = ms_since(t0);
                if (trace_) trace(at);
                if (!t.first) t.first = at;
                t.settled = at;
                if (focus_changed && in_focus != nullptr) {
                    if (!in_focus->first) in_focus->first = at;
                    in_focus->settled = at;
                    if (!in_focus->target && shows_target()) in_focus->target = at;
                }
                calm_since = Clock::now();
            } else if (t.first && ms_since(calm_since) >= quiet_) {
                break;
            }
        }
        return t;
    }

  private:
    void snapshot() {
        screen_.read();
        std::memcpy(last_.data(), screen_.data(), screen_.size());
    }

    bool changed(bool* focus_changed = nullptr) {
        screen_.read();
        if (std::memcmp(last_.data(), screen_.data(), screen_.size()) == 0) return false;
        if (focus_changed != nullptr && focus_) *focus_changed = focus_differs();
        if (trace_) before_.assign(last_.begin(), last_.end());
        std::memcpy(last_.data(), screen_.data(), screen_.size());
        return true;
    }

    // Whether the focus's pixels in the new read differ from the last picture.
    bool focus_differs() const {
        const std::size_t line = screen_.bytes_per_line();
        const std::size_t pixel = screen_.bytes_per_pixel();
        for (int y = focus_->y; y < focus_->y + focus_->h; ++y) {
            const std::size_t at = y * line + focus_->x * pixel;
            if (std::memcmp(last_.data() + at, screen_.data() + at, focus_->w * pixel) != 0)
                return true;
        }
        return false;
    }

    std::vector<char> focus_pixels(const char* picture) const {
        const std::size_t line = screen_.bytes_per_line();
        const std::size_t pixel = screen_.bytes_per_pixel();
        std::vector<char> out;
        out.reserve(static_cast<std::size_t>(focus_->w) * focus_->h * pixel);
        for (int y = focus_->y; y < focus_->y + focus_->h; ++y) {
            const char* at = picture + y * line + focus_->x * pixel;
            out.insert(out.end(), at, at + focus_->w * pixel);
        }
        return out;
    }

    // Whether the focus, as last read, shows the target but for 2% of its pixels.
    bool shows_target() const {
        if (target_.empty()) return false;
        const std::vector<char> now = focus_pixels(last_.data());
        if (now.size() != target_.size()) return false;
        const std::size_t pixel = screen_.bytes_per_pixel();
        const std::size_t pixels = now.size() / pixel;
        std::size_t differ = 0;
        for (std::size_t i = 0; i < pixels; ++i)
            if (std::memcmp(now.data() + i * pixel, target_.data() + i * pixel, pixel) != 0)
                ++differ;
        return differ * 50 <= pixels;
    }

    // The rectangle in which the last change differs from the picture before it.
    void trace(double at) const {
        const int line = screen_.bytes_per_line();
        const int pixel = screen_.bytes_per_pixel();
        const int rows = static_cast<int>(last_.size()) / line;
        int top = rows, bottom = -1, left = line, right = -1;
        for (int y = 0; y < rows; ++y) {
            const char* a = before_.data() + static_cast<std::size_t>(y) * line;
            const char* b = last_.data() + static_cast<std::size_t>(y) * line;
            if (std::memcmp(a, b, line) == 0) continue;
            top = std::min(top, y);
            bottom = y;
            int l = 0, r = line - 1;
            while (a[l] == b[l]) ++l;
            while (a[r] == b[r]) --r;
            left = std::min(left, l);
            right = std::max(right, r);
        }
        std::fprintf(stderr, "  change at %.1f ms: x %d-%d, y %d-%d\n", at, left / pixel,
                     right / pixel, top, bottom);
    }

    void pause_until(Clock::time_point from) const {
        std::this_thread::sleep_until(
            from + std::chrono::microseconds(static_cast<long>(poll_ms_ * 1000)));
    }

    Display* display_;
    Screen screen_;
    double poll_ms_;
    double quiet_ = 300;
    double limit_ = 3000;
    std::vector<char> last_;
    std::vector<char> before_;
    int origin_x_ = 0, origin_y_ = 0, width_ = 0, height_ = 0;
    std::optional<Rect> focus_;
    std::vector<char> target_;
    bool trace_ = std::getenv("LATENCY_PROBE_TRACE") != nullptr;
};

// Presses "ctrl+shift+k"-style keys: the modifiers down in order, the key, all up.
bool send_key(Display* display, const std::string& spec) {
    std::vector<KeyCode> codes;
    std::stringstream parts(spec);
    std::string part;
    while (std::getline(parts, part, '+')) {
        std::string name = part;
        if (name == "ctrl")
            name = "Control_L";
        else if (name == "shift")
            name = "Shift_L";
        else if (name == "alt")
            name = "Alt_L";
        const KeySym sym = XStringToKeysym(name.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (code == 0) return false;
        codes.push_back(code);
    }
    if (codes.empty()) return false;
    for (KeyCode c : codes) XTestFakeKeyEvent(display, c, True, CurrentTime);
    for (auto c = codes.rbegin(); c != codes.rend(); ++c)
        XTestFakeKeyEvent(display, *c, False, CurrentTime);
    return true;
}

void print_timing(const Timing& t, const Timing* in_focus, bool targeted) {
    const auto part = [](const Timing& x) {
        if (x.first)
            std::printf(" %.1f %.1f", *x.first, x.settled);
        else
            std::printf(" - -");
    };
    std::printf("timed");
    part(t);
    if (in_focus != nullptr) part(*in_focus);
    if (in_focus != nullptr && targeted) {
        if (in_focus->target)
            std::printf(" %.1f", *in_focus->target);
        else
            std::printf(" -");
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const double poll_ms = argc > 1 ? std::atof(argv[1]) : 1.5;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "latency_probe: cannot open the display\n");
        return 1;
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor) ||
        !XShmQueryExtension(display)) {
        std::fprintf(stderr, "latency_probe: the display has no XTest or MIT-SHM extension\n");
        return 1;
    }
    Probe probe(display, poll_ms);
    const int screen = DefaultScreen(display);
    probe.watch(0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen));

    std::string line;
    while (std::getline(std::cin, line)) {
        std::stringstream in(line);
        std::string word;
        in >> word;
        const bool timed = word == "time";
        if (timed) in >> word;
        bool ok = true;
        if (word == "region" && !timed) {
            int x = 0, y = 0, w = 0, h = 0;
            in >> x >> y >> w >> h;
            ok = w > 0 && h > 0 && probe.watch(x, y, w, h);
            std::printf(ok ? "ok\n" : "error cannot watch that region\n");
        } else if (word == "focus" && !timed) {
            std::string first;
            in >> first;
            if (first == "off") {
                probe.unfocus();
            } else {
                int x = std::atoi(first.c_str()), y = 0, w = 0, h = 0;
                in >> y >> w >> h;
                ok = probe.focus(x, y, w, h);
            }
            std::printf(ok ? "ok\n" : "error the focus is not within the region\n");
        } else if (word == "target" && !timed) {
            std::string off;
            in >> off;
            if (off == "off")
                probe.drop_target();
            else
                ok = probe.keep_target();
            std::printf(ok ? "ok\n" : "error a target needs a focus\n");
        } else if (word == "still" && !timed) {
            double quiet = 300, limit = 3000;
            in >> quiet >> limit;
            std::printf("still %.1f\n", probe.still(quiet, limit));
        } else if (word == "move" || word == "click" || word == "down" || word == "up" ||
                   word == "key" || word == "wheel") {
            int x = 0, y = 0;
            std::string key;
            if (word == "move") in >> x >> y;
            if (word == "key" || word == "wheel") in >> key;
            // The wheel is buttons 4 (up) and 5 (down) to X.
            const unsigned wheel = key == "up" ? 4 : 5;
            auto input = [&] {
                if (word == "move") XTestFakeMotionEvent(display, screen, x, y, CurrentTime);
                if (word == "click" || word == "down")
                    XTestFakeButtonEvent(display, 1, True, CurrentTime);
                if (word == "click" || word == "up")
                    XTestFakeButtonEvent(display, 1, False, CurrentTime);
                if (word == "key") ok = send_key(display, key);
                if (word == "wheel") {
                    XTestFakeButtonEvent(display, wheel, True, CurrentTime);
                    XTestFakeButtonEvent(display, wheel, False, CurrentTime);
                }
            };
            if (timed) {
                Timing in_focus;
                const Timing t = probe.time(input, &in_focus);
                if (ok) print_timing(t, probe.focused() ? &in_focus : nullptr, probe.targeted());
            } else {
                input();
                XSync(display, False);
                if (ok) std::printf("ok\n");
            }
            if (!ok) std::printf("error no such key: %s\n", key.c_str());
        } else {
            std::printf("error unknown command: %s\n", line.c_str());
        }
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
