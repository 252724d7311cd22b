#include "support/a11y_desktop.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace tessaron::testing {

namespace {

using namespace std::chrono_literals;

// Process ids to stop when the process is interrupted; written before the handlers can run.
constexpr int maxRegistered = 64;
volatile sig_atomic_t registeredCount = 0;
pid_t registered[maxRegistered];

void registerPid(pid_t pid) {
    if (registeredCount < maxRegistered) {
        registered[registeredCount] = pid;
        registeredCount = registeredCount + 1;
    }
}

void onInterrupt(int signal) {
    for (int i = registeredCount - 1; i >= 0; --i) {
        if (registered[i] > 0)
            ::kill(registered[i], SIGTERM);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installInterruptHandlers() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (int s : {SIGINT, SIGTERM, SIGHUP})
        std::signal(s, onInterrupt);
}

pid_t parentOf(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? pid_t(fields[1].toInt()) : 0;
}

// Every descendant of `root`, children before their own children.
std::vector<pid_t> descendantsOf(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> all; // pid, parent
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const pid_t pid = pid_t(name.toInt(&ok));
        if (ok)
            all.emplace_back(pid, parentOf(pid));
    }
    std::vector<pid_t> out;
    std::vector<pid_t> frontier = {root};
    while (!frontier.empty()) {
        std::vector<pid_t> next;
        for (const auto &[pid, parent] : all) {
            if (std::find(frontier.begin(), frontier.end(), parent) != frontier.end())
                next.push_back(pid);
        }
        out.insert(out.end(), next.begin(), next.end());
        frontier = std::move(next);
    }
    return out;
}

bool alive(pid_t pid) {
    return ::kill(pid, 0) == 0;
}

QDBusMessage a11yBusCall(const QString &interface, const QString &method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                          interface, method);
}

} // namespace

Child spawn(const std::vector<std::string> &argv) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return {};
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Dies with the test process, however that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        ::dup2(out[1], STDOUT_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return {};
    }
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    registerPid(pid);
    return Child(pid, out[0]);
}

Child &Child::operator=(Child &&o) noexcept {
    if (this != &o) {
        stop();
        pid_ = std::exchange(o.pid_, -1);
        outFd_ = std::exchange(o.outFd_, -1);
        output_ = std::move(o.output_);
        waitStatus_ = std::exchange(o.waitStatus_, std::nullopt);
    }
    return *this;
}

bool Child::running() const {
    if (pid_ <= 0 || waitStatus_)
        return false;
    int status = 0;
    const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    if (reaped == pid_)
        waitStatus_ = status;
    return reaped == 0;
}

std::optional<int> Child::waitForExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < end)
        readFor(20ms);
    readFor(0ms);
    if (!waitStatus_ || !WIFEXITED(*waitStatus_))
        return std::nullopt;
    return WEXITSTATUS(*waitStatus_);
}

void Child::readFor(std::chrono::milliseconds wait) {
    if (outFd_ < 0)
        return;
    pollfd p{outFd_, POLLIN, 0};
    if (::poll(&p, 1, int(wait.count())) <= 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(outFd_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        output_.append(buffer, std::size_t(n));
    }
}

bool Child::hasLine(const std::string &line) {
    readFor(0ms);
    return ("\n" + output_).find("\n" + line + "\n") != std::string::npos;
}

bool Child::waitForLine(const std::string &line, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!hasLine(line)) {
        if (std::chrono::steady_clock::now() >= end || !running())
            return hasLine(line);
        readFor(50ms);
    }
    return true;
}

bool Child::waitForText(const std::string &text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        readFor(0ms);
        if (output_.find(text) != std::string::npos)
            return true;
        if (std::chrono::steady_clock::now() >= end || !running())
            return false;
        readFor(50ms);
    }
}

std::string Child::firstLine(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (output_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end && running())
        readFor(50ms);
    readFor(0ms);
    const std::size_t newline = output_.find('\n');
    return newline == std::string::npos ? std::string() : output_.substr(0, newline);
}

