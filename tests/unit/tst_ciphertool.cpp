#include "QmTest.h"

#include "course/Twofish.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

const QString kKey = QStringLiteral("000102030405060708090A0B0C0D0E0F");

struct Run {
    int exitCode = -1;
    QString out, err;
};

QString toolPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/quillmere-cipher");
}

Run runTool(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.start(toolPath(), args);
    if (!p.waitForStarted())
        return Run{};
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return Run{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
               QString::fromUtf8(p.readAllStandardError())};
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write test file");
    return path;
}

QString stored(const QString &clear)
{
    return qm::EncipherSetting(clear, qm::keyFromHex(kKey));
}

// A [Server] section; a null value leaves the key out.
QByteArray config(const QString &user, const QString &password, const QString &host, const QString &domain,
                  const QString &key)
{
    QString text = QStringLiteral("[Server]\n");
    const QList<QPair<QString, QString>> keys{
        {"User", user}, {"Password", password}, {"Host", host}, {"Domain", domain}, {"Key", key}};
    for (const auto &k : keys)
        if (!k.second.isNull())
            text += k.first + u'=' + k.second + u'\n';
    return text.toUtf8();
}

} // namespace

class TestCipherTool : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString keyFile;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo(toolPath()).isExecutable(), qPrintable("tool not built: " + toolPath()));
        keyFile = writeFile(dir, "key", kKey.toLatin1() + "\n");
    }

    void genkey_printsFreshKeys()
    {
        const Run a = runTool({"genkey"});
        const Run b = runTool({"genkey"});
        QCOMPARE(a.exitCode, 0);
        QVERIFY2(QRegularExpression("^[0-9A-F]{32}\n$").match(a.out).hasMatch(), qPrintable(a.out));
        QVERIFY(a.out != b.out);
    }

    void encipherDecipher_roundTrip()
    {
        const Run enc = runTool({"encipher", keyFile}, "alice\ns3cr:et\r\ncourse.localhost\n");
        QCOMPARE(enc.exitCode, 0);
        QCOMPARE(enc.out, QStringLiteral("757D0D653033C16D85F2BB2A7DF282A3\n8ABC65F181BF6F13FD493F0A46AEF82B\n"
                                         "9BE1087CEE43D395550E8788FE68A697\n"));
        const Run dec = runTool({"decipher", keyFile}, enc.out.toUtf8());
        QCOMPARE(dec.exitCode, 0);
        QCOMPARE(dec.out, QStringLiteral("alice\ns3cr:et\ncourse.localhost\n"));
    }

    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("error");
        QTest::newRow("no command") << QStringList() << QByteArray() << 2 << "Usage";
        QTest::newRow("unknown command") << QStringList{"scramble"} << QByteArray() << 2 << "commande inconnue";
        QTest::newRow("no key file") << QStringList{"encipher"} << QByteArray("a\n") << 2 << "fichier de clé";
        QTest::newRow("missing key file") << QStringList{"encipher", "/nonexistent/key"} << QByteArray("a\n") << 2
                                          << "/nonexistent/key";
        QTest::newRow("17 bytes") << QStringList{"encipher", "KEY"} << QByteArray("ok\ncontent.localhost\n") << 1
                                  << "ligne 2";
        QTest::newRow("empty value") << QStringList{"encipher", "KEY"} << QByteArray("a\n\nb\n") << 1 << "ligne 2";
        // Deciphering would drop the mark: the deployed value would differ from the one typed.
        QTest::newRow("value starting with U+FEFF") << QStringList{"encipher", "KEY"}
                                                    << QByteArray("alice\n\xEF\xBB\xBFhost\n") << 1 << "ligne 2";
        QTest::newRow("second mark at the start of the input") << QStringList{"encipher", "KEY"}
                                                               << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFhost\n") << 1 << "ligne 1";
        QTest::newRow("nothing to encipher") << QStringList{"encipher", "KEY"} << QByteArray() << 1 << "aucune valeur";
        QTest::newRow("decipher not hex") << QStringList{"decipher", "KEY"} << QByteArray("757D0D653033C16D85F2BB2A7DF282A\n")
                                          << 1 << "ligne 1";
        QTest::newRow("check without file") << QStringList{"check", "/nonexistent/q.conf"} << QByteArray() << 2
                                            << "/nonexistent/q.conf";
    }
    void badInput()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, error);
        args.replaceInStrings(QRegularExpression("^KEY$"), keyFile);
        const Run r = runTool(args, input);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(error), qPrintable(r.err));
        QCOMPARE(r.out, QString()); // nothing half done on standard output
    }

    void badKeyFile()
    {
        const QString shortKey = writeFile(dir, "short", "0001020304050607\n");
        const Run r = runTool({"encipher", shortKey}, "alice\n");
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.contains("32 chiffres"));
    }

    void check_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("reported"); // fragments of standard output, then "!" + fragments of errors
        const QString user = stored("alice"), pw = stored("s3cr:et"), host = stored("content"),
                      domain = stored("test.lan:8443");
        QTest::newRow("all good") << config(user, pw, host, domain, kKey) << 0
                                  << QStringList{"User : alice", "Host : content", "Domain : test.lan:8443",
                                                 "https://content.test.lan:8443/", "Aucun problème"};
        QTest::newRow("password missing") << config(user, QString(), host, domain, kKey) << 1
                                          << QStringList{"User : alice", "!Password : absente"};
        QTest::newRow("host not hex") << config(user, pw, "12AB", domain, kKey) << 1
                                      << QStringList{"!Host : ne contient pas exactement 32"};
        QTest::newRow("deciphers to empty")
            << config(user, pw, host, qm::toUpperHex(qm::twofishEncipherBlock(qm::keyFromHex(kKey), QByteArray(16, '\0'))),
                      kKey)
            << 1 << QStringList{"!Domain : se déchiffre en une valeur vide"};
        QTest::newRow("key missing") << config(user, pw, host, domain, QString()) << 1
                                     << QStringList{"!Key : absente", "!User : ne peut pas être déchiffrée",
                                                    "!Password : ne peut pas être déchiffrée"};
        QTest::newRow("wrong key") << config(user, pw, host, domain, "F00102030405060708090A0B0C0D0E0F") << 1
                                   << QStringList{"!User : se déchiffre en caractères non imprimables"};
        QTest::newRow("host with a slash") << config(user, pw, stored("a/b"), domain, kKey) << 1
                                           << QStringList{"!Host.Domain : « a/b.test.lan:8443 »"};
    }
    void check()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, exitCode);
        QFETCH(QStringList, reported);
        const Run r = runTool({"check", writeFile(dir, "q.conf", file)});
        QCOMPARE(r.exitCode, exitCode);
        for (const QString &fragment : reported) {
            if (fragment.startsWith(u'!'))
                QVERIFY2(r.err.contains(fragment.mid(1)), qPrintable(fragment + " in: " + r.err));
            else
                QVERIFY2(r.out.contains(fragment), qPrintable(fragment + " in: " + r.out));
        }
        QVERIFY(!r.out.contains("s3cr:et"));
        QVERIFY(!r.err.contains("s3cr:et"));
    }
};

QM_TEST_MAIN(TestCipherTool)
#include "tst_ciphertool.moc"
