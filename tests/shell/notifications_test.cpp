// Notifications reach the desktop's notification service on the session bus,
// here a private bus with a stand-in service; a missing service is ignored.
#include "shell/notifications.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>
#include <cstdlib>
#include <utility>

#include "shell/event_pump.hpp"

using tidemark::testing::pump_until;

namespace {

class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
  public:
    struct Shown {
        QString app, icon, title, body;
        QVariantMap hints;
    };
    std::vector<Shown> shown;

  public slots:
    uint Notify(const QString& app, uint, const QString& icon, const QString& title,
                const QString& body, const QStringList&, const QVariantMap& hints, int) {
        shown.push_back({app, icon, title, body, hints});
        return static_cast<uint>(shown.size());
    }
};

// A session bus of the test's own, ended with the test.
class PrivateBus {
  public:
    PrivateBus() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 3);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 2);
            ::execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--print-address=3",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char c = 0;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
        ::close(fds[0]);
        if (address_.empty() && pid_ > 0) {
            int status = 0;
            const pid_t pid = std::exchange(pid_, -1);
            if (::waitpid(pid, &status, WNOHANG) == 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, &status, 0);
            }
            failure_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                           ? "dbus-daemon could not be run (Debian's dbus is not installed)"
                           : "dbus-daemon ended before it gave its address";
        }
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& address() const { return address_; }
    // Why there is no bus, when there is none.
    const std::string& failure() const { return failure_; }

  private:
    pid_t pid_ = -1;
    std::string address_;
    std::string failure_;
};

}  // namespace

TEST(Notifications, GoToTheSessionBusAndAMissingServiceIsIgnored) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().empty()) << bus.failure();
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char name[] = "test_shell";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    tidemark::shell::Notifications notifications(nullptr);
    // Nobody serves notifications yet: nothing happens, nothing breaks.
    notifications.notify("Welcome back", "nobody hears this");
    pump_until([] { return false; }, std::chrono::milliseconds(200));

    auto service = QDBusConnection::connectToBus(QString::fromStdString(bus.address()), "service");
    FakeNotificationService fake;
    ASSERT_TRUE(service.registerObject("/org/freedesktop/Notifications", &fake,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));

    notifications.notify("Marrowfen Tidemark", "Time to look over your day.");
    ASSERT_TRUE(pump_until([&] { return !fake.shown.empty(); }));
    ASSERT_EQ(fake.shown.size(), 1u);
    EXPECT_EQ(fake.shown[0].app, "Marrowfen Tidemark");
    // The program's icon and desktop entry, as the notification server finds them.
    EXPECT_EQ(fake.shown[0].icon, "com.marrowfen.tidemark");
    EXPECT_EQ(fake.shown[0].hints.value("desktop-entry").toString(), "com.marrowfen.tidemark");
    EXPECT_EQ(fake.shown[0].title, "Marrowfen Tidemark");
    EXPECT_EQ(fake.shown[0].body, "Time to look over your day.");
}

#include "notifications_test.moc"
