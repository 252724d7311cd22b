#include "services/command_socket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QDir>
#include <QMetaObject>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "core/command_request.h"
#include "services/linux/socket_loop.h"

namespace tessaron {

namespace {

std::error_code errnoError(int code) {
    return {code, std::generic_category()};
}

// Creates every missing folder of `dir`, each with mode 0700; existing folders stay as they are.
std::error_code makeFolders(const std::string &dir) {
    if (dir.empty())
        return {};
    std::size_t from = 0;
    for (;;) {
        const std::size_t slash = dir.find('/', from + 1);
        const std::string prefix = dir.substr(0, slash);
        if (!prefix.empty() && prefix != "/") {
            if (::mkdir(prefix.c_str(), 0700) == 0) {
                ::chmod(prefix.c_str(), 0700); // the umask may have taken bits away
            } else if (errno != EEXIST) {
                return errnoError(errno);
            } else {
                struct stat info {};
                if (::stat(prefix.c_str(), &info) != 0)
                    return errnoError(errno);
                if (!S_ISDIR(info.st_mode))
                    return errnoError(ENOTDIR);
            }
        }
        if (slash == std::string::npos)
            return {};
        from = slash;
    }
}

sockaddr_un addressOf(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), std::min(path.size() + 1, sizeof address.sun_path));
    return address;
}

// Whether a server listens at `path`: another copy of the application with the same home (a second
// login, another display) that must keep its socket. A full backlog counts as listening.
bool someoneListens(const std::string &path) {
    if (path.empty() || path.size() + 1 > sizeof(sockaddr_un::sun_path))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_un address = addressOf(path);
    const bool listening = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 ||
                           errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return listening;
}

// Runs on the constructing thread: awaits the handler and gives its reply to the loop (SocketLoop::reply).
QCoro::Task<> answerOnOwnerThread(CommandSocket::Handler handler, QString command,
                                  std::weak_ptr<SocketLoop> loop, std::uint64_t connection) {
    std::string line;
    try {
        line = CommandRequest::replyLine(co_await handler(std::move(command)));
    } catch (...) {
        line = CommandRequest::failureLine();
    }
    if (auto live = loop.lock())
        live->reply(connection, std::move(line));
}

} // namespace

QString CommandSocket::defaultPath() {
    return QDir::homePath() + QStringLiteral("/.tessaron/app.sock");
}

CommandSocket::CommandSocket(QString path, Handler handler)
    : path_(std::move(path)), handler_(std::move(handler)), context_(std::make_unique<QObject>()) {}

CommandSocket::~CommandSocket() {
    loop_.reset();
    stopped_.clear();
}

std::error_code CommandSocket::start() {
    if (fd_ >= 0)
        return {};
    const std::string path = path_.toStdString();
    if (path.empty())
        return errnoError(ENOENT);

    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) {
        if (auto error = makeFolders(path.substr(0, slash == 0 ? 1 : slash)))
            return error;
    }
    // A live socket is not ours to replace; a stale one (nobody answers) is.
    if (someoneListens(path))
        return errnoError(EADDRINUSE);
    ::unlink(path.c_str());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errnoError(errno);

    if (path.size() + 1 > maxPathBytes) {
        ::close(fd);
        return errnoError(ENAMETOOLONG);
    }
    const sockaddr_un address = addressOf(path);

    // On Linux the file takes the socket's own mode at bind time, so it is never wider than 0600.
    ::fchmod(fd, 0600);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int code = errno;
        ::close(fd);
        return errnoError(code);
    }
    ::chmod(path.c_str(), 0600);
    struct stat bound {};
    if (::stat(path.c_str(), &bound) != 0) {
        const int code = errno;
        ::close(fd);
        return errnoError(code);
    }
    if (::listen(fd, backlog) != 0) {
        const int code = errno;
        ::close(fd);
        return errnoError(code);
    }

    std::error_code error;
    auto loop = SocketLoop::start(
        fd, {receiveTimeout_, maxRequestBytes, receiveChunkBytes},
        [this](std::weak_ptr<SocketLoop> loop, std::uint64_t connection, std::string request) {
            return dispatch(std::move(loop), connection, std::move(request));
        },
        error);
    if (!loop)
        return error;
    loop_ = std::move(loop);
    fd_ = fd;
    boundFile_ = {std::uint64_t(bound.st_dev), std::uint64_t(bound.st_ino)};
    return {};
}

void CommandSocket::stop() {
    if (loop_) {
        loop_->closeListener();
        stopped_.push_back(std::move(loop_));
    }
    fd_ = -1;
    // Only our own file goes: another copy may have replaced it since, or may be listening there.
    const std::string path = path_.toStdString();
    struct stat info {};
    bool ours = false;
    if (boundFile_)
        ours = ::lstat(path.c_str(), &info) == 0 && std::uint64_t(info.st_dev) == boundFile_->first &&
               std::uint64_t(info.st_ino) == boundFile_->second;
    else
        ours = !someoneListens(path);
    boundFile_.reset();
    if (ours)
        ::unlink(path.c_str());
}

// On the loop thread. A bad request is answered at once; a command joins the queue for the handler's thread.
// Only the first command of a batch posts an event: under load one wake-up of that thread serves many.
std::optional<std::string> CommandSocket::dispatch(std::weak_ptr<SocketLoop> loop, std::uint64_t connection,
                                                   std::string request) {
    auto cmd = CommandRequest::command(request);
    if (!cmd)
        return CommandRequest::badRequestLine();
    bool first = false;
    {
        std::lock_guard lock(queueMutex_);
        first = queue_.empty();
        queue_.push_back({std::move(*cmd), std::move(loop), connection});
    }
    if (first)
        QMetaObject::invokeMethod(
            context_.get(), [this] { answerQueued(); }, Qt::QueuedConnection);
    return std::nullopt;
}

// On the constructing thread (the posted call dies with context_, so `this` is alive).
void CommandSocket::answerQueued() {
    std::vector<Queued> batch;
    {
        std::lock_guard lock(queueMutex_);
        batch.swap(queue_);
    }
    for (Queued &queued : batch)
        answerOnOwnerThread(handler_, QString::fromStdString(queued.command), std::move(queued.loop),
                            queued.connection);
}

} // namespace tessaron
