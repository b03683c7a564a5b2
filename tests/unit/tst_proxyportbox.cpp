/*
 * Checks how the text typed into the proxy port box becomes a port number or an error message.
 * Each row goes through readProxyPortBox, whose result holds a success flag, a port and a message.
 * Blank text stands for port 80, and whole numbers are cut down to 16 bits, while text that is not
 * a whole number is refused.
 */
#include "QmTest.h"

#include "settings/ProxyPortBox.h"

class TestProxyPortBox : public QObject {
    Q_OBJECT
private slots:
    void read_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("port");
        QTest::newRow("empty gives 80") << "" << true << 80;
        QTest::newRow("blank gives 80") << "   " << true << 80;
        QTest::newRow("plain") << "8080" << true << 8080;
        QTest::newRow("spaces around") << " 3128 " << true << 3128;
        QTest::newRow("zero turns the proxy off") << "0" << true << 0;
        QTest::newRow("highest") << "65535" << true << 65535;
        QTest::newRow("65536 kept to 16 bits") << "65536" << true << 0;
        // Only the low 16 bits are kept: 70000 - 65536 = 4464. In the same way 65536 becomes 0 and
        // -1 becomes 65535.
        QTest::newRow("70000 kept to 16 bits") << "70000" << true << 4464;
        QTest::newRow("negative kept to 16 bits") << "-1" << true << 65535;
        QTest::newRow("letters") << "http" << false << 0;
        QTest::newRow("digits then letters") << "80a" << false << 0;
        QTest::newRow("decimal") << "8080.5" << false << 0;
        // A number too large for 32 bits is refused, not cut down like the smaller ones.
        QTest::newRow("beyond 32 bits") << "99999999999" << false << 0;
        QTest::newRow("host:port pasted") << "proxy:3128" << false << 0;
    }
    void read()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, port);
        const ProxyPortEntry e = readProxyPortBox(text);
        QCOMPARE(e.ok, ok);
        // The port is compared only on success; the 0 in the refused rows is a filler. A message
        // is present only on failure.
        if (ok) {
            QCOMPARE(int(e.port), port);
            QVERIFY(e.message.isEmpty());
        } else {
            QCOMPARE(e.message, QStringLiteral("Le port du proxy doit être un nombre entier, par exemple 8080 "
                                               "(laissez la case vide pour le port 80)."));
        }
    }
};

QM_TEST_MAIN(TestProxyPortBox)
#include "tst_proxyportbox.moc"
