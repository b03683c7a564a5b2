#include "QmTest.h"
#include "WorkDir.h"

#include "course/ContentServer.h"
#include "course/Twofish.h"
#include "common/Log.h"

#include <QFile>

Q_DECLARE_METATYPE(HttpResult)

namespace {

const QString kKey = QStringLiteral("000102030405060708090A0B0C0D0E0F");
const QString kPassword = QStringLiteral("s3cr:et");
const QString kServer = QStringLiteral("https://content.test.lan:8443");

DeploymentSettings testDeployment()
{
    const QByteArray key = qm::keyFromHex(kKey);
    DeploymentSettings d;
    d.Key = kKey;
    d.User = qm::EncipherSetting(QStringLiteral("alice"), key);
    d.Password = qm::EncipherSetting(kPassword, key);
    d.Host = qm::EncipherSetting(QStringLiteral("content"), key);
    d.Domain = qm::EncipherSetting(QStringLiteral("test.lan:8443"), key);
    d.PreprodBase = QStringLiteral("http://pp:secretpp@preprod.example/el");
    if (d.User.isEmpty() || d.Password.isEmpty() || d.Host.isEmpty() || d.Domain.isEmpty())
        qFatal("test deployment values do not encipher");
    return d;
}

struct Call {
    QString url, proxyHost, user, password;
};

HttpResult answerOk(const QByteArray &body)
{
    HttpResult r;
    r.ok = true;
    r.status = 200;
    r.reason = QStringLiteral("OK");
    r.body = body;
    return r;
}

HttpResult answerFailed(int status, const QString &reason)
{
    HttpResult r;
    r.status = status;
    r.reason = reason;
    r.error = QStringLiteral("status %1").arg(status);
    // As the HTTP client names them.
    r.cause = status == 404 ? FailureCause::NotFound : status == 0 ? FailureCause::ConnectionRefused : FailureCause::Malformed;
    r.detail = status == 0 ? QStringLiteral("content.test.lan:8443, code 7")
                           : QStringLiteral("content.test.lan:8443, HTTP %1 %2").arg(status).arg(reason);
    return r;
}

// A content server in a temporary working folder, with a scripted fetch that
// records every request.
struct Fixture {
    WorkDir dir;
    Logger log;
    ProxyData proxy;
    DeploymentSettings deployment = testDeployment();
    QStringList messages;
    QList<Call> calls;
    QList<HttpResult> answers; // given in order; a plain OK with an empty body when none is left
    ContentServer server;

    explicit Fixture(const DeploymentSettings &d = testDeployment())
        : deployment(d),
          server(
              log, proxy, deployment, [this](const QString &text) { messages << text; },
              [this](const QString &url, const ProxyData &p, const QString &user, const QString &password) {
                  calls << Call{url, p.Host, user, password};
                  return answers.isEmpty() ? answerOk(QByteArray()) : answers.takeFirst();
              })
    {
        log.LogStart();
    }

