// When the content server cannot be read: the catalogue area says why, once,
// with what to do and a "Réessayer" that works once the cause is gone; a course
// that fails later leaves the same explanation; the pages say the same words.
#include "CourseFixture.h"
#include "QmTest.h"

#include "course/CatalogueProblem.h"
#include "course/RequestFailure.h"
#include "course/Twofish.h"

#include <QTcpServer>

Q_DECLARE_METATYPE(FailureCause)

namespace {

const QByteArray rememberedImages("[General]\nActiveCours=Images\nRelPath=\n[Images]\nNumRendu=3\n");

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QString explanationOf(TForm1 *form)
{
    return form->CatalogueProbleme->isVisibleTo(form) ? form->CatalogueProblemeTexte->text() : QString();
}

} // namespace

class TestFailureExplained : public QObject {
    Q_OBJECT
    CourseFixture fixture;

    // Deployment settings for the fixture's account at content.localhost:port.
    DeploymentSettings settingsAt(quint16 port, const QString &password, bool trusted = true) const
    {
        return FormHarness::contentSettings(port, trusted ? FixtureServer::caFile() : QString(), fixture.user,
                                            password);
    }

private slots:
    void initTestCase() { QVERIFY2(fixture.start(), qPrintable(fixture.error())); }

    void catalogueUnreadable_explainedThenRetried_data()
    {
        QTest::addColumn<QString>("serverPassword"); // the account the server expects; empty: no server at first
        QTest::addColumn<bool>("trusted");           // the deployment trusts the fixture's authority
        QTest::addColumn<FailureCause>("cause");
        using C = FailureCause;
        QTest::newRow("server down") << "" << true << C::ConnectionRefused;
        QTest::newRow("account refused") << "another:Pw" << true << C::AccountRefused;
        QTest::newRow("unknown authority") << fixture.password << false << C::CertificateUntrusted;
    }
    void catalogueUnreadable_explainedThenRetried()
    {
        QFETCH(QString, serverPassword);
        QFETCH(bool, trusted);
        QFETCH(FailureCause, cause);

        const quint16 port = freePort();
        const QStringList onPort{QStringLiteral("--port"), QString::number(port)};
        FixtureServer server;
        if (!serverPassword.isEmpty() && !server.start(fixture.rootPath(), fixture.user, serverPassword, {}, onPort))
            QFAIL(qPrintable(server.errorString()));

        FormHarness h(settingsAt(port, fixture.password, trusted));
        TForm1 *form = h.form;
        QCOMPARE(form->ListeDesCours->count(), 0);
        const QString expected = "Le catalogue des cours n'a pas pu être lu : " + failureText(cause) + ".\n"
                                 + failureAdvice(cause) + ".";
        QCOMPARE(explanationOf(form), expected);
        QVERIFY(h.dialogs.messages.isEmpty()); // no message box of its own

        // The read's lines as they always were, then one line with the cause.
        const QStringList log = h.logEntries();
        const qsizetype at = log.indexOf("Lit fichier texte /parametres.txt");
        QVERIFY2(at > 0, qPrintable(log.join('\n')));
        QCOMPARE(log.at(at + 1), QString("Verifie si fichier existe /parametres.txt"));
        QVERIFY2(log.at(at + 2).startsWith("Échec de la lecture de /parametres.txt : " + failureText(cause) + " ("),
                 qPrintable(log.at(at + 2)));
        QVERIFY(!h.logText().contains(fixture.password));

        if (!trusted) {
            // Nothing a retry mends: the same explanation, the read named again in the log.
            const auto failures = [&h] { return h.logText().count("Échec de la lecture de /parametres.txt"); };
            const qsizetype before = failures();
            form->Reessayer->click();
            QCOMPARE(explanationOf(form), expected);
            QCOMPARE(failures(), before + 1);
            return;
        }
        // The cause goes away: the server is up, with the account the deployment has.
        if (!server.start(fixture.rootPath(), fixture.user, fixture.password, {}, onPort))
            QFAIL(qPrintable(server.errorString()));
        form->Reessayer->click();
        QCOMPARE(course::listTexts(form).value(0), QString("Images"));
        QCOMPARE(explanationOf(form), QString());
        QCOMPARE(form->ListeDesCours->geometry().height(), 300); // the list has its whole place back
    }

