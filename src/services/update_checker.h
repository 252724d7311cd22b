#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

namespace tessaron {

// Looks for a newer release in the product's release repository.
struct UpdateChecker {
    // Downloads one resource: the body, or none on any failure. Callable from any thread.
    using Fetch = std::function<QCoro::Task<std::optional<QByteArray>>(QUrl)>;

    Fetch fetch;

    explicit UpdateChecker(Fetch fetch);

    // The latest release's version (its "tag_name" without one leading v/V) when it is newer than
    // `than`; none otherwise and on every failure. Never fails. The record is copied into the operation.
    QCoro::Task<std::optional<QString>> newerVersion(QString than) const;

    // The instance the app uses: GET with "Accept: application/vnd.github+json", a time-out of
    // 15 seconds (tests pass less) and the body only for status 200.
    static UpdateChecker live(std::chrono::milliseconds timeout = std::chrono::milliseconds(15000));

    // The latest-release resource (TESSARON_RELEASES_URL replaces it).
    static QUrl latestReleaseURL();
    // The product's download page.
    static QUrl downloadPage();
};

} // namespace tessaron
