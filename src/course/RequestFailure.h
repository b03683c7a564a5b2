#pragma once
// Why one of the program's own HTTPS requests failed, in a small fixed set of
// causes, with the words shown to people (French) and the technical detail
// kept for the log. Shared by the viewer and the publishers' checker so that
// both name a failure the same way.
#include <QString>

enum class FailureCause {
    None,
    NoNetwork,
    ConnectionRefused,
    TimedOut,
    CertificateUntrusted,
    CertificateExpired,
    CertificateWrongName,
    TlsHandshake,
    AccountRefused,
    ProxyRefused,
    NotFound,
    ServerError,
    TooLarge,
    Malformed
};

// Short wording, lower case, to follow a colon: "connexion refusée".
QString failureText(FailureCause cause);
// What the learner can do about it, as a sentence: "Vérifiez votre connexion réseau".
QString failureAdvice(FailureCause cause);

constexpr int kNoTransfer = -1; // the request never started; curlText says why

// What one finished transfer tells about itself; filled by the HTTP client.
struct TransferOutcome {
    QString host;              // of the requested address (never its user information)
    int port = 0;
    QString proxyHost;         // empty when no proxy was used
    int proxyPort = 0;
    int curlCode = 0;          // CURLcode of the transfer, 0 when it completed, kNoTransfer when none began
    QString curlText;          // libcurl's message about it (never holds a password)
    long tlsVerifyResult = 0;  // X509 verification result (0: verified or not checked)
    long proxyConnectCode = 0; // the proxy's answer to CONNECT, 0 when none
    int osErrno = 0;           // the system's error of the last connect attempt
    int status = 0;            // last status line's code, 0 when none could be read
    QString reason;            // its reason phrase
    bool bodyTooLarge = false;
    qint64 maxBodyBytes = 0;
};

// The cause of a transfer that did not succeed (never None for a failure). A request
// that never started (kNoTransfer) gets its cause from the client, which knows why.
FailureCause classifyFailure(const TransferOutcome &outcome);
// "content.example.org:443, code 7 : Failed to connect ..." or "…:443, HTTP 401 Unauthorized",
// for the log.
QString failureDetail(const TransferOutcome &outcome);

// The cause of a page that the browser engine could not load, from its network
// error code (negative, as the engine reports it); None when the failure is not
// a network or certificate one (an aborted load, an HTTP status, ...).
FailureCause classifyPageError(int netError);
