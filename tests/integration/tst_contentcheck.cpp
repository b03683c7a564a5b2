// quillmere-check over a content tree holding one kind of fault per course
// (tests/fixtures/check), served by the fixture server over HTTPS with basic
// authentication: each fault is named with its file and line, and nothing
// else is reported.
#include "QmTest.h"

#include "FixtureServer.h"
#include "FormHarness.h"
#include "check/ContentChecker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using qmcheck::Problem;
using qmcheck::Severity;

namespace {

const QString kUser = QStringLiteral("editeur");
// The colon is legal in a basic-authentication password, because the server splits user and
// password at the first one. The last test searches the report's output for this same text.
const QString kPassword = QStringLiteral("Pw:9-secret");

struct Fault {
    const char *row;
    QString course;
    QString file;
    int line;
    QStringList says;
    Severity severity;
};

QList<Fault> faults()
{
    const Severity E = Severity::Error;
    const Severity W = Severity::Warning;
    return {
        {"entry without section", "Sans section", "/parametres.txt", 4, {"Cours Sans section non disponible"}, E},
        {"section without inifile", "Sans inifile", "/parametres.txt", 28, {"Cours Sans inifile non disponible"}, E},
        {"settings file missing", "Paramètres absents", "/parametres.txt", 33, {"/sain/absent.ini", "introuvable (404)"}, E},
        {"slide count not a number", "Nombre illisible", "/illisible/illisible.ini", 3, {"\"douze\" is an invalid integer"}, E},
        {"last slide before the first", "Plage inversée", "/inversee/inversee.ini", 2, {"ScrollBar property out of range"}, E},
        {"empty slide file", "Diapositives", "/diapos/d2.htm", 0, {"diapositive 2", "fichier vide"}, E},
        {"missing slide file", "Diapositives", "/diapos/d3.htm", 0, {"diapositive 3", "fichier introuvable (404)"}, E},
        {"slide list entry without address", "Liste de diapositives", "/liste/listeslides.txt", 3, {"diapositive 2 sans adresse"}, E},
        {"slide list page missing", "Liste de diapositives", "/liste/listeslides.txt", 4, {"/liste/absente.htm", "introuvable (404)"}, E},
        {"slide list too short", "Liste de diapositives", "/liste/listeslides.txt", 0, {"List index (4) out of bounds"}, E},
        {"summary past the last slide", "Sommaire", "/sommaire/sommaire.txt", 2, {"Hors plage", "diapositive 9, hors de 1 à 2"}, E},
        {"summary line without number", "Sommaire", "/sommaire/sommaire.txt", 3, {"Sans numéro", "is an invalid integer"}, E},
        {"exam page missing", "Pages", "/pages/pages.ini", 6, {"page d'examen", "introuvable (404)", "Examens"}, E},
        {"resources page failing", "Pages", "/pages/pages.ini", 8, {"page de ressources", "erreur du serveur (500 Internal Server Error)"}, E},
        {"unknown settings key", "Clés", "/cles/cles.ini", 6, {"urlExam", "inconnue"}, W},
        {"summary missing", "Clés", "/cles/cles.ini", 7, {"sommaire /cles/absent.txt illisible", "fichier introuvable (404)", "arbre des chapitres"}, E},
        {"summary past the line cap", "Trop long", "/trop/trop.ini", 6, {"sommaire", "trop volumineux (plus de"}, E},
        {"settings holding Not Found", "Absence déclarée", "/parametres.txt", 69, {"ligne 4 contient « Not Found »"}, E},
        {"summary not in UTF-8", "Pas en UTF-8", "/latin1/sommaire.txt", 1, {"UTF-8"}, W},
        {"slide list with links file", "Liste et liens", "/listeliens/listeliens.ini", 6, {"List index out of bounds", ".liens"}, E},
        {"broken link", "Liens", "/liens/liens.liens", 2, {"Absente", "/liens/absente.htm", "introuvable (404)"}, E},
        {"no General section", "Sans General", "/sansgeneral/sansgeneral.ini", 0, {"pas de section [General]"}, E},
        {"slide missing in a sub-catalogue", "Dossier / Intérieur", "/dossier/interieur/d2.htm", 0, {"diapositive 2", "introuvable (404)"}, E},
        {"sub-catalogue missing", "Dossier absent", "/nulle-part/parametres.txt", 0, {"catalogue du dossier illisible", "introuvable (404)"}, E},
        {"entry listed twice", "Cours sain", "/parametres.txt", 22, {"figure deux fois"}, W},
        {"slide texts short of the slides", "Diapositives", "/diapos/textes.txt", 0, {"2 ligne(s) pour 3 diapositive(s) (de 1 à 3)", "quillmere-check --textes"}, E},
        {"slide without words", "Diapositives", "/diapos/textes.txt", 2, {"diapositive 2 sans mots"}, W},
        {"slide texts missing", "Pages", "/pages/pages.ini", 9, {"fichier des textes /pages/absent-textes.txt illisible", "introuvable (404)"}, W},
    };
}

bool matches(const Problem &p, const Fault &f)
{
    if (p.course != f.course || p.file != f.file || p.line != f.line || p.severity != f.severity)
        return false;
    // The pieces may stand in any order in the message, but none may be absent.
    for (const QString &s : f.says)
        if (!p.message.contains(s))
            return false;
    return true;
}

QString describe(const Problem &p)
{
    // The message goes in last, so a percent sign followed by a digit inside it is not taken for a
    // place marker.
    return QStringLiteral("%1 | %2:%3 | %4").arg(p.course, p.file).arg(p.line).arg(p.message);
}

} // namespace

