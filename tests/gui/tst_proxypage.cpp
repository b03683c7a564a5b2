// The hidden proxy page and the preferences it writes.
#include "FormHarness.h"
#include "QmTest.h"
#include "browser/TChromium.h"

#include <QFile>

// Checks where the values typed on the proxy page end up: the harness's proxy object, the
// browsers' own proxy fields and pref_user.ini in the harness's work folder. A test opens the page
// through its button or runproxyClick(), fills the four fields, then clicks Bokproxy to apply them
// or BcancelP to leave. Applying and writing are separate steps: the values take effect at once,
// while the file needs a non-empty ActiveCours. Each test builds its own FormHarness and so starts
// from an empty folder, but TForm1::FormClosed is static and outlives a single window.
class TestProxyPage : public QObject {
    Q_OBJECT

    static void fill(TForm1 *f, const QString &host, const QString &port, const QString &user = "u",
                     const QString &password = "secret-pw")
    {
        f->ProxyServerEdt->setText(host);
        f->ProxyPortEdt->setText(port);
        f->ProxyUsernameEdt1->setText(user);
        f->ProxyPasswordEdt1->setText(password);
    }

private slots:
    void speedButton_opensThePage_cancelKeepsTyping()
    {
        FormHarness h;
        TForm1 *f = h.form;
        f->show();
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(f->PageControl->currentWidget(), f->TabProxy);
        // The proxy tab is hidden until it is asked for, so the tab's visibility is checked as
        // well as the current page, here and again after Cancel.
        QVERIFY(f->PageControl->isTabVisible(f->PageControl->indexOf(f->TabProxy)));
        QCOMPARE(f->ProxyPasswordEdt1->echoMode(), QLineEdit::Password);
        fill(f, "proxy.example", "3128");
        QTest::mouseClick(f->BcancelP, Qt::LeftButton);
        QCOMPARE(f->PageControl->currentWidget(), f->parametres);
        QVERIFY(!f->PageControl->isTabVisible(f->PageControl->indexOf(f->TabProxy)));
        QCOMPARE(f->ProxyServerEdt->text(), QString("proxy.example"));
        // The typed text survives in the field, yet the proxy object is still empty: values reach
        // it through OK, not while typing.
        QVERIFY(h.proxy.Host.isEmpty());
        QVERIFY(!QFile::exists(h.workDir.file("pref_user.ini")));
    }

    void ok_appliesValues_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("expectedPort");
        QTest::addColumn<bool>("inUse");
        QTest::newRow("host and port") << "proxy.example" << "3128" << 3128 << true;
        QTest::newRow("empty port is 80") << "proxy.example" << "" << 80 << true;
        // The port is still stored when the host is empty; it is the missing host alone that turns
        // the proxy off.
        QTest::newRow("empty host is off") << "" << "3128" << 3128 << false;
        QTest::newRow("port 0 is off") << "proxy.example" << "0" << 0 << false;
        // 65536 is 0x10000, whose low 16 bits are all 0, so the stored port is 0 and the proxy
        // counts as off, as in the row above.
        QTest::newRow("65536 keeps 16 bits") << "proxy.example" << "65536" << 0 << false;
    }
    void ok_appliesValues()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(int, expectedPort);
        QFETCH(bool, inUse);
        FormHarness h;
        TForm1 *f = h.form;
        f->runproxyClick();
        fill(f, host, port);
        QTest::mouseClick(f->Bokproxy, Qt::LeftButton);
        QCOMPARE(h.proxy.Host, host);
        QCOMPARE(int(h.proxy.Port), expectedPort);
        QCOMPARE(h.proxy.inUse(), inUse);
        // Host is checked on one browser and port on another, so the test fails if OK updates just
        // one of the two.
        QCOMPARE(f->BrowserCours->ProxyServer, host);
        QCOMPARE(f->BrowserAutres->ProxyPort, expectedPort);
        QCOMPARE(f->PageControl->currentWidget(), f->parametres);
        // No course yet: applied but not written.
        QVERIFY(!QFile::exists(h.workDir.file("pref_user.ini")));
    }

    void portThatIsNotANumber_isRefusedWithAMessage()
    {
        FormHarness h;
        TForm1 *f = h.form;
        f->runproxyClick();
        // The text starts with valid digits, so a parser that stopped at the first letter would
        // accept it as 80. The whole field has to be a number.
        fill(f, "proxy.example", "80a");
        QTest::mouseClick(f->Bokproxy, Qt::LeftButton);
        QCOMPARE(h.dialogs.messages.size(), 1);
        QVERIFY(h.dialogs.messages.first().contains("port"));
        QCOMPARE(f->PageControl->currentWidget(), f->TabProxy);
        QVERIFY(h.proxy.Host.isEmpty());
    }

    void withACourse_okWritesTheFileWithoutThePasswordInClear()
    {
        FormHarness h;
        TForm1 *f = h.form;
        f->ActiveCours = "Cours A";
        f->runproxyClick();
        fill(f, "proxy.example", "8080", "bob", "secret-pw");
        QTest::mouseClick(f->Bokproxy, Qt::LeftButton);
        QFile prefs(h.workDir.file("pref_user.ini"));
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        const QByteArray text = prefs.readAll();
        QVERIFY(text.contains("ProxyHost=proxy.example"));
        QVERIFY(text.contains("ProxyPort=8080"));
        QVERIFY(text.contains("ProxyPassword=qmp1:"));
        // The whole file is searched, not just the password's line, so a plain copy under another
        // key fails too; the log is held to the same rule.
        QVERIFY(!text.contains("secret-pw"));
        QVERIFY(!h.logText().contains("secret-pw"));
    }

    void firstRun_fileAppearsAtTheFirstSaveWithACourse()
    {
        FormHarness h;
        TForm1 *f = h.form;
        f->SaveUserPrefs(); // no course: nothing
        QVERIFY(!QFile::exists(h.workDir.file("pref_user.ini")));
        f->ActiveCours = "Cours B";
        f->NumDiapo = 7;
        f->ZoomActuel = 120;
        f->SaveUserPrefs();
        // The flag is shared by both windows alive in this test, so it is cleared for the second
        // one to start as it would in a new process.
        TForm1::FormClosed = false;
        FormHarness again; // a second run in another folder reads nothing of this one
        QVERIFY(again.form->ActiveCours.isEmpty());
        QFile prefs(h.workDir.file("pref_user.ini"));
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(prefs.readAll());
        QVERIFY(text.contains("[Cours B]"));
        QVERIFY(text.contains("NumRendu=7"));
        QVERIFY(text.contains("ZoomPct=120"));
        // The test sets no width, so 282 is the value the window has on its own: a first save also
        // writes settings that nobody changed.
        QVERIFY(text.contains("treeview.width=282"));
    }
};

QM_TEST_MAIN(TestProxyPage)
#include "tst_proxypage.moc"
