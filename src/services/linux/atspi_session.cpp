#include "services/linux/atspi_session.h"

#include <chrono>
#include <utility>

#include <atspi/atspi.h>

#include <QByteArray>

#include "services/linux/a11y_bus_status.h"
#include "services/log.h"

namespace tessaron {

namespace {

// libatspi's default of 25 s per call would let one frozen app stall the opener for minutes.
constexpr int callTimeoutMs = 800;
constexpr std::chrono::milliseconds addressLimit{1000};

// Worker thread only: an unreachable bus was logged, so the looks that follow do not repeat it.
bool unreachableLogged = false;

} // namespace

AtspiSession &AtspiSession::instance() {
    // Never destroyed: the worker and the library's connections live as long as the process.
    static AtspiSession *session = new AtspiSession;
    return *session;
}

AtspiSession::AtspiSession() {
    std::thread worker([this] { loop(); });
    workerId_ = worker.get_id();
    worker.detach();
}

void AtspiSession::post(std::function<void()> job) {
    if (std::this_thread::get_id() == workerId_) {
        job();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void AtspiSession::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

bool AtspiSession::ready() {
    QString address = A11yBus::address(addressLimit);
    if (address.isEmpty())
        address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty()) {
        if (!std::exchange(unreachableLogged, true))
            qCWarning(logAccessibility) << "accessibility bus not reachable: org.a11y.Bus gave no address"
                                        << "and AT_SPI_BUS_ADDRESS is not set";
        return false;
    }
    const std::string wanted = address.toStdString();
    if (initialized_ && (wanted != address_ || restart_)) {
        // The bus launcher was restarted: the old connection leads nowhere.
        atspi_exit();
        initialized_ = false;
        restart_ = false;
    }
    if (!initialized_) {
        // libatspi reads the address from here before trying X11 or the session bus (which can block).
        qputenv("AT_SPI_BUS_ADDRESS", QByteArray::fromStdString(wanted));
        atspi_set_timeout(callTimeoutMs, 0);
        const int rc = atspi_init();
        if (rc != 0 && rc != 1) {
            // After a failed start any other call would abort the process; exit makes a retry safe.
            atspi_exit();
            if (!std::exchange(unreachableLogged, true))
                qCWarning(logAccessibility).noquote() << "accessibility bus not reachable at" << address
                                                      << "(libatspi could not start:" << rc << ")";
            return false;
        }
        unreachableLogged = false;
        qCDebug(logAccessibility).noquote() << "connected to the accessibility bus at" << address;
        initialized_ = true;
        ++generation_;
        address_ = wanted;
        // The library attaches its bus to the default GLib context, which Qt's main loop may run; move it
        // to a context of this thread so its messages are handled here and nowhere else.
        if (!context_)
            context_ = g_main_context_new();
        atspi_set_main_context(context_);
        // No caching: every answer comes from the app, so a menu that just opened is seen as it is.
        if (AtspiAccessible *desktop = atspi_get_desktop(0)) {
            atspi_accessible_set_cache_mask(desktop, ATSPI_CACHE_NONE);
            g_object_unref(desktop);
        }
    }
    pump();
    return true;
}

void AtspiSession::pump() {
    if (!context_)
        return;
    while (g_main_context_iteration(context_, FALSE)) {
    }
}

} // namespace tessaron
