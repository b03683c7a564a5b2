// The update check at start-up against the fixture server: messages, the
// mandatory end, failures, "/dev", and the proxy of the preference file.
#include "FixtureServer.h"
#include "FormHarness.h"
#include "QmTest.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

// Longer than a temporary folder's random part, with a character it never holds.
const QString kProxyPassword = QStringLiteral("proxy-secret-7");

// Each test sets the server's reply for /versions.txt, then builds a FormHarness, whose start-up
// runs the check, and reads the recorded dialogs, the log and the form. Nothing waits in between,
// so the check has to be over once the form exists.
class TestUpdateCheckWindow : public QObject {
    Q_OBJECT
    QTemporaryDir root;
    // Declared after root so that it is destroyed first, while the folder it was started in still
    // exists.
    FixtureServer server;

    DeploymentSettings settings() const
    {
        DeploymentSettings s;
        s.VersionListUrl = server.url("/versions.txt");
        s.DownloadSite = "https://telechargement.example";
        s.CaFile = server.caFile();
        s.HttpConnectTimeoutS = 3;
        s.HttpTimeoutS = 5;
        return s;
    }
    void serve(const QString &body, int status = 200, const QString &reason = "OK")
    {
        QVERIFY(server.setRule("/versions.txt", QJsonObject{{"status", status}, {"reason", reason}, {"body", body}}));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(server.start(root.path()), qPrintable(server.errorString()));
    }

    void versions_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("mandatory");
        QTest::addColumn<int>("kind"); // 0 none, 1 optional, 2 mandatory
        // Mandatory is true here, yet no message is expected: a version equal to the running 4.5.0
        // is no update, whatever the flag says.
        QTest::newRow("same") << "4.5.0" << "true" << 0;
        QTest::newRow("4.5.1") << "4.5.1" << "false" << 1;
        QTest::newRow("5.0") << "5.0" << "" << 1;
        QTest::newRow("4.5.0.1") << "4.5.0.1" << "no" << 1;
        QTest::newRow("4.10.0 sorts lower") << "4.10.0" << "true" << 0;
        QTest::newRow("true") << "4.6" << "true" << 2;
        QTest::newRow("True") << "4.6" << "True" << 2;
        QTest::newRow("1 is not mandatory") << "4.6" << "1" << 1;
        QTest::newRow("yes is not mandatory") << "4.6" << "yes" << 1;
    }
    void versions()
    {
        QFETCH(QString, version);
        QFETCH(QString, mandatory);
        QFETCH(int, kind);
        // The other tests' replies write [quillmere] and end lines with a plain line feed, so both
        // forms have to be read.
        serve(QString("[Quillmere]\r\nversion=%1\r\nmandatory=%2\r\nlast=notes\r\n").arg(version, mandatory));
        FormHarness h(settings());
        // This line holds the version offered, the running one and the text of last, so it shows
        // that the reply was parsed even in rows that expect no message.
        QVERIFY(h.logEntries().contains(QString("Version %1 Actuelle:4.5.0 notes").arg(version)));
        QStringList expected;
        if (kind == 1)
            expected << "Une mise à jour est disponible sur https://telechargement.example";
        if (kind == 2)
            expected << "Une mise à jour obligatoire est disponible, pour continuer il vous faut la télécharger sur "
                        "https://telechargement.example et l'installer.";
        QCOMPARE(h.dialogs.messages, expected);
        QCOMPARE(h.form->Closing, kind == 2);
        if (kind == 2) {
            QSignalSpy closed(h.form, &TForm1::closed);
            h.form->close(); // what the queued end does: no quit question
            QCOMPARE(closed.count(), 1);
            QVERIFY(h.dialogs.questions.isEmpty());
            QCOMPARE(h.logEntries().last(), QString("Fermeture "));
        }
    }

    void failures_areSilent_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("cause"); // named in the line after the read's own
        // The status is 200 and only the reason phrase differs from OK, which is enough for the
        // reply to be refused.
        QTest::newRow("200 Fine") << 200 << "Fine" << "réponse incorrecte";
        QTest::newRow("404") << 404 << "Not Found" << "fichier introuvable (404)";
    }
    void failures_areSilent()
    {
        QFETCH(int, status);
        QFETCH(QString, reason);
        QFETCH(QString, cause);
        // This body would announce a mandatory update if it were used, so the silence checked
        // below shows that a failed reply's body is ignored.
        serve("[quillmere]\nversion=9.9\nmandatory=true\n", status, reason);
        FormHarness h(settings());
        QVERIFY(h.dialogs.messages.isEmpty());
        QVERIFY(!h.form->Closing);
        const QStringList log = h.logEntries();
        QVERIFY(log.contains("Vérifie si mise à jour nécessaire"));
        const qsizetype read = log.indexOf(QString("Charge fichier %1 httpgettext url=%1").arg(server.url("/versions.txt")));
        QVERIFY(read >= 0);
        // value() gives an empty string past the end of the list, so a log that stops after the
        // read fails here instead of going out of range.
        QVERIFY2(log.value(read + 1).startsWith(
                     QString("Échec de la lecture de %1 : %2 (").arg(server.url("/versions.txt"), cause)),
                 qPrintable(log.value(read + 1)));
        QVERIFY(std::none_of(log.begin(), log.end(), [](const QString &l) { return l.startsWith("Version "); }));
    }

    void devMode_makesNoRequest()
    {
        serve("[quillmere]\nversion=9.9\n");
        const int before = server.pathCount("/versions.txt");
        FormHarness h(settings(), {"/dev"});
        QCOMPARE(server.pathCount("/versions.txt"), before);
        QVERIFY(!h.logText().contains("Vérifie si mise à jour"));
        QVERIFY(h.dialogs.messages.isEmpty());
    }

    void proxyOfThePreferenceFile_carriesTheRequest()
    {
        ConnectProxy proxy;
        QVERIFY2(proxy.start("pu", kProxyPassword), qPrintable(proxy.errorString()));
        serve("[quillmere]\nversion=4.5.1\n");
        // The false leaves the form uncreated, so the preference file can be written before
        // create() starts the check.
        FormHarness h(settings(), {}, false);
        QFile prefs(h.workDir.file("pref_user.ini"));
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write(QString("[Proxy]\nProxyHost=127.0.0.1\nProxyPort=%1\nProxyUser=pu\nProxyPassword=%2\n")
                        .arg(proxy.port())
                        .arg(kProxyPassword)
                        .toUtf8());
        prefs.close();
        h.create();
        QCOMPARE(h.dialogs.messages.size(), 1);
        // The message alone could come from a direct connection; the tunnel count shows that the
        // request went through the proxy.
        QVERIFY(proxy.stats().value("tunnels").toInt() >= 1);
        QCOMPARE(h.form->ProxyServerEdt->text(), QString("127.0.0.1"));
        QCOMPARE(h.form->ProxyPortEdt->text(), QString::number(proxy.port()));
        QVERIFY(!h.logText().contains(kProxyPassword));
    }
};

QM_TEST_MAIN(TestUpdateCheckWindow)
#include "tst_updatecheck_window.moc"