// The checker runs once, in initTestCase, and the tests read the stored report and counters
// without changing them. They can therefore run in any order or singly.
class TestContentCheck : public QObject {
    Q_OBJECT

    FixtureServer server_;
    qmcheck::Report report_;
    QJsonObject serverStats_;

private slots:
    void initTestCase()
    {
        QJsonObject rules;
        // The server builds this summary itself: 100001 lines of six bytes, about 600 kB, which
        // need not lie in the fixture tree.
        rules.insert(QStringLiteral("/trop/sommaire.txt"),
                     QJsonObject{{QStringLiteral("body"), QStringLiteral("1=x;1\n")}, {QStringLiteral("repeat"), 100001}});
        // A status 500 cannot come from a plain file in the tree, so a rule makes this page fail.
        rules.insert(QStringLiteral("/pages/ressources.htm"),
                     QJsonObject{{QStringLiteral("status"), 500}, {QStringLiteral("reason"), QStringLiteral("Internal Server Error")}});
        if (!server_.start(QStringLiteral(QM_FIXTURES_DIR "/check"), kUser, kPassword, rules))
            QFAIL(qPrintable(server_.errorString()));
        DeploymentSettings settings = FormHarness::contentSettings(server_.port(), FixtureServer::caFile(), kUser, kPassword);
        settings.sourcePath = QStringLiteral("quillmere.conf");
        qmcheck::ContentChecker checker(settings, qmcheck::ContentChecker::viewerFetch(settings));
        report_ = checker.run();
        // The counters are taken straight after the run, so that they hold the checker's requests
        // and no later ones.
        serverStats_ = server_.stats();
        QVERIFY2(report_.fatal.isEmpty(), qPrintable(report_.fatal));
    }

    void eachFault_isNamedWithItsFileAndLine_data()
    {
        // Only the index travels through the test data, which spares Fault a metatype declaration.
        // The test builds the list again and finds the same row, since faults() has a fixed order.
        QTest::addColumn<int>("index");
        const QList<Fault> all = faults();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(all.at(i).row) << i;
    }
    void eachFault_isNamedWithItsFileAndLine()
    {
        QFETCH(int, index);
        const Fault f = faults().at(index);
        // The first match passes the row by returning; what follows the loop runs only when
        // nothing matched.
        for (const Problem &p : report_.problems)
            if (matches(p, f))
                return;
        // The failure text lists what was reported for the same course, so a shifted line number
        // or a changed message shows at once.
        QStringList got;
        for (const Problem &p : report_.problems)
            if (p.course == f.course)
                got << describe(p);
        QFAIL(qPrintable(QStringLiteral("not reported; for this course: ") + got.join(QStringLiteral(" || "))));
    }

    void nothingElseIsReported()
    {
        const QList<Fault> all = faults();
        for (const Problem &p : report_.problems) {
            bool expected = false;
            // A problem is expected as soon as one row matches it, whichever course it belongs to.
            for (const Fault &f : all)
                expected = expected || matches(p, f);
            QVERIFY2(expected, qPrintable(QStringLiteral("unexpected: ") + describe(p)));
        }
        // The sound course and the sub-catalogue's walk were checked too.
        QCOMPARE(report_.catalogues, 2);
    }

    void requests_shareOneConnection()
    {
        // Every file asked for once, in turn, on the connection the first request opened.
        QCOMPARE(serverStats_.value(QStringLiteral("tcp_connections")).toInt(), 1);
        // The checker's own count of requests must agree with what the server saw.
        QCOMPARE(serverStats_.value(QStringLiteral("requests")).toInt(), report_.requests);
    }

    void report_exitStatusJsonAndNoPassword()
    {
        // The tree holds errors as well as warnings, and the exit status for it is 1.
        QCOMPARE(report_.exitStatus(), 1);
        const QByteArray json = report_.json();
        const QJsonObject doc = QJsonDocument::fromJson(json).object();
        const QJsonArray problems = doc.value(QStringLiteral("problems")).toArray();
        // Equal sizes show that no problem is lost or added on the way to JSON.
        QCOMPARE(problems.size(), report_.problems.size());
        for (const QJsonValue &v : problems) {
            const QJsonObject o = v.toObject();
            // The five fields must be present even where a problem has no value for one of them.
            for (const char *field : {"course", "file", "line", "message", "severity"})
                QVERIFY2(o.contains(QLatin1String(field)), field);
            QVERIFY(o.value(QStringLiteral("line")).isNull() || o.value(QStringLiteral("line")).toInt() > 0);
            const QString severity = o.value(QStringLiteral("severity")).toString();
            QVERIFY(severity == QLatin1String("error") || severity == QLatin1String("warning"));
        }
        // The password has no character that JSON escapes, so a search of the raw bytes would find
        // it.
        QVERIFY(!json.contains(kPassword.toUtf8()));
        QVERIFY(!report_.text().contains(kPassword));
        QVERIFY(report_.text().contains(QStringLiteral("/liste/listeslides.txt, ligne 4 : ")));
    }
};

QM_TEST_MAIN(TestContentCheck)
#include "tst_contentcheck.moc"
