#pragma once

#include "core/http_request.h"

#include <QByteArray>
#include <QFuture>

#include <qcoro/qcorotask.h>

namespace tessaron {

struct HttpReply {
    // The HTTP status, 0 when no HTTP reply arrived (refused, unreachable, timed out, cancelled).
    int status = 0;
    QByteArray body;
};

// The process-wide HTTP client. Requests start on the application's thread and their connections run on
// Qt's HTTP thread, so neither the caller nor the main thread ever waits for the network. Every failure
// ends in a reply with its status (0 for transport errors, time-outs and bodies over maxReplyBytes), and
// each request ends in one line of the tessaron.network log (silent by default): a warning when it failed,
// debug otherwise.
namespace HttpClient {

// The most of a reply body that is read. A longer body (by its Content-Length or by what arrives) ends
// the request as a failure at once, so a server that never stops sending costs no memory.
inline constexpr qsizetype maxReplyBytes = 256 * 1024;

// Starts the request and returns at once. The future finishes when the reply is complete or the
// request's time-out has passed since it started, however the bytes came in until then.
QFuture<HttpReply> perform(HttpRequest request);

// Awaits perform() from a thread that runs an event loop (the main thread).
QCoro::Task<HttpReply> send(HttpRequest request);

} // namespace HttpClient
} // namespace tessaron
