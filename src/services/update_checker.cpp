#include "services/update_checker.h"

#include "core/version_compare.h"
#include "services/http_client.h"
#include "services/log.h"
#include "services/settings.h"

namespace tessaron {
namespace {

QCoro::Task<std::optional<QByteArray>> fetchOK(QUrl url, std::chrono::milliseconds timeout) {
    HttpRequest request;
    request.url = url.toEncoded().toStdString();
    request.headers = {{"Accept", "application/vnd.github+json"}};
    request.timeout = timeout;
    HttpReply reply = co_await HttpClient::send(std::move(request));
    if (reply.status != 200)
        co_return std::nullopt;
    co_return reply.body;
}

QCoro::Task<std::optional<QString>> newerWith(UpdateChecker self, QString than) {
    std::optional<QByteArray> body;
    try {
        body = co_await self.fetch(UpdateChecker::latestReleaseURL());
    } catch (...) {
        qCWarning(logNetwork) << "update check failed: the download ended in an error";
        co_return std::nullopt;
    }
    // A download that failed was logged where it failed.
    if (!body)
        co_return std::nullopt;
    auto tag = VersionCompare::newerReleaseTag(body->toStdString(), than.toStdString());
    if (!tag) {
        qCDebug(logNetwork).noquote() << "update check: nothing newer than" << than;
        co_return std::nullopt;
    }
    qCInfo(logNetwork).noquote() << "update check: release" << QString::fromStdString(*tag) << "is newer than"
                                 << than;
    co_return QString::fromStdString(*tag);
}

} // namespace

UpdateChecker::UpdateChecker(Fetch fetch) : fetch(std::move(fetch)) {}

QCoro::Task<std::optional<QString>> UpdateChecker::newerVersion(QString than) const {
    return newerWith(*this, std::move(than));
}

UpdateChecker UpdateChecker::live(std::chrono::milliseconds timeout) {
    return UpdateChecker([timeout](QUrl url) { return fetchOK(std::move(url), timeout); });
}

QUrl UpdateChecker::latestReleaseURL() {
    return Settings::releasesURL();
}

QUrl UpdateChecker::downloadPage() {
    return QUrl(QString::fromLatin1(Settings::downloadPage));
}

} // namespace tessaron
