#include "services/http_client.h"

#include <algorithm>
#include <memory>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include "services/log.h"

namespace tessaron {
namespace {

// The shared QNetworkAccessManager, on the application's thread: Qt runs the HTTP connections, and the
// waiting on them, on a thread of its own ("Qt HTTP thread"), so this thread only starts requests and
// takes the bytes that arrived. Deleted before the application object goes away.
QNetworkAccessManager *manager = nullptr;

void stopNetwork() {
    // Replies in flight are deleted with the manager; their futures end cancelled.
    delete manager;
    manager = nullptr;
}

// Errors that come from the HTTP status itself (content 2xx codes, server 4xx codes of
// QNetworkReply::NetworkError); every other error means no usable HTTP reply arrived.
bool isStatusError(QNetworkReply::NetworkError error) {
    int code = static_cast<int>(error);
    return (code >= 200 && code < 300) || (code >= 400 && code < 500);
}

// The body of one reply as read so far, never more than maxReplyBytes + 1.
struct InFlight {
    QByteArray body;
    bool tooLarge = false;
    bool timedOut = false;
    QElapsedTimer clock;
};

// One line per request in tessaron.network: the method, the address without its query (which carries
// identifiers), the status or why there is none, the time. Never a header or a body.
void logEnd(const QString &method, const QUrl &url, QNetworkReply::NetworkError error, int status,
            const InFlight &state) {
    const QString where =
        url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toDisplayString();
    const qint64 ms = state.clock.elapsed();
    if (state.timedOut) {
        qCWarning(logNetwork).noquote() << method << where << "timed out after" << ms << "ms";
    } else if (state.tooLarge) {
        qCWarning(logNetwork).noquote() << method << where << "failed: reply over"
                                        << HttpClient::maxReplyBytes << "bytes, after" << ms << "ms";
    } else if (status == 0) {
        // The error's name, not its text: Qt's text repeats the whole address, query and all.
        const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
        qCWarning(logNetwork).noquote()
            << method << where << "failed: no reply"
            << QStringLiteral("(%1)").arg(QLatin1String(name ? name : "?")) << "after" << ms << "ms";
    } else if (status >= 400) {
        qCWarning(logNetwork).noquote()
            << method << where << "failed: status" << status << "after" << ms << "ms";
    } else {
        qCDebug(logNetwork).noquote() << method << where << "status" << status << "in" << ms << "ms";
    }
}

void start(const std::shared_ptr<QPromise<HttpReply>> &promise, const HttpRequest &request) {
    if (!manager) {
        manager = new QNetworkAccessManager;
        qAddPostRoutine(stopNetwork);
    }

    QNetworkRequest qrequest(QUrl::fromEncoded(QByteArray::fromStdString(request.url)));
    qrequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, request.reloadIgnoringCache
                                                                          ? QNetworkRequest::AlwaysNetwork
                                                                          : QNetworkRequest::PreferNetwork);
    for (const auto &[name, value] : request.headers)
        qrequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));

    QByteArray method = QByteArray::fromStdString(request.method);
    QNetworkReply *reply =
        request.body ? manager->sendCustomRequest(qrequest, method, QByteArray::fromStdString(*request.body))
                     : manager->sendCustomRequest(qrequest, method);
    // Qt buffers no more than this ahead of our reads, so a flood never piles up inside the reply.
    reply->setReadBufferSize(HttpClient::maxReplyBytes);

    // The time-out bounds the whole request, not only the gaps between bytes: a reply that trickles in
    // is cut off like a silent one. The timer is the reply's child and goes with it.
    auto state = std::make_shared<InFlight>();
    auto *clock = new QTimer(reply);
    clock->setSingleShot(true);
    clock->setTimerType(Qt::PreciseTimer);
    QObject::connect(clock, &QTimer::timeout, reply, [reply, state] {
        state->timedOut = true;
        reply->abort();
    });
    state->clock.start();
    clock->start(std::max(request.timeout, std::chrono::milliseconds(0)));

    const auto take = [reply, state] {
        if (state->tooLarge)
            return;
        const QByteArray chunk = reply->read(HttpClient::maxReplyBytes + 1 - state->body.size());
        state->body += chunk;
        if (state->body.size() > HttpClient::maxReplyBytes) {
            state->tooLarge = true;
            state->body.clear();
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, state] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > HttpClient::maxReplyBytes) {
            state->tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [promise, reply, state, take, methodName = QString::fromStdString(request.method)] {
                         HttpReply result;
                         auto error = reply->error();
                         if (!state->tooLarge && (error == QNetworkReply::NoError || isStatusError(error))) {
                             take();
                             if (!state->tooLarge) {
                                 result.status =
                                     reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                                 result.body = std::move(state->body);
                             }
                         }
                         logEnd(methodName, reply->url(), error, result.status, *state);
                         promise->addResult(std::move(result));
                         promise->finish();
                         reply->deleteLater();
                     });
}

} // namespace

namespace HttpClient {

QFuture<HttpReply> perform(HttpRequest request) {
    auto promise = std::make_shared<QPromise<HttpReply>>();
    QFuture<HttpReply> future = promise->future();
    promise->start();
    // Queued, so that the caller may be on any thread and the request starts on the application's.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [promise, request = std::move(request)] { start(promise, request); },
        Qt::QueuedConnection);
    return future;
}

QCoro::Task<HttpReply> send(HttpRequest request) {
    QFuture<HttpReply> future = perform(std::move(request));
    co_await future;
    if (future.isCanceled() || future.resultCount() == 0)
        co_return HttpReply{};
    co_return future.result();
}

} // namespace HttpClient
} // namespace tessaron
