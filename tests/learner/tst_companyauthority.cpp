// A deployment whose content server has a certificate from the company's own
// authority, given as CaFile, and nowhere else: the learner's home is new (no
// NSS database of their own), as on a learner's first start. The engine must
// trust the authority itself for the content server (slides fetched ahead, a
// slide shown again not downloaded again, read from the server's request log),
// and for nothing else: another host with a certificate from the same
// authority, or from another one, is refused. The real window on an X server
// with a window manager, real key presses.
#include "CourseFixture.h"
#include "QmTest.h"
#include "XInput.h"
#include "browser/TCefApplication.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebEngineLoadingInfo>

class TestCompanyAuthority : public QObject {
    Q_OBJECT
    CourseFixture fixture;
    std::unique_ptr<FormHarness> h;
    TForm1 *form = nullptr;
    XInput x;
    QTemporaryDir home;

    static QString slidePage(int n) { return QStringLiteral("//images/diapo%1.jpg").arg(n); }

    int served(int n, const QString &kind = QString()) const { return fixture.slideServed(n, kind); }
    int viewed(int n) const { return served(n, QStringLiteral("")); }
    int fetchedAhead(int n) const { return served(n, QStringLiteral(" prefetch")); }
    QString requestLog() const { return fixture.server.requestLog().join(u'\n'); }

    void press(const char *key)
    {
        QWidget *host = form->CEFWindowParent3;
        x.click(host->mapToGlobal(QPoint(host->width() / 3, host->height() / 2)), 2); // the slide has the focus
        qmtest::pause(700);
        x.tap(key);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(x.isOpen(), "no X server: run through tests/learner/run.sh");
        QVERIFY(home.isValid());
        qputenv("HOME", QFile::encodeName(home.path())); // nothing of the test CA in any NSS database
        QVERIFY2(qmfixture::certificateError().isEmpty(), qPrintable(qmfixture::certificateError()));
        // The server's certificate names the content server only, as the deployment guide asks.
        QVERIFY2(fixture.start({QStringLiteral("--validators"), QStringLiteral("--cert"), qmfixture::contentOnlyCertFile(),
                                QStringLiteral("--key"), qmfixture::contentOnlyKeyFile()}),
                 qPrintable(fixture.error()));
        // As the program starts: the deployment's authority known before the engine starts.
        SetupGlobalCEFApp();
        GlobalCEFApp->CaFile = FixtureServer::caFile();
        QVERIFY(GlobalCEFApp->StartMainProcess());
        h = fixture.openForm("[General]\r\nActiveCours=Images\r\nRelPath=\r\n\r\n[Images]\r\nNumRendu=1\r\n");
        QVERIFY(h);
        form = h->form;
        QM_TRY_VERIFY(h->logEntries().contains(QStringLiteral("Le cours est chargé")));
        QVERIFY2(course::waitForPage(form->BrowserCours, slidePage(1), 30000), qPrintable(h->logText()));
        QM_TRY_VERIFY(x.activeWindow() == form->winId());
    }

    void cleanupTestCase() { h.reset(); }

    void start_engineTrustsTheAuthority_noCostLogged()
    {
        qmtest::waitUntil([] { return GlobalCEFApp->engineTrustsAuthorities(); }, 10000);
        QVERIFY2(GlobalCEFApp->engineTrustsAuthorities(), qPrintable(GlobalCEFApp->engineTrustProblem()));
        QVERIFY2(!h->logText().contains(QStringLiteral("les diapositives ne sont pas préchargées")), qPrintable(h->logText()));
        // The learner's own store is never written: their home has no NSS database at all.
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral(".pki/nssdb/cert9.db"))));
    }

    void right_nextSlideFetchedAhead_leftNotDownloadedAgain()
    {
        // While slide 1 is shown, slide 2 comes ahead of the learner, marked as such.
        QM_TRY_COMPARE(fetchedAhead(2), 1);
        QCOMPARE(viewed(2), 0);
        press("Right");
        QVERIFY(course::waitForPage(form->BrowserCours, slidePage(2)));
        QCOMPARE(form->ScrollBar1->value(), 2);
        QM_TRY_COMPARE(fetchedAhead(3), 1);
        QVERIFY2(served(2) == 1, qPrintable(requestLog())); // shown from memory

        qmtest::pause(1000);
        const int before = served(1);
        press("Left");
        QVERIFY(course::waitForPage(form->BrowserCours, slidePage(1)));
        QCOMPARE(form->ScrollBar1->value(), 1);
        qmtest::pause(1500);
        // From memory, or a 304: never the whole file again.
        QVERIFY2(served(1) == before && before == 1, qPrintable(requestLog()));
    }

    // Another origin in the program's own browser: the content server as the
    // control, then certificates that CaFile must not vouch for.
    void otherOrigin_onlyTheContentServerTrusted_data()
    {
        QTest::addColumn<QString>("cert");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("loads");
        QTest::newRow("content server, the authority's") << qmfixture::contentOnlyCertFile()
                                                        << qmfixture::contentOnlyKeyFile() << true;
        QTest::newRow("another host, the same authority's")
            << qmfixture::elsewhereCertFile() << qmfixture::elsewhereKeyFile() << false;
        QTest::newRow("another host, another authority's")
            << qmfixture::strangerCertFile() << qmfixture::strangerKeyFile() << false;
    }
    void otherOrigin_onlyTheContentServerTrusted()
    {
        QFETCH(QString, cert);
        QFETCH(QString, key);
        QFETCH(bool, loads);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QFile page(root.filePath(QStringLiteral("ici.html")));
        QVERIFY(page.open(QIODevice::WriteOnly) && page.write("<html><body>ici</body></html>") > 0);
        page.close();
        FixtureServer other;
        QVERIFY2(other.start(root.path(), QString(), QString(), {}, {QStringLiteral("--cert"), cert, QStringLiteral("--key"), key}),
                 qPrintable(other.errorString()));
        const QString host = loads ? QStringLiteral("content.localhost") : QStringLiteral("elsewhere.localhost");
        const QString url = QStringLiteral("https://%1:%2/ici.html").arg(host).arg(other.port());

        auto *view = qobject_cast<QWebEngineView *>(form->BrowserAutres->View());
        QVERIFY(view);
        bool finished = false;
        QWebEngineLoadingInfo::ErrorDomain domain = QWebEngineLoadingInfo::NoErrorDomain;
        QWebEngineLoadingInfo::LoadStatus status = QWebEngineLoadingInfo::LoadStartedStatus;
        const auto c = connect(view->page(), &QWebEnginePage::loadingChanged, this, [&](const QWebEngineLoadingInfo &info) {
            if (info.url() != QUrl(url) || info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
                return;
            finished = true;
            status = info.status();
            domain = info.errorDomain();
        });
        form->BrowserAutres->LoadURL(url);
        QM_TRY_VERIFY(finished);
        disconnect(c);
        if (loads) {
            QCOMPARE(status, QWebEngineLoadingInfo::LoadSucceededStatus);
            QCOMPARE(other.requestLog(), QStringList{QStringLiteral("GET /ici.html 200")});
        } else {
            QCOMPARE(status, QWebEngineLoadingInfo::LoadFailedStatus);
            QCOMPARE(domain, QWebEngineLoadingInfo::CertificateErrorDomain);
            QVERIFY2(other.requestLog().isEmpty(), qPrintable(other.requestLog().join(u'\n')));
        }
    }
};

QM_TEST_MAIN(TestCompanyAuthority)
#include "tst_companyauthority.moc"
