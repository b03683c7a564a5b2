/*
 * Checks the update check from version comparison to the actions it triggers. decideUpdate turns
 * the lines of a version list into a kind, a log text and a message; runUpdateCheck fetches that
 * list and acts on the decision through hooks. The Recorder stands behind those hooks and notes
 * each call as text, so the run tests can compare both what happened and in which order, without a
 * network or a window.
 */
#include "QmTest.h"

#include "settings/UpdateCheck.h"

// Lets the enum be a test column; the macro has to stand outside any namespace and before the
// first use.
Q_DECLARE_METATYPE(qm::UpdateKind)

namespace {

const QString Site = QStringLiteral("https://telechargement.example");
const QString ListUrl = QStringLiteral("https://telechargement.example/versions.txt");

QString optionalText()
{
    // The address is written out here and in mandatoryText() rather than taken from Site, so a
    // change to Site must be made in all three places.
    return QStringLiteral("Une mise à jour est disponible sur https://telechargement.example");
}

QString mandatoryText()
{
    return QStringLiteral("Une mise à jour obligatoire est disponible, pour continuer il vous faut la télécharger "
                          "sur https://telechargement.example et l'installer.");
}

// Records every call of the check, in order.
struct Recorder {
    QStringList events;
    // Set to false to play a failed download.
    bool fetchOk = true;
    QStringList body;
    // The hooks hold a pointer to this Recorder, so it must stay alive and in place while they are
    // in use.
    qm::UpdateCheckHooks hooks()
    {
        qm::UpdateCheckHooks h;
        h.fetch = [this](const QString &url, QStringList &lines) {
            events << "fetch " + url;
            // The caller's list is filled only on success, so a failed fetch hands over no lines.
            if (fetchOk)
                lines = body;
            return fetchOk;
        };
        h.log = [this](const QString &action, const QString &detail) { events << "log " + action + u'|' + detail; };
        h.showMessage = [this](const QString &text) { events << "show " + text; };
        // Ending is only noted, so the test goes on and can check that nothing follows it.
        h.endProgram = [this] { events << "end"; };
        return h;
    }
};

} // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT
private slots:
    // The rows below are chosen around this number; when it changes, they have to change with it.
    void ownVersion() { QCOMPARE(qm::programVersion(), QStringLiteral("4.5.0")); }

    void decide_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("mandatory");
        QTest::addColumn<qm::UpdateKind>("kind");
        using K = qm::UpdateKind;
        // The mandatory flag counts only for a newer version: TRUE changes nothing here or for an
        // older one.
        QTest::newRow("same version") << "4.5.0" << "TRUE" << K::None;
        QTest::newRow("patch newer") << "4.5.1" << "" << K::Optional;
        QTest::newRow("major newer, shorter") << "5.0" << "false" << K::Optional;
        // When one version is the start of the other, the longer one is the newer.
        QTest::newRow("longer with same prefix") << "4.5.0.1" << "" << K::Optional;
        // Versions are compared as text, not number by number: after "4." the 1 of 10 sorts below
        // the 5, so 4.10.0 counts as older than 4.5.0.
        QTest::newRow("4.10.0 sorts before") << "4.10.0" << "TRUE" << K::None;
        QTest::newRow("older") << "4.4.9" << "TRUE" << K::None;
        // An empty version sorts before any other text, so a list without one offers no update.
        QTest::newRow("empty version") << "" << "TRUE" << K::None;
        QTest::newRow("mandatory lower case") << "4.5.1" << "true" << K::Mandatory;
        QTest::newRow("mandatory mixed case") << "4.5.1" << "True" << K::Mandatory;
        QTest::newRow("mandatory upper case") << "4.6" << "TRUE" << K::Mandatory;
        // Only the word "true", in any mix of cases, makes an update mandatory; other values leave
        // it optional.
        QTest::newRow("mandatory 1 is optional") << "4.5.1" << "1" << K::Optional;
        QTest::newRow("mandatory yes is optional") << "4.5.1" << "yes" << K::Optional;
        // The extra character at the end makes the value differ from "true", so the update stays
        // optional.
        QTest::newRow("dotless i is not an i") << "4.5.1" << "TRUE\u0131" << K::Optional;
    }
    void decide()
    {
        QFETCH(QString, version);
        QFETCH(QString, mandatory);
        QFETCH(qm::UpdateKind, kind);
        const QStringList list{"[Quillmere]", "version=" + version, "mandatory=" + mandatory, "last=notes 2024"};
        const qm::UpdateDecision d = qm::decideUpdate(list, Site);
        // Cast to int so that a failed comparison prints both values.
        QCOMPARE(int(d.kind), int(kind));
        // The log text is filled in for all three kinds, so a check that finds nothing new can be
        // logged too.
        QCOMPARE(d.logDetail, "Version " + version + " Actuelle:4.5.0 notes 2024");
        const QString expected = kind == qm::UpdateKind::Mandatory  ? mandatoryText()
                                 : kind == qm::UpdateKind::Optional ? optionalText()
                                                                    : QString();
        QCOMPARE(d.message, expected);
    }

    void compareOrdinal_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("equal") << "4.5.0" << "4.5.0" << 0;
        QTest::newRow("prefix shorter") << "4.5" << "4.5.0" << -1;
        QTest::newRow("digit by digit") << "4.10.0" << "4.5.0" << -1;
        // Character codes decide, not the alphabet: B is 66 and a is 97.
        QTest::newRow("upper before lower") << "4.5.0B" << "4.5.0a" << -1;
        QTest::newRow("non-ASCII byte above ASCII") << "4.5.é" << "4.5.z" << 1;
    }
    void compareOrdinal()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int c = qm::compareOrdinal(a, b);
        // Only the sign of the result is relied on; this brings any int down to -1, 0 or 1.
        QCOMPARE((c > 0) - (c < 0), sign);
    }

    void run_mandatory_logsShowsThenEnds()
    {
        Recorder r;
        // The lines still end in CR, as a list with CR LF ends would leave them. It must be
        // dropped, or "true" would not match and the log text would carry it.
        r.body = QStringList{"[quillmere]\r", "version=4.6.0\r", "mandatory=true\r", "last=2024-05-01\r"};
        const qm::UpdateDecision d = qm::runUpdateCheck(false, ListUrl, Site, r.hooks());
        QCOMPARE(int(d.kind), int(qm::UpdateKind::Mandatory));
        // The message must come before the end, or the user would never learn why the program
        // closed.
        QCOMPARE(r.events, (QStringList{"log |Vérifie si mise à jour nécessaire", "fetch " + ListUrl,
                                        "log |Version 4.6.0 Actuelle:4.5.0 2024-05-01", "show " + mandatoryText(),
                                        "end"}));
    }

    void run_optional_showsAndGoesOn()
    {
        Recorder r;
        // Without a mandatory key the update is optional, and without a last key the log text ends
        // in a space. No "end" follows the message.
        r.body = QStringList{"[QUILLMERE]", "Version=4.5.1"};
        qm::runUpdateCheck(false, ListUrl, Site, r.hooks());
        QCOMPARE(r.events, (QStringList{"log |Vérifie si mise à jour nécessaire", "fetch " + ListUrl,
                                        "log |Version 4.5.1 Actuelle:4.5.0 ", "show " + optionalText()}));
    }

    void run_listWithoutSection_logsEmptyValuesShowsNothing()
    {
        Recorder r;
        // The keys sit in another section and must not be used, although 9.9 would be a newer,
        // mandatory version.
        r.body = QStringList{"[autre]", "version=9.9", "mandatory=TRUE"};
        const qm::UpdateDecision d = qm::runUpdateCheck(false, ListUrl, Site, r.hooks());
        QCOMPARE(int(d.kind), int(qm::UpdateKind::None));
        // The two spaces after "Version" surround the empty value: the decision is still logged,
        // but nothing is shown.
        QCOMPARE(r.events, (QStringList{"log |Vérifie si mise à jour nécessaire", "fetch " + ListUrl,
                                        "log |Version  Actuelle:4.5.0 "}));
    }

    void run_fetchFails_silent()
    {
        Recorder r;
        r.fetchOk = false;
        const qm::UpdateDecision d = qm::runUpdateCheck(false, ListUrl, Site, r.hooks());
        // The kind alone could not tell a failed fetch from a list with nothing new; the fetched
        // flag does.
        QVERIFY(!d.fetched);
        QCOMPARE(r.events, (QStringList{"log |Vérifie si mise à jour nécessaire", "fetch " + ListUrl}));
    }

    void run_devMode_noFetchNoLog()
    {
        Recorder r;
        r.body = QStringList{"[quillmere]", "version=9", "mandatory=TRUE"};
        // The first argument switches the check off before its first log line, even though the
        // list offers a mandatory update.
        qm::runUpdateCheck(true, ListUrl, Site, r.hooks());
        QVERIFY(r.events.isEmpty());
    }
};

QM_TEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
