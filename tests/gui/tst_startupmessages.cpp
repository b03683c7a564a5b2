// Messages shown while the window is being created stay open as long as a
// learner reads them, longer than the loading delay: nothing that the
// window's timers start may run behind them, and the remembered course loads
// once, after the catalogue has been read.
#include "CourseFixture.h"
#include "QmTest.h"

namespace {
// Longer than the loading delay (200 ms here) and than the exam browser's first retry (1 s).
constexpr int readingMs = 1500;

enum StartMessage { OptionalUpdate, MandatoryUpdate, CatalogueFailsAfterItsRead, DeploymentProblem };

const QString site = QStringLiteral("https://telechargement.example");
const QString optionalText = QStringLiteral("Une mise à jour est disponible sur ") + site;
const QString mandatoryText = QStringLiteral("Une mise à jour obligatoire est disponible, pour continuer il vous faut "
                                             "la télécharger sur ")
                              + site + QStringLiteral(" et l'installer.");
const QString problem = QStringLiteral("quillmere.conf : [Links] PublisherAddress est trop long");

const QByteArray atRoot("[General]\nActiveCours=Images\nRelPath=\n[Images]\nNumRendu=3\n");
const QByteArray inSubCatalogue("[General]\nActiveCours=Sous\nRelPath=/dossier\n[Sous]\nNumRendu=2\n");
} // namespace

class TestStartupMessages : public QObject {
    Q_OBJECT
    CourseFixture fixture;

    // A window whose creation shows the message of the given kind, held open for the reading time.
    std::unique_ptr<FormHarness> createWith(StartMessage kind, const QByteArray &prefs)
    {
        DeploymentSettings s = fixture.settings();
        s.VersionListUrl = fixture.server.url(QStringLiteral("/versions.txt"));
        s.DownloadSite = site;
        const QString version = kind == OptionalUpdate || kind == MandatoryUpdate ? "4.6" : "4.5.0";
        const QString mandatory = kind == MandatoryUpdate ? "true" : "false";
        fixture.server.setRule("/versions.txt",
                               QJsonObject{{"auth", false},
                                           {"body", QString("[quillmere]\r\nversion=%1\r\nmandatory=%2\r\n")
                                                        .arg(version, mandatory)}});
        // The catalogue's existence check reads it; any later request for it fails. The read
        // after the check answers from the check's read: no "Erreur Https", nothing asked again.
        fixture.server.setRule("/parametres.txt", kind == CatalogueFailsAfterItsRead
                                                      ? QJsonObject{{"after", 1}, {"times", 1}, {"status", 500}}
                                                      : QJsonObject());
        if (kind == DeploymentProblem)
            s.problems << problem;

        auto h = std::make_unique<FormHarness>(s, QStringList(), false);
        QFile f(h->workDir.file(QStringLiteral("pref_user.ini")));
        if (f.open(QIODevice::WriteOnly))
            f.write(prefs);
        f.close();
        h->dialogs.readingMs = readingMs;
        h->create();
        return h;
    }

    static int indexOf(const QStringList &log, const QString &entry)
    {
        return int(log.indexOf(entry));
    }

private slots:
    void initTestCase() { QVERIFY2(fixture.start(), qPrintable(fixture.error())); }
    void cleanup() { fixture.server.setRule("/parametres.txt", QJsonObject()); }

    void rememberedCourse_loadsOnceAfterTheCatalogue_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("prefs");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("catalogue"); // the catalogue read at start
        QTest::addColumn<QString>("course");
        QTest::addColumn<QString>("page");