void Child::stop() {
    // A process already reaped is gone, and its id may belong to another one by now.
    if (pid_ > 0 && running()) {
        std::vector<pid_t> family = descendantsOf(pid_);
        family.insert(family.begin(), pid_);
        for (pid_t p : family)
            ::kill(p, SIGTERM);
        const auto end = std::chrono::steady_clock::now() + 3s;
        while (running() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        for (pid_t p : family) {
            if (p == pid_ ? running() : alive(p))
                ::kill(p, SIGKILL);
        }
        if (!waitStatus_) {
            int status = 0;
            if (::waitpid(pid_, &status, 0) == pid_)
                waitStatus_ = status;
        }
    }
    pid_ = -1;
    if (outFd_ >= 0) {
        ::close(outFd_);
        outFd_ = -1;
    }
}

std::unique_ptr<A11yDesktop> A11yDesktop::start(QString *why, bool *noDisplay) {
    *noDisplay = false;
    installInterruptHandlers();
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        *noDisplay = true;
        *why = QStringLiteral("no display server: Xvfb is not installed (scripts/install-deps installs it)");
        return nullptr;
    }
    std::unique_ptr<A11yDesktop> desktop(new A11yDesktop);
    const QString root = desktop->dir_.path();
    for (const char *sub : {"home", "runtime", "config", "data/applications"})
        QDir().mkpath(root + "/" + sub);
    QFile::setPermissions(root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", (root + "/home").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + "/runtime").toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (root + "/data").toUtf8());
    qunsetenv("AT_SPI_BUS_ADDRESS");
    // Desktop settings in memory: the launcher keeps IsEnabled there, and the dconf service would replay
    // earlier values late.
    qputenv("GSETTINGS_BACKEND", "memory");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    // Apps started here draw on the private X server (the test environment asks for offscreen).
    qputenv("QT_QPA_PLATFORM", "xcb");

    // 1. The X server; -displayfd picks a free display and prints its number when ready.
    desktop->xvfb_ = spawn({xvfb.toStdString(), "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten",
                            "tcp", "-noreset"});
    const std::string number = desktop->xvfb_.firstLine(15s);
    if (number.empty()) {
        *noDisplay = true;
        *why = QStringLiteral("no display server: Xvfb did not start");
        return nullptr;
    }
    desktop->display_ = ":" + QString::fromStdString(number);
    qputenv("DISPLAY", desktop->display_.toUtf8());

    // 2. A private session bus.
    desktop->sessionBus_ =
        spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"});
    const std::string address = desktop->sessionBus_.firstLine(10s);
    if (address.empty()) {
        *why = QStringLiteral("dbus-daemon did not start");
        return nullptr;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(address));

    // 3. The accessibility bus launcher, which starts the accessibility bus at once.
    QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
    if (!QFile::exists(launcher))
        launcher = QStandardPaths::findExecutable(QStringLiteral("at-spi-bus-launcher"));
    if (launcher.isEmpty()) {
        *why = QStringLiteral("at-spi-bus-launcher is not installed (package at-spi2-core)");
        return nullptr;
    }
    desktop->launcher_ = spawn({launcher.toStdString(), "--launch-immediately"});
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Wait for our launcher to own its name before calling it: a call to an unowned name would have the
    // session bus start a second launcher of its own.
    QDBusMessage hasOwner = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    hasOwner << QStringLiteral("org.a11y.Bus");
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        const QDBusMessage owned = bus.call(hasOwner, QDBus::Block, 500);
        if (owned.type() == QDBusMessage::ReplyMessage && owned.arguments().value(0).toBool()) {
            const QDBusMessage reply = bus.call(a11yBusCall("org.a11y.Bus", "GetAddress"), QDBus::Block, 500);
            up = reply.type() == QDBusMessage::ReplyMessage &&
                 !reply.arguments().value(0).toString().isEmpty();
        }
        if (!up)
            std::this_thread::sleep_for(100ms);
    }
    if (!up) {
        *why = QStringLiteral("the accessibility bus did not come up");
        return nullptr;
    }
    // The launcher's own bus daemon is not our child: note it for the interrupt handler too.
    for (pid_t p : descendantsOf(desktop->launcher_.pid()))
        registerPid(p);

    // 4. Accessibility on, before any app starts (Qt apps join only if it is on when they start).
    if (!desktop->setA11yEnabled(true)) {
        *why = QStringLiteral("could not set org.a11y.Status.IsEnabled");
        return nullptr;
    }
    return desktop;
}

bool A11yDesktop::setA11yEnabled(bool enabled) {
    QDBusMessage set = a11yBusCall("org.freedesktop.DBus.Properties", "Set");
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
        << QVariant::fromValue(QDBusVariant(enabled));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.call(set, QDBus::Block, 2000).type() != QDBusMessage::ReplyMessage)
        return false;
    // The launcher stores the switch in the desktop settings and follows their change notices, which
    // arrive late and may replay an earlier value: wait until it reports the new one steadily.
    QDBusMessage get = a11yBusCall("org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    int steady = 0;
    for (int i = 0; i < 200 && steady < 5; ++i) {
        const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
        const bool same = reply.type() == QDBusMessage::ReplyMessage &&
                          reply.arguments().value(0).value<QDBusVariant>().variant().toBool() == enabled;
        steady = same ? steady + 1 : 0;
        std::this_thread::sleep_for(100ms);
    }
    return steady >= 5;
}

Child A11yDesktop::launch(const QString &program, const QStringList &args) {
    std::vector<std::string> argv = {program.toStdString()};
    for (const QString &a : args)
        argv.push_back(a.toStdString());
    return spawn(argv);
}

A11yDesktop::~A11yDesktop() {
    // Reverse order of start; each stop takes the child's own descendants with it.
    launcher_.stop();
    sessionBus_.stop();
    xvfb_.stop();
}

} // namespace tessaron::testing