    void retryIsReachedByKeyboard()
    {
        const quint16 port = freePort();
        FormHarness h(settingsAt(port, fixture.password));
        TForm1 *form = h.form;
        QVERIFY(!explanationOf(form).isEmpty());
        QCOMPARE(form->Reessayer->accessibleName(), QString("Réessayer"));
        // Tab from the list lands on the button: the next widget in the chain that takes Tab.
        QWidget *next = form->ListeDesCours->nextInFocusChain();
        while (next != form->ListeDesCours && !((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(form)))
            next = next->nextInFocusChain();
        QCOMPARE(next, form->Reessayer);
        QVERIFY(form->Reessayer->focusPolicy() & Qt::TabFocus);
    }

    // The start-up of the issue: the remembered course due to load, the server down.
    void courseFailingLater_leavesTheSameExplanation()
    {
        const quint16 port = freePort();
        const DeploymentSettings down = settingsAt(port, fixture.password);
        auto d = fixture.openForm(rememberedImages, &down);
        QVERIFY(d);
        TForm1 *form = d->form;
        QM_TRY_COMPARE(d->dialogs.messages.size(), 3);
        QCOMPARE(d->dialogs.messages, QStringList({"Cours Images non disponible", "Pas de chargement de paramètres pour Images",
                                                   "Erreur de chargement du cours :Images"}));
        QCOMPARE(form->PageControl->currentWidget(), form->parametres);
        QCOMPARE(explanationOf(form), QString("Le cours Images n'a pas pu être chargé : connexion refusée.\n")
                                          + failureAdvice(FailureCause::ConnectionRefused) + ".");

        // The server back, a course that fails for a reason of its own: no stale explanation.
        FixtureServer server;
        if (!server.start(fixture.rootPath(), fixture.user, fixture.password, {},
                          {QStringLiteral("--port"), QString::number(port)}))
            QFAIL(qPrintable(server.errorString()));
        form->ActiveCours = QStringLiteral("SansIni");
        form->timerchargeAuto->start();
        QM_TRY_COMPARE(d->dialogs.messages.size(), 6);
        QCOMPARE(d->dialogs.messages.last(), QString("Erreur de chargement du cours :SansIni"));
        QCOMPARE(explanationOf(form), QString());
    }

    void pageFailure_saysTheCause_data()
    {
        QTest::addColumn<QString>("browser");
        QTest::addColumn<QString>("url");      // %1: a closed port, %2: the fixture's port
        QTest::addColumn<FailureCause>("cause");
        QTest::addColumn<QString>("partText"); // the exam page's own error page stays
        using C = FailureCause;
        const QString refused = "https://content.localhost:%1/examen.htm";
        QTest::newRow("course, refused") << "cours" << refused << C::ConnectionRefused << "";
        QTest::newRow("resources, refused") << "autres" << refused << C::ConnectionRefused << "";
        QTest::newRow("exam, refused") << "exam" << refused << C::ConnectionRefused
                                       << "Failed to load URL  with error net::ERR_CONNECTION_REFUSED (-102).";
        // The test resolver rule leaves only loopback names.
        QTest::newRow("course, name not found") << "cours" << "https://content.example.org/examen.htm" << C::NoNetwork << "";
        QTest::newRow("exam, name not found") << "exam" << "https://content.example.org/examen.htm" << C::NoNetwork
                                              << "Failed to load URL  with error net::ERR_NAME_NOT_RESOLVED (-105).";
        // A server the deployment does not vouch for: its authority is unknown to the engine.
        QTest::newRow("course, certificate for another server") << "cours" << "https://wronghost.localhost:%2/ok.htm"
                                                                << C::CertificateUntrusted << "";
    }
    void pageFailure_saysTheCause()
    {
        QFETCH(QString, browser);
        QFETCH(QString, url);
        QFETCH(FailureCause, cause);
        QFETCH(QString, partText);
        auto h = fixture.openForm();
        QVERIFY(h);
        TForm1 *form = h->form;
        TChromium *b = browser == "cours" ? form->BrowserCours : browser == "autres" ? form->BrowserAutres
                                                                                     : form->BrowserExam;
        url.replace("%1", QString::number(freePort())).replace("%2", QString::number(fixture.server.port()));
        b->LoadURL(url);
        const QString said = "La page n'a pas pu être chargée : " + failureText(cause) + ".";
        const auto shown = [b] { return FormHarness::evaluate(b, "document.body ? document.body.innerText : ''").toString(); };
        QVERIFY2(qmtest::waitUntil([&] { return shown().contains(said); }), qPrintable(shown() + "\n" + h->logText()));
        const QString text = FormHarness::evaluate(b, "document.body.innerText").toString();
        QVERIFY2(text.contains(failureAdvice(cause)), qPrintable(text));
        if (!partText.isEmpty()) // the page's text, its spaces collapsed
            QVERIFY2(text.contains(partText.simplified()), qPrintable(text));
        const QString line = "Échec de la lecture de " + url + " : " + failureText(cause) + " (";
        QM_TRY_VERIFY(h->logText().contains(line));
        const QStringList log = h->logEntries();
        const auto it = std::find_if(log.begin(), log.end(), [&](const QString &l) { return l.startsWith(line); });
        QVERIFY(it != log.end());
        if (!partText.isEmpty()) // after the exam page's own line
            QVERIFY2((it - 1)->contains(partText), qPrintable(*(it - 1)));
    }
};

QM_TEST_MAIN(TestFailureExplained)
#include "tst_failureexplained.moc"