        QTest::newRow("optional update, course at the root")
            << int(OptionalUpdate) << atRoot << optionalText << "" << "Images" << "//images/diapo3.jpg";
        QTest::newRow("optional update, course in a sub-catalogue")
            << int(OptionalUpdate) << inSubCatalogue << optionalText << "/dossier" << "Sous"
            << "//dossier/sous/diapo2.jpg";
        QTest::newRow("no message: the catalogue failing after its read, course at the root")
            << int(CatalogueFailsAfterItsRead) << atRoot << "" << "" << "Images" << "//images/diapo3.jpg";
        QTest::newRow("deployment settings, course in a sub-catalogue")
            << int(DeploymentProblem) << inSubCatalogue << "Paramètres de déploiement incorrects :\n" + problem
            << "/dossier" << "Sous" << "//dossier/sous/diapo2.jpg";
    }

    void rememberedCourse_loadsOnceAfterTheCatalogue()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, prefs);
        QFETCH(QString, message);
        QFETCH(QString, catalogue);
        QFETCH(QString, course);
        QFETCH(QString, page);

        const QStringList messages = message.isEmpty() ? QStringList() : QStringList{message};
        auto h = createWith(StartMessage(kind), prefs);
        TForm1 *form = h->form;
        QCOMPARE(h->dialogs.messages, messages);
        QVERIFY(!form->Closing);
        QVERIFY(h->showAndWaitForBrowsers());
        QVERIFY(course::waitForPage(form->BrowserCours, page));
        QM_TRY_COMPARE(course::loadedCount(*h), 1);
        qmtest::pause(4 * h->settings.CourseLoadDelayMs); // room for a second load, if one were coming
        QCOMPARE(course::loadedCount(*h), 1);
        QCOMPARE(h->dialogs.messages, messages);
        QCOMPARE(form->ActiveCours, course);
        QCOMPARE(form->CatalogueBase, catalogue);
        QCOMPARE(form->PageControl->currentWidget(), form->Cours);
        QVERIFY(form->isMaximized());

        const QStringList log = h->logEntries();
        const int urls = indexOf(log, "Paramétrage des URL ");
        const int read = indexOf(log, "Charge la liste des formations " + catalogue);
        const int loading = indexOf(log, "Browser initialisé pour cours " + course);
        QVERIFY2(urls >= 0 && read > urls && loading > read, qPrintable(log.join('\n')));
        // One run of the loading timer went past its wait for the browsers: no tick acted during the creation.
        QCOMPARE(int(std::count_if(log.begin(), log.end(),
                               [](const QString &line) { return line.startsWith("Browser initialisé pour cours"); })),
                 1);
        QVERIFY(indexOf(log, "Le cours est chargé") > loading);
    }

    void mandatoryUpdate_endsBeforeAnythingStarts()
    {
        auto h = createWith(MandatoryUpdate, atRoot);
        TForm1 *form = h->form;
        QCOMPARE(h->dialogs.messages, QStringList{mandatoryText});
        QVERIFY(form->Closing);
        // The end that the update check asked for runs once events do, as in the program.
        QM_TRY_VERIFY(TForm1::FormClosed);
        qmtest::pause(2 * readingMs); // the window's timers would have acted by now
        QVERIFY(!form->isVisible());
        QCOMPARE(h->dialogs.messages, QStringList{mandatoryText});
        QVERIFY(h->dialogs.questions.isEmpty());
        for (TChromium *b : {form->BrowserCours, form->BrowserExam, form->BrowserAutres})
            QCOMPARE(b->BrowserId(), 0);

        const QStringList log = h->logEntries();
        QVERIFY2(log.size() >= 2, qPrintable(log.join('\n')));
        QCOMPARE(log.mid(log.size() - 2), QStringList({"Fermeture ", "Sauve les préférences utilisateur "}));
        for (const QString &line : log)
            QVERIFY2(!line.startsWith("Browser initialisé") && !line.startsWith("Charge le cours")
                         && !line.startsWith("Charge la liste des formations"),
                     qPrintable(line));
        // The remembered course stays remembered.
        const QString prefs = QString::fromUtf8([&] {
            QFile f(h->workDir.file("pref_user.ini"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }());
        QVERIFY2(prefs.contains("ActiveCours=Images") && prefs.contains("NumRendu=3"), qPrintable(prefs));
    }
};

QM_TEST_MAIN(TestStartupMessages)
#include "tst_startupmessages.moc"
