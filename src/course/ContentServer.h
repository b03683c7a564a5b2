#pragma once
// Access to the content server: the content root chosen on the command line,
// the server's enciphered name and credentials, browser addresses, and the
// text reads (existence check, then GET) that every loader uses.
//
// Credentials never travel inside an address: requests send them as basic
// authentication, and browsers get them only when the server itself asks
// (credentialsFor). Nothing logged, shown or returned holds the password.
#include "common/DeploymentSettings.h"
#include "common/ProxyData.h"
#include "course/FailedRead.h"
#include "course/HttpClient.h"
#include "course/ReadMemo.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class Logger;

class ContentServer {
public:
    using Fetch = std::function<HttpResult(const QString &url, const ProxyData &proxy, const QString &user,
                                           const QString &password)>;
    using MessageSink = std::function<void(const QString &text)>;

    struct Credentials {
        QString user;
        QString password;
        bool isEmpty() const { return user.isEmpty() && password.isEmpty(); }
    };

    // Requests go through an HttpClient of its own, so consecutive requests
    // share connections. proxy is read afresh at every request.
    ContentServer(Logger &log, const ProxyData &proxy, const DeploymentSettings &deployment, MessageSink showMessage);
    // Requests go through client, shared with the program's other reads.
    ContentServer(Logger &log, const ProxyData &proxy, const DeploymentSettings &deployment, MessageSink showMessage,
                  std::shared_ptr<HttpClient> client);
    // The options of the program's client, from the deployment settings.
    static HttpOptions httpOptions(const DeploymentSettings &deployment);
    // Requests go through fetch instead (tests, benchmark).
    ContentServer(Logger &log, const ProxyData &proxy, const DeploymentSettings &deployment, MessageSink showMessage,
                  Fetch fetch);

    // Reads the command-line arguments (program name excluded): "/dev", "/test=<base>",
    // "/preprod". Returns the content root (for RootBase, CatalogueBase and CoursBase)
    // and sets DevMode. A user name and password inside a test or pre-production base
    // are taken out of it and kept for that origin only.
    QString makeurl(const QStringList &args);
    QString RootBase() const { return rootBase_; }
    bool DevMode() const { return devMode_; }

    // One stored server value in clear text (empty when it is not 32 hex digits).
    QString DecipherSetting(const QString &hex) const;

    // The address a browser loads for a server path: "https://" + server name + "/" + path;
    // a complete address ("http://" or "https://", any letter case) and every path in
    // development mode are returned unchanged.
    QString MakeServerUrl(const QString &path) const;

    // The catalogue, settings, slide list, summary and links files are small by
    // nature: a larger body is a failed read (logged), never a long freeze.
    static constexpr qint64 MaxTextFileBytes = 4 * 1024 * 1024;
    static constexpr qsizetype MaxTextFileLines = 100000;

    // One GET of a server path; true when the server answered "OK", the body's lines
    // then replacing those of lines. A failure leaves lines untouched and writes one
    // log line naming its cause (a body past the limits above: its own line).
    // A file already read in this operation (its existence check included) is
    // answered again from the operation's memo, with the same log lines and no request.
    bool httpgettext2(const QString &path, QStringList &lines, bool silent);
    // The same read, the body handed over as it came (within the same limits).
    bool httpgetbody(const QString &path, QByteArray &body, bool silent);
    // A GET that answers "OK" without a line holding "Not Found".
    bool RemoteFileExists(const QString &path);
    // Existence check, then the read into lines; "Erreur Https" goes to the message
    // sink when the file exists but the read fails (within an operation the read
    // answers from the check's own read, which the operation keeps).
    bool ReadRemoteTextFile(const QString &path, QStringList &lines);

    // A learner's operation begins (the start-up, "Réessayer", "Charger ce cours",
    // F5 on the summary): files are read afresh.
    void beginOperation() { readMemo_.forget(); }

    // The last GET that failed since forgetFailedRead(), for the learner's explanation.
    const FailedRead &lastFailedRead() const { return lastFailedRead_; }
    void forgetFailedRead() { lastFailedRead_ = FailedRead(); }

    // The content server's origin (scheme https, host, port); invalid when its name
    // does not decipher to a usable host.
    QUrl serverOrigin() const;
    // The content server's user name and password, deciphered.
    Credentials serverCredentials() const;
    // The credentials to answer an authentication request from url's origin: those taken
    // out of the content root for its exact origin; the content server's for its exact
    // origin outside development mode; nothing for any other origin.
    Credentials credentialsFor(const QUrl &url) const;

    // "http://..." or "https://..." in any letter case.
    static bool isCompleteAddress(const QString &path);
    // A body as lines: UTF-8 (byte-order mark dropped), split at CRLF or LF; the empty
    // piece after a final line end is not a line.
    static QStringList bodyLines(const QByteArray &body);
    // How many lines bodyLines would make of body, counted without making them.
    static qsizetype bodyLineCount(const QByteArray &body);
    // Same scheme, host and port (ports defaulted by scheme); letter case ignored.
    static bool sameOrigin(const QUrl &a, const QUrl &b);

private:
    QString serverName() const;
    QUrl makeServerOrigin() const;
    void noteFailedGet(const QString &path, const HttpResult &result, FailureCause cause, bool logIt);

    Logger &log_;
    const ProxyData &proxy_;
    MessageSink showMessage_;
    Fetch fetch_;

    QString user_, password_, host_, domain_; // enciphered, as deployed
    QByteArray key_;
    // Deciphered on first use.
    mutable std::optional<QString> serverName_;
    mutable std::optional<QUrl> serverOrigin_;
    mutable std::optional<Credentials> serverCredentials_;
    QString preprodBase_, devBase_;

    QString rootBase_;
    bool devMode_ = false;
    QUrl baseOrigin_;         // origin of a test or pre-production base that carried credentials
    Credentials baseCredentials_;
    FailedRead lastFailedRead_;
    ReadMemo readMemo_;
};
