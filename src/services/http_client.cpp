#include "services/http_client.h"

#include <memory>
#include <mutex>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorofuture.h>

namespace tessaron {
namespace {

// The one network thread. It holds the shared QNetworkAccessManager, created inside the thread on first
// use; it is stopped when the application object goes away.
struct NetworkThread {
    QThread *thread = nullptr;
    QObject *context = nullptr;
    QNetworkAccessManager *manager = nullptr;
};

std::mutex networkLock;
NetworkThread network;

void stopNetwork() {
    std::lock_guard guard(networkLock);
    if (!network.thread)
        return;
    // Replies in flight are deleted with the manager; their futures end cancelled.
    QMetaObject::invokeMethod(
        network.context, [] { delete network.context; }, Qt::BlockingQueuedConnection);
    network.thread->quit();
    network.thread->wait();
    delete network.thread;
    network = {};
}

QObject *networkContext() {
    std::lock_guard guard(networkLock);
    if (!network.thread) {
        network.thread = new QThread;
        network.thread->setObjectName(QStringLiteral("tessaron.network"));
        network.context = new QObject;
        network.context->moveToThread(network.thread);
        network.thread->start();
        qAddPostRoutine(stopNetwork);
    }
    return network.context;
}

// Errors that come from the HTTP status itself (content 2xx codes, server 4xx codes of
// QNetworkReply::NetworkError); every other error means no usable HTTP reply arrived.
bool isStatusError(QNetworkReply::NetworkError error) {
    int code = static_cast<int>(error);
    return (code >= 200 && code < 300) || (code >= 400 && code < 500);
}

void start(const std::shared_ptr<QPromise<HttpReply>> &promise, const HttpRequest &request) {
    if (!network.manager)
        network.manager = new QNetworkAccessManager(network.context);

    QNetworkRequest qrequest(QUrl::fromEncoded(QByteArray::fromStdString(request.url)));
    qrequest.setTransferTimeout(static_cast<int>(request.timeout.count()));
    qrequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, request.reloadIgnoringCache
                                                                          ? QNetworkRequest::AlwaysNetwork
                                                                          : QNetworkRequest::PreferNetwork);
    for (const auto &[name, value] : request.headers)
        qrequest.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));

    QByteArray method = QByteArray::fromStdString(request.method);
    QNetworkReply *reply =
        request.body
            ? network.manager->sendCustomRequest(qrequest, method, QByteArray::fromStdString(*request.body))
            : network.manager->sendCustomRequest(qrequest, method);

    QObject::connect(reply, &QNetworkReply::finished, reply, [promise, reply] {
        HttpReply result;
        auto error = reply->error();
        if (error == QNetworkReply::NoError || isStatusError(error)) {
            result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            result.body = reply->readAll();
        }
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
    QMetaObject::invokeMethod(
        networkContext(), [promise, request = std::move(request)] { start(promise, request); },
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
