#include "services/linux/atspi_session.h"

#include <atomic>
#include <thread>

// Qt's `signals` keyword would clash with a member of that name in GDBus's headers.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "services/linux/a11y_bus_status.h"
#include "services/log.h"

namespace tessaron {

namespace {

// One frozen app must not stall the opener: a read that takes longer than this counts as unanswered.
constexpr std::chrono::milliseconds callTimeout{800};
constexpr std::chrono::milliseconds addressLimit{1000};

// Set on a worker thread while it runs a job.
thread_local bool onWorker = false;
thread_local AtspiSession::Clock::time_point workDeadline{};

// An unreachable bus was logged, so the looks that follow do not repeat it.
std::atomic<bool> unreachableLogged{false};

void drop(GVariant *floating) {
    if (floating)
        g_variant_unref(g_variant_ref_sink(floating));
}

} // namespace

struct AtspiSession::Worker {
    std::atomic<bool> retired{false};
};

AtspiSession &AtspiSession::instance() {
    // Never destroyed: workers may still be ending when the process exits.
    static AtspiSession *session = new AtspiSession;
    return *session;
}

bool AtspiSession::post(std::function<void()> job) {
    if (onWorker) {
        job();
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        if (!worker_)
            startWorker();
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
    return true;
}

// With mutex_ held.
void AtspiSession::startWorker() {
    worker_ = std::make_shared<Worker>();
    std::thread([this, self = worker_] { loop(self); }).detach();
}

void AtspiSession::loop(std::shared_ptr<Worker> self) {
    onWorker = true;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return self->retired || !jobs_.empty(); });
            if (self->retired)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

void AtspiSession::abandonWorker() {
    {
        std::lock_guard lock(mutex_);
        if (worker_)
            worker_->retired = true;
        worker_.reset();
        if (!jobs_.empty())
            startWorker();
    }
    wake_.notify_all();
}

bool AtspiSession::startWork(Clock::time_point deadline) {
    workDeadline = deadline;
    {
        // The bus's address changes only with a new bus, and the old one's end closes the connection.
        std::lock_guard lock(mutex_);
        if (bus_ && !g_dbus_connection_is_closed(bus_))
            return true;
    }
    QString address = A11yBus::address(addressLimit);
    if (address.isEmpty())
        address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty()) {
        if (!unreachableLogged.exchange(true))
            qCWarning(logAccessibility) << "accessibility bus not reachable: org.a11y.Bus gave no address"
                                        << "and AT_SPI_BUS_ADDRESS is not set";
        return false;
    }
    const std::string wanted = address.toStdString();
    {
        std::lock_guard lock(mutex_);
        if (bus_ && address_ == wanted && !g_dbus_connection_is_closed(bus_))
            return true;
    }
    GError *error = nullptr;
    GDBusConnection *bus = g_dbus_connection_new_for_address_sync(
        wanted.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        if (!unreachableLogged.exchange(true))
            qCWarning(logAccessibility).noquote() << "accessibility bus not reachable at" << address << "("
                                                  << QString::fromUtf8(error ? error->message : "") << ")";
        g_clear_error(&error);
        return false;
    }
    unreachableLogged = false;
    qCDebug(logAccessibility).noquote() << "connected to the accessibility bus at" << address;
    // Nothing else holds the connection: the process must not exit when it closes.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    std::lock_guard lock(mutex_);
    // A worker left behind may still use the old connection through its own reference.
    if (bus_)
        g_object_unref(bus_);
    bus_ = bus;
    address_ = wanted;
    return true;
}

GVariant *AtspiSession::call(const std::string &destination, const std::string &path, const char *interface,
                             const char *method, GVariant *parameters, const char *replyType) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(workDeadline - Clock::now());
    const std::chrono::milliseconds timeout = std::min(callTimeout, left);
    GDBusConnection *bus = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (bus_)
            bus = G_DBUS_CONNECTION(g_object_ref(bus_));
    }
    if (!bus || timeout.count() <= 0) {
        drop(parameters);
        if (bus)
            g_object_unref(bus);
        return nullptr;
    }
    GError *error = nullptr;
    GVariant *reply =
        g_dbus_connection_call_sync(bus, destination.c_str(), path.c_str(), interface, method, parameters,
                                    replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, int(timeout.count()), nullptr, &error);
    g_clear_error(&error);
    g_object_unref(bus);
    return reply;
}

unsigned AtspiSession::processOf(const std::string &busName) {
    GVariant *reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", busName.c_str()), "(u)");
    if (!reply)
        return 0;
    guint32 pid = 0;
    g_variant_get(reply, "(u)", &pid);
    g_variant_unref(reply);
    return pid;
}

} // namespace tessaron