    // The log's lines after the start stamp, without their time stamps.
    QStringList logLines() const
    {
        QFile f(log.filePath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        lines.removeFirst();
        for (QString &l : lines)
            l = l.mid(22); // "dd.mm.yyyy, hh:nn:ss" and two spaces
        return lines;
    }
    QString logText() const
    {
        QFile f(log.filePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace

class TestContentServer : public QObject {
    Q_OBJECT
private slots:
    void makeurl_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("devMode");
        QTest::addColumn<QStringList>("logged");
        const QString dev = QStringLiteral("http://localhost/elearning");
        const QString longBase = QString(300, u'x');
        QTest::newRow("no switch") << QStringList() << "" << false << QStringList{"Paramétrage des URL "};
        QTest::newRow("dev") << QStringList{"/dev"} << dev << true
                             << QStringList{"Paramétrage des URL ", "Parametre 1: /dev"};
        QTest::newRow("dev then test") << QStringList{"/dev", "/test=https://t.example/root"}
                                       << "https://t.example/root" << true
                                       << QStringList{"Paramétrage des URL ", "Parametre 1: /dev",
                                                      "Parametre 2: /test=https://t.example/root"};
        QTest::newRow("test then dev: dev wins") << QStringList{"/test=/x", "/dev"} << dev << true
                                                 << QStringList{"Paramétrage des URL ", "Parametre 1: /test=/x",
                                                                "Parametre 2: /dev"};
        QTest::newRow("empty test base") << QStringList{"/test="} << "" << false
                                         << QStringList{"Paramétrage des URL ", "Parametre 1: /test="};
        QTest::newRow("upper case only logged") << QStringList{"/DEV", "/Test=/x", "other"} << "" << false
                                                << QStringList{"Paramétrage des URL ", "Parametre 1: /DEV",
                                                               "Parametre 2: /Test=/x", "Parametre 3: other"};
        QTest::newRow("longer switch counts") << QStringList{"/devxyz"} << dev << true
                                              << QStringList{"Paramétrage des URL ", "Parametre 1: /devxyz"};
        QTest::newRow("preprod, credentials taken out") << QStringList{"/preprod"} << "http://preprod.example/el"
                                                        << false
                                                        << QStringList{"Paramétrage des URL ", "Parametre 1: /preprod"};
        QTest::newRow("dev stays after preprod") << QStringList{"/dev", "/preprod"} << "http://preprod.example/el"
                                                 << true
                                                 << QStringList{"Paramétrage des URL ", "Parametre 1: /dev",
                                                                "Parametre 2: /preprod"};
        QTest::newRow("last test wins") << QStringList{"/test=/a", "/test=/b"} << "/b" << false
                                        << QStringList{"Paramétrage des URL ", "Parametre 1: /test=/a",
                                                       "Parametre 2: /test=/b"};
        QTest::newRow("test base cut at 255") << QStringList{"/test=" + longBase} << longBase.left(255) << false
                                              << QStringList{"Paramétrage des URL ", "Parametre 1: /test=" + longBase};
        QTest::newRow("test base password masked")
            << QStringList{"/test=https://u:pw@t.example/r"} << "https://t.example/r" << false
            << QStringList{"Paramétrage des URL ", "Parametre 1: /test=https://u:****@t.example/r"};
    }
    void makeurl()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, base);
        QFETCH(bool, devMode);
        QFETCH(QStringList, logged);
        Fixture f;
        QCOMPARE(f.server.makeurl(args), base);
        QCOMPARE(f.server.RootBase(), base);
        QCOMPARE(f.server.DevMode(), devMode);
        QCOMPARE(f.logLines(), logged);
    }

    void makeurl_usesDeployedDevBase()
    {
        Fixture f;
        f.deployment.DevBase = QStringLiteral("http://127.0.0.1:8080/dev");
        ContentServer server(f.log, f.proxy, f.deployment, {}, [](auto &&...) { return HttpResult(); });
        QCOMPARE(server.makeurl({"/dev"}), QStringLiteral("http://127.0.0.1:8080/dev"));
    }

    void MakeServerUrl_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::newRow("root catalogue") << QStringList() << "/parametres.txt" << kServer + "//parametres.txt";
        QTest::newRow("course file") << QStringList() << "/c1/diapo3.jpg#p2" << kServer + "//c1/diapo3.jpg#p2";
        QTest::newRow("complete https") << QStringList() << "https://other.example/x" << "https://other.example/x";
        QTest::newRow("complete, capitals") << QStringList() << "HTTP://Other.example/x" << "HTTP://Other.example/x";
        QTest::newRow("complete, mixed case") << QStringList() << "hTtPs://o.example/" << "hTtPs://o.example/";
        QTest::newRow("http without slashes is a path") << QStringList() << "httpdocs/a" << kServer + "/httpdocs/a";
        QTest::newRow("dev, complete") << QStringList{"/dev"} << "http://localhost/elearning/c/d1.jpg"
                                       << "http://localhost/elearning/c/d1.jpg";
        QTest::newRow("dev, bare path unchanged") << QStringList{"/dev"} << "/c/d1.jpg" << "/c/d1.jpg";
    }
    void MakeServerUrl()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, path);
        QFETCH(QString, url);
        Fixture f;
        f.server.makeurl(args);
        const QString made = f.server.MakeServerUrl(path);
        QCOMPARE(made, url);
        QVERIFY(!made.contains(kPassword));
        QVERIFY(!made.contains(QStringLiteral("alice")));
    }

    void serverOriginAndCredentials()
    {
        Fixture f;
        const QUrl origin = f.server.serverOrigin();
        QCOMPARE(origin.scheme(), QStringLiteral("https"));
        QCOMPARE(origin.host(), QStringLiteral("content.test.lan"));
        QCOMPARE(origin.port(), 8443);
        QCOMPARE(f.server.serverCredentials().user, QStringLiteral("alice"));
        QCOMPARE(f.server.serverCredentials().password, kPassword);
        QCOMPARE(f.server.DecipherSetting(f.deployment.Host), QStringLiteral("content"));
    }

    void credentialsFor_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("user");
        QTest::newRow("server origin") << QStringList() << "https://content.test.lan:8443/c/x.htm" << "alice";
        QTest::newRow("host in capitals") << QStringList() << "https://CONTENT.Test.LAN:8443/" << "alice";
        QTest::newRow("other port") << QStringList() << "https://content.test.lan/" << "";
        QTest::newRow("plain http") << QStringList() << "http://content.test.lan:8443/" << "";
        QTest::newRow("longer host") << QStringList() << "https://content.test.lan.evil:8443/" << "";
        QTest::newRow("other site") << QStringList() << "https://elsewhere.example/" << "";
        QTest::newRow("dev mode") << QStringList{"/dev"} << "https://content.test.lan:8443/" << "";
        QTest::newRow("preprod origin") << QStringList{"/preprod"} << "http://preprod.example/el/x" << "pp";
        QTest::newRow("preprod base, server still") << QStringList{"/preprod"} << "https://content.test.lan:8443/"
                                                    << "alice";
        QTest::newRow("no preprod switch") << QStringList() << "http://preprod.example/el/x" << "";
    }
    void credentialsFor()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, url);
        QFETCH(QString, user);
        Fixture f;
        f.server.makeurl(args);
        QCOMPARE(f.server.credentialsFor(QUrl(url)).user, user);
    }

    void bodyLines_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("one line, no end") << QByteArray("a") << QStringList{"a"};
        QTest::newRow("final end is not a line") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
        QTest::newRow("blank line kept") << QByteArray("a\n\nb\n\n") << QStringList{"a", "", "b", ""};
        QTest::newRow("mixed ends") << QByteArray("a\r\nb\nc") << QStringList{"a", "b", "c"};
        QTest::newRow("BOM and UTF-8") << QByteArray("\xEF\xBB\xBF" "1=Él\xC3\xA8ve;2\r\n") << QStringList{"1=Élève;2"};
        QTest::newRow("a second mark is a character") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a\n")
                                                       << QStringList{QStringLiteral(u"\uFEFFa")};
        QTest::newRow("the mark alone") << QByteArray("\xEF\xBB\xBF") << QStringList();
        QTest::newRow("incomplete character at the end") << QByteArray("a\n\xD2")
                                                         << QStringList{"a", QStringLiteral(u"\uFFFD")};
        QTest::newRow("a mark on a later line is a character") << QByteArray("a\n\xEF\xBB\xBF" "b\n")
                                                               << QStringList{"a", QStringLiteral(u"\uFEFFb")};
    }
    void bodyLines()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, lines);
        QCOMPARE(ContentServer::bodyLines(body), lines);
        QCOMPARE(ContentServer::bodyLineCount(body), lines.size());
    }

    // A file past the limits is a failed read, said in the log, and never turned into lines.
    void ReadRemoteTextFile_tooLarge_data()
    {
        QTest::addColumn<HttpResult>("first");
        QTest::addColumn<bool>("read");
        const qint64 maxBytes = ContentServer::MaxTextFileBytes;
        const qsizetype maxLines = ContentServer::MaxTextFileLines;
        QTest::newRow("one byte too many") << answerOk(QByteArray(maxBytes + 1, 'a')) << false;
        QTest::newRow("one line too many") << answerOk(QByteArray(maxLines + 1, '\n')) << false;
        QTest::newRow("one line too many, no final end") << answerOk(QByteArray(maxLines, '\n') + "x") << false;
        HttpResult stopped = answerFailed(200, "OK");
        stopped.bodyTooLarge = true;
        QTest::newRow("stopped by the client") << stopped << false;
        QTest::newRow("at both limits") << answerOk(QByteArray(maxLines - 1, '\n') + QByteArray(maxBytes - maxLines, 'a') + "\n")
                                        << true;
    }
    void ReadRemoteTextFile_tooLarge()
    {
        QFETCH(HttpResult, first);
        QFETCH(bool, read);
        Fixture f;
        f.server.makeurl({});
        f.answers << first << first;
        QStringList lines{"old"};
        QCOMPARE(f.server.ReadRemoteTextFile("/c1/liste.txt", lines), read);
        QVERIFY(f.messages.isEmpty());
        const QString logged = QStringLiteral("Fichier trop volumineux, non lu : /c1/liste.txt");
        if (read) {
            QCOMPARE(lines.size(), ContentServer::MaxTextFileLines);
            QVERIFY(!f.logText().contains(logged));
        } else {
            QCOMPARE(lines, QStringList{"old"});
            QCOMPARE(f.calls.size(), 1);
            QVERIFY2(f.logText().contains(logged), qPrintable(f.logText()));
        }
    }

    void ReadRemoteTextFile_success_oneGetThreeLogLines()
    {
        Fixture f;
        f.server.makeurl({});
        f.answers << answerOk("\xEF\xBB\xBF" "a=1\r\nb=2\r\n");
        QStringList lines{"old"};
        QVERIFY(f.server.ReadRemoteTextFile("/c1/cours.ini", lines));
        QCOMPARE(lines, QStringList({"a=1", "b=2"}));
        QCOMPARE(f.calls.size(), 1);
        for (const Call &c : f.calls) {
            QCOMPARE(c.url, kServer + "//c1/cours.ini");
            QCOMPARE(c.user, QStringLiteral("alice"));
            QCOMPARE(c.password, kPassword);
        }
        QCOMPARE(f.logLines().mid(1), QStringList({"Lit fichier texte /c1/cours.ini",
                                                   "Verifie si fichier existe /c1/cours.ini",
                                                   "Charge fichier /c1/cours.ini httpgettext2 url=/c1/cours.ini"}));
        QVERIFY(f.messages.isEmpty());
        QVERIFY(!f.logText().contains(kPassword));
    }

    void ReadRemoteTextFile_missing_data()
    {
        QTest::addColumn<HttpResult>("first");
        QTest::addColumn<QString>("failureLine"); // after the two lines of the read; empty: none
        QTest::newRow("Not Found in a line") << answerOk("<html>\n<h1>404 Not Found</h1>\n</html>\n") << "";
        QTest::newRow("404") << answerFailed(404, "Not Found")
                             << "Échec de la lecture de /x.txt : fichier introuvable (404) (content.test.lan:8443, HTTP 404 Not Found)";
        QTest::newRow("200 with another reason") << answerFailed(200, "Fine")
                                                 << "Échec de la lecture de /x.txt : réponse incorrecte (content.test.lan:8443, HTTP 200 Fine)";
        QTest::newRow("no answer") << answerFailed(0, "")
                                   << "Échec de la lecture de /x.txt : connexion refusée (content.test.lan:8443, code 7)";
    }
    void ReadRemoteTextFile_missing()
    {
        QFETCH(HttpResult, first);
        QFETCH(QString, failureLine);
        Fixture f;
        f.server.makeurl({});
        f.answers << first;
        QStringList lines{"old"};
        QVERIFY(!f.server.ReadRemoteTextFile("/x.txt", lines));
        QCOMPARE(lines, QStringList{"old"});
        QCOMPARE(f.calls.size(), 1);
        QVERIFY(f.messages.isEmpty());
        QStringList expected{"Lit fichier texte /x.txt", "Verifie si fichier existe /x.txt"};
        if (!failureLine.isEmpty())
            expected << failureLine;
        QCOMPARE(f.logLines().mid(1), expected);
        QCOMPARE(f.server.lastFailedRead().failed(), !failureLine.isEmpty());
        if (!failureLine.isEmpty())
            QCOMPARE(f.server.lastFailedRead().cause, first.cause);
    }

    // No deployment settings: a server path has no server to go to, so nothing
    // is requested and nothing shown; complete addresses and development mode still work.
    void noServerName_serverPathsNotRequested_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("requested"); // empty: no request
        QTest::newRow("root catalogue") << QStringList() << "/parametres.txt" << "";
        QTest::newRow("course file") << QStringList() << "/abeilles/abeilles.ini" << "";
        QTest::newRow("complete address") << QStringList() << "https://a.localhost/parametres.txt"
                                          << "https://a.localhost/parametres.txt";
        QTest::newRow("test base") << QStringList{"/test=https://b.localhost/r"} << "https://b.localhost/r/parametres.txt"
                                   << "https://b.localhost/r/parametres.txt";
        QTest::newRow("development mode") << QStringList{"/dev"} << "http://localhost/elearning/parametres.txt"
                                          << "http://localhost/elearning/parametres.txt";
    }
    void noServerName_serverPathsNotRequested()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, path);
        QFETCH(QString, requested);
        Fixture f{DeploymentSettings()};
        f.server.makeurl(args);
        f.answers << answerOk("[Cours]\n") << answerOk("[Cours]\n");
        QStringList lines;
        QCOMPARE(f.server.ReadRemoteTextFile(path, lines), !requested.isEmpty());
        QStringList urls;
        for (const Call &c : f.calls)
            urls << c.url;
        const QStringList expected = requested.isEmpty() ? QStringList() : QStringList{requested};
        QCOMPARE(urls, expected);
        QVERIFY(f.messages.isEmpty());
    }

    // The existence check reads the file: the read after it answers from that
    // read, with its own log line, and the server is asked once.
    void ReadRemoteTextFile_checkedFileAskedOnce()
    {
        Fixture f;
        f.server.makeurl({});
        f.answers << answerOk("a\n") << answerFailed(503, "Service Unavailable");
        QStringList lines{"old"};
        QVERIFY(f.server.ReadRemoteTextFile("/x.txt", lines));
        QCOMPARE(lines, QStringList{"a"});
        QVERIFY(f.messages.isEmpty());
        QCOMPARE(f.calls.size(), 1);
        QCOMPARE(f.logLines().mid(1), QStringList({"Lit fichier texte /x.txt", "Verifie si fichier existe /x.txt",
                                                   "Charge fichier /x.txt httpgettext2 url=/x.txt"}));
    }

    // Within one operation a file read once answers again without a request, with
    // the same lines in the log; a failed read asks again; a new operation reads afresh.
    void ReadRemoteTextFile_readAgain_data()
    {
        QTest::addColumn<QList<HttpResult>>("first");   // the answers of the first read
        QTest::addColumn<bool>("firstOk");
        QTest::addColumn<bool>("newOperation");         // between the two reads
        QTest::addColumn<int>("secondRequests");
        QTest::newRow("read, same operation") << QList<HttpResult>{answerOk("a=1\n")} << true << false << 0;
        QTest::newRow("read, new operation") << QList<HttpResult>{answerOk("a=1\n")} << true << true << 1;
        QTest::newRow("missing, same operation") << QList<HttpResult>{answerFailed(404, "Not Found")} << false
                                                 << false << 1;
        QTest::newRow("server failing, same operation")
            << QList<HttpResult>{answerFailed(503, "Service Unavailable")} << false << false << 1;
    }
    void ReadRemoteTextFile_readAgain()
    {
        QFETCH(QList<HttpResult>, first);
        QFETCH(bool, firstOk);
        QFETCH(bool, newOperation);
        QFETCH(int, secondRequests);
        Fixture f;
        f.server.makeurl({});
        f.answers = first;
        QStringList lines;
        QCOMPARE(f.server.ReadRemoteTextFile("/parametres.txt", lines), firstOk);
        const qsizetype logged = f.logLines().size();
        const qsizetype asked = f.calls.size();
        if (newOperation)
            f.server.beginOperation();
        f.answers = {answerOk("a=1\n"), answerOk("a=1\n")};
        QStringList again{"old"};
        QVERIFY(f.server.ReadRemoteTextFile("/parametres.txt", again));
        QCOMPARE(again, QStringList{"a=1"});
        QCOMPARE(f.calls.size() - asked, secondRequests);
        // The second read's log lines are those of a read that asked the server.
        QCOMPARE(f.logLines().mid(logged), QStringList({"Lit fichier texte /parametres.txt",
                                                        "Verifie si fichier existe /parametres.txt",
                                                        "Charge fichier /parametres.txt httpgettext2 url=/parametres.txt"}));
    }

    // The memo answers the same address only: another file, or the same name elsewhere, is asked for.
    void ReadRemoteTextFile_otherFilesAsked()
    {
        Fixture f;
        f.server.makeurl({});
        QStringList lines;
        QVERIFY(f.server.ReadRemoteTextFile("/parametres.txt", lines));
        QVERIFY(f.server.ReadRemoteTextFile("/cours/parametres.txt", lines));
        QVERIFY(f.server.ReadRemoteTextFile("/parametres.txt", lines));
        QStringList urls;
        for (const Call &c : f.calls)
            urls << c.url;
        QCOMPARE(urls, QStringList({kServer + "//parametres.txt", kServer + "//cours/parametres.txt"}));
    }

    // Silent: no line of its own, but a failure is still named.
    void httpgettext2_silentLogsOnlyAFailure()
    {
        Fixture f;
        f.server.makeurl({});
        QStringList lines;
        f.answers << answerOk("a\n");
        QVERIFY(f.server.httpgettext2("/a.txt", lines, true));
        QCOMPARE(f.logLines().mid(1), QStringList());
        f.answers << answerFailed(404, "Not Found");
        QVERIFY(!f.server.httpgettext2("/b.txt", lines, true));
        QCOMPARE(lines, QStringList{"a"});
        QCOMPARE(f.logLines().mid(1), QStringList{"Échec de la lecture de /b.txt : fichier introuvable (404) "
                                                  "(content.test.lan:8443, HTTP 404 Not Found)"});
        QCOMPARE(f.server.lastFailedRead().what, QStringLiteral("/b.txt"));
        f.server.forgetFailedRead();
        QVERIFY(!f.server.lastFailedRead().failed());
    }

    void httpgettext2_devMode_pathUnchangedNoCredentials()
    {
        Fixture f;
        f.server.makeurl({"/dev"});
        QStringList lines;
        QVERIFY(f.server.httpgettext2("http://localhost/elearning/parametres.txt", lines, false));
        QCOMPARE(f.calls.size(), 1);
        QCOMPARE(f.calls[0].url, QStringLiteral("http://localhost/elearning/parametres.txt"));
        QCOMPARE(f.calls[0].user, QString());
        QCOMPARE(f.calls[0].password, QString());
    }

    void httpgettext2_completeAddress_credentialsOnlyForTheirOrigin_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("other site") << QStringList() << "https://elsewhere.example/exam.htm" << "" << "";
        QTest::newRow("content server") << QStringList() << "https://content.test.lan:8443/x" << "alice"
                                        << kPassword;
        QTest::newRow("preprod") << QStringList{"/preprod"} << "http://preprod.example/el/parametres.txt" << "pp"
                                 << "secretpp";
    }
    void httpgettext2_completeAddress_credentialsOnlyForTheirOrigin()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, path);
        QFETCH(QString, user);
        QFETCH(QString, password);
        Fixture f;
        f.server.makeurl(args);
        QStringList lines;
        QVERIFY(f.server.ReadRemoteTextFile(path, lines));
        QCOMPARE(f.calls.size(), 1);
        QCOMPARE(f.calls[0].url, path);
        QCOMPARE(f.calls[0].user, user);
        QCOMPARE(f.calls[0].password, password);
        QVERIFY(!f.logText().contains(kPassword));
        QVERIFY(!f.logText().contains(QStringLiteral("secretpp")));
    }

    void proxyIsReadAtEveryRequest()
    {
        Fixture f;
        f.server.makeurl({});
        QStringList lines;
        f.server.httpgettext2("/a", lines, true);
        f.proxy.Host = QStringLiteral("proxy.example");
        f.proxy.Port = 3128;
        f.server.httpgettext2("/b", lines, true);
        QCOMPARE(f.calls.size(), 2);
        QCOMPARE(f.calls[0].proxyHost, QString());
        QCOMPARE(f.calls[1].proxyHost, QStringLiteral("proxy.example"));
    }
};

QM_TEST_MAIN(TestContentServer)
#include "tst_contentserver.moc"
