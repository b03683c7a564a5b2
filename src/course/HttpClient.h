#pragma once
// The program's own HTTPS requests (content server, version list), over libcurl.
//
// Each get() is a request of its own, with the proxy settings taken afresh,
// but consecutive requests share open connections and TLS sessions.
// Success exactly when the whole body arrived, the status is 200 and the last
// status line's reason phrase is exactly "OK". A status line is the first line
// of an answer's header block ("HTTP/1.1 200 OK"); header lines and trailers
// that look like one do not count. Never throws, never hangs past
// the time-outs.
#include "common/ProxyData.h"
#include "course/RequestFailure.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <functional>
#include <memory>

struct HttpOptions {
    int connectTimeoutS = 8;
    int timeoutS = 60;
    QString caFile;                              // extra trusted authorities (PEM), besides the system's
    qint64 maxBodyBytes = 64LL * 1024 * 1024;    // a larger body is a failure
    QByteArrayList headers;                      // sent with every request ("Purpose: prefetch")
};

struct HttpResult {
    bool ok = false;     // status 200, reason "OK", whole body
    int status = 0;      // of the last status line, 0 when none arrived
    QString reason;      // reason phrase of the last status line
    QByteArray body;     // what arrived (may be partial on failure)
    bool bodyTooLarge = false; // failed because the body passed maxBodyBytes
    QString error;       // developer diagnostics; never shown to the learner, never holds a password
    FailureCause cause = FailureCause::None; // why it failed; None exactly when ok
    QString detail;      // for the log: host:port, libcurl's code and message or the status line; no password
};

class HttpClient {
public:
    explicit HttpClient(const HttpOptions &options = HttpOptions());
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    void setOptions(const HttpOptions &options);
    const HttpOptions &options() const;

    // One GET. Basic authentication when user is not empty, sent with the request
    // (no first try without it). The proxy is used only when proxy.inUse();
    // otherwise no proxy at all, whatever the environment says. maxBodyBytes < 0:
    // the options' limit.
    HttpResult get(const QString &url, const ProxyData &proxy, const QString &user = QString(),
                   const QString &password = QString(), qint64 maxBodyBytes = -1);

    // A learner's operation (start-up, a course load, a retry) waits on a silent
    // server once: after a request timed out or was refused, later requests to the
    // same server (or through the same proxy) fail at once with the same cause,
    // until the next operation begins.
    void beginOperation();

    // Told while a request has waited a second or more: the server's name and the
    // whole seconds waited, at every new second; then once with 0 when it ends.
    // Called from inside get(), on its thread; it must not run the event loop.
    using WaitObserver = std::function<void(const QString &server, int seconds)>;
    void setWaitObserver(WaitObserver observer);

    // Told as each request is about to go out, on the caller's thread, which then
    // waits for the answer (the window paints its status line first).
    void setRequestObserver(std::function<void()> observer);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
