// Download targets (a bare, unique name in the Downloads folder) and the
// status-line texts of a download.
#include "QmTest.h"

#include "pages/DownloadStatus.h"
#include "pages/DownloadTarget.h"
#include "browser/CefTypes.h"

#include <QSet>

namespace {

// A download item whose four state flags the test sets directly. The other getters return
// constants, so a phase worked out from it can come only from the flags.
class FakeItem : public ICefDownloadItem {
public:
    bool complete = false, cancelled = false, interrupted = false, inProgress = false;
    quint32 GetId() const override { return 1; }
    bool IsValid() const override { return true; }
    bool IsInProgress() const override { return inProgress; }
    bool IsComplete() const override { return complete; }
    bool IsCanceled() const override { return cancelled; }
    bool IsInterrupted() const override { return interrupted; }
    int GetPercentComplete() const override { return -1; }
    qint64 GetReceivedBytes() const override { return 0; }
    qint64 GetTotalBytes() const override { return 0; }
    QString GetFullPath() const override { return QString(); }
    QString GetURL() const override { return QString(); }
};

} // namespace

// The functions under test take plain values and return strings or a phase, so no download runs
// and no file is written. The name rules are checked first, then the joining of folder and name,
// then the choice of a free name, then the texts and phases shown to the user.
class TestDownloadTarget : public QObject {
    Q_OBJECT
private slots:
    void safeName_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Guide.pdf" << "Guide.pdf";
        QTest::newRow("spaces and accents kept") << "Résumé du cours.pdf" << "Résumé du cours.pdf";
        QTest::newRow("empty") << "" << "DownloadedFile";
        // Only what follows the last separator is kept, and both kinds of slash count on every
        // platform: "..\..\Windows\evil.bat" gives "evil.bat", and "a\b/c.txt" gives "c.txt".
        QTest::newRow("parent folders") << "../../evil.sh" << "evil.sh";
        QTest::newRow("absolute") << "/etc/x" << "x";
        QTest::newRow("backslashes") << "..\\..\\Windows\\evil.bat" << "evil.bat";
        QTest::newRow("mixed separators") << "a\\b/c.txt" << "c.txt";
        // When nothing usable is left, the fixed name DownloadedFile takes over. That also covers
        // "folder/", where the part after the last separator is empty.
        QTest::newRow("dot dot alone") << ".." << "DownloadedFile";
        QTest::newRow("dot alone") << "." << "DownloadedFile";
        QTest::newRow("trailing separator") << "folder/" << "DownloadedFile";
        // Dots are removed only at the front, so the result is never a hidden file or a parent
        // folder; the two dots inside "v1..2.zip" stay.
        QTest::newRow("leading dots") << "...profile" << "profile";
        QTest::newRow("hidden file") << ".bashrc" << "bashrc";
        QTest::newRow("dots inside kept") << "v1..2.zip" << "v1..2.zip";
        QTest::newRow("control characters") << QString("a\nb\tc\x01\x7f.txt") << "abc.txt";
        // Control characters have to go before the leading dots do. In the other order, ".\n."
        // would lose its first dot, then its newline, and end as a lone dot.
        QTest::newRow("newline hides a dot dot") << QString(".\n.") << "DownloadedFile";
        QTest::newRow("only spaces") << "   " << "DownloadedFile";
        QTest::newRow("surrounding spaces") << "  Guide.pdf  " << "Guide.pdf";
        // Dots and spaces mixed: whatever order they come in, none stays in front.
        QTest::newRow("dot space dot") << ". ." << "DownloadedFile";
        QTest::newRow("dot dot space dot dot") << ".. .." << "DownloadedFile";
        QTest::newRow("dot space hidden file") << ". .bashrc" << "bashrc";
        QTest::newRow("space dot space dot") << " . . " << "DownloadedFile";
        QTest::newRow("control hides dot space dot") << QString(".\x01 .\x02.") << "DownloadedFile";
        // The no-break space is treated like an ordinary one; otherwise it would stop the
        // stripping and leave dots in the name.
        QTest::newRow("no-break space then dots") << QStringLiteral(u"\u00A0.\u00A0..profile") << "profile";
    }
    void safeName()
    {
        QFETCH(QString, suggested);
        QFETCH(QString, expected);
        QCOMPARE(qm::safeDownloadFileName(suggested), expected);
    }

    void safeName_longNameKeepsExtensionWithinLimit()
    {
        // The limit counts UTF-8 bytes, not characters. Each é takes two, so the 300 make 600
        // bytes; beside the 4 bytes of ".pdf", at most 98 of them fit into 200.
        const QString name = qm::safeDownloadFileName(QString(300, QChar(u'é')) + ".pdf");
        QVERIFY(name.endsWith(".pdf"));
        QVERIFY(name.toUtf8().size() <= 200);
        QVERIFY(name.startsWith(QString(50, QChar(u'é'))));
    }

    // Shortening must stay proportional to the name's length: a name of a few
    // megabytes finishes at once, where a quadratic walk would not end within the
    // test's time-out.
    void safeName_hugeNamesAreShortened_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("ext");
        QTest::newRow("4 MiB of letters") << QString(4 << 20, u'a') + ".pdf" << "aaaa" << ".pdf";
        // This name has no extension, so the expected ending is empty and the endsWith check holds
        // for any result.
        QTest::newRow("4 MiB of accents") << QString(4 << 20, QChar(u'é')) << "éé" << "";
        // About two million dots and spaces are stripped from the front and only "x.txt" is left,
        // far below the length limit.
        QTest::newRow("dots and spaces, then a name") << QString(". ").repeated(1 << 20) + "x.txt" << "x.txt" << ".txt";
        // Each emoji is two UTF-16 units and four UTF-8 bytes, so a cut made between units could
        // leave half a character.
        QTest::newRow("emoji pairs") << QStringLiteral(u"\U0001F600").repeated(1 << 20) + ".zip" << QStringLiteral(u"\U0001F600") << ".zip";
    }
    void safeName_hugeNamesAreShortened()
    {
        QFETCH(QString, suggested);
        QFETCH(QString, start);
        QFETCH(QString, ext);
        const QString name = qm::safeDownloadFileName(suggested);
        QVERIFY2(name.toUtf8().size() <= 200, qPrintable(QString::number(name.toUtf8().size())));
        // Shortening must not discard much more than it needs to: a cut name still fills over 190
        // of the 200 bytes. The second condition is for the "x.txt" row, whose result is short
        // because of stripping, not cutting.
        QVERIFY(name.toUtf8().size() > 190 || name == start);
        QVERIFY(name.startsWith(start));
        QVERIFY(name.endsWith(ext));
        // Half a surrogate pair has no valid UTF-8 form, so it would not survive the round trip
        // and the strings would differ.
        QCOMPARE(QString::fromUtf8(name.toUtf8()), name); // no surrogate pair cut in two
        // A name that has been through the function once must come out of it unchanged the second
        // time.
        QCOMPARE(qm::safeDownloadFileName(name), name);
    }

    void join_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("expected");
        QTest::newRow("folder") << "/home/a/Downloads" << "/home/a/Downloads/f.txt";
        QTest::newRow("ends with separator") << "/home/a/" << "/home/a/f.txt";
        // With no folder the bare name is returned, not "/f.txt", which would point at the root of
        // the file system.
        QTest::newRow("no folder") << "" << "f.txt";
    }
    void join()
    {
        QFETCH(QString, folder);
        QFETCH(QString, expected);
        QCOMPARE(qm::joinDownloadPath(folder, "f.txt"), expected);
    }

    void unique_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << "Guide.pdf" << QStringList{"Other.pdf"} << "/d/Guide.pdf";
        // The number starts at 1 and the first free one wins, so a gap is filled: with "Guide.pdf"
        // and "Guide (2).pdf" taken, the result is "Guide (1).pdf".
        QTest::newRow("taken once") << "Guide.pdf" << QStringList{"Guide.pdf"} << "/d/Guide (1).pdf";
        QTest::newRow("taken twice") << "Guide.pdf" << QStringList{"Guide.pdf", "Guide (1).pdf"} << "/d/Guide (2).pdf";
        QTest::newRow("gap reused") << "Guide.pdf" << QStringList{"Guide.pdf", "Guide (2).pdf"} << "/d/Guide (1).pdf";
        QTest::newRow("no extension") << "DownloadedFile" << QStringList{"DownloadedFile"} << "/d/DownloadedFile (1)";
        // The number goes before the last dot only, so a double extension is split: "a.tar
        // (1).gz".
        QTest::newRow("last dot") << "a.tar.gz" << QStringList{"a.tar.gz"} << "/d/a.tar (1).gz";
    }
    void unique()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        QSet<QString> taken;
        for (const QString &e : existing)
            taken.insert("/d/" + e);
        // The function asks the caller whether a path is taken, which lets a set stand in for the
        // disk. It asks with full paths, hence the "/d/" put before each name above.
        QCOMPARE(qm::uniqueDownloadPath("/d", name, [&](const QString &p) { return taken.contains(p); }), expected);
    }

    void statusText_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("percent");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        // Must stay the same as the path passed in statusText(), because the expected texts are
        // built from it.
        const QString p = "/h/Dl/Guide.pdf";
        QTest::newRow("finished") << int(qm::DownloadPhase::Complete) << 100 << qint64(10)
                                  << p + " Terminé. Veuillez ouvrir votre dossier \"Téléchargements\"";
        QTest::newRow("cancelled") << int(qm::DownloadPhase::Cancelled) << 40 << qint64(4) << p + " Annulé";
        QTest::newRow("failed") << int(qm::DownloadPhase::Failed) << 40 << qint64(4)
                                << p + " Échec du téléchargement";
        QTest::newRow("percent") << int(qm::DownloadPhase::InProgress) << 42 << qint64(4200) << p + " : 42%";
        QTest::newRow("zero percent") << int(qm::DownloadPhase::InProgress) << 0 << qint64(0) << p + " : 0%";
        // A percentage of -1 means that the total size is unknown, and the byte count is shown
        // instead. Zero is a known percentage and gives "0%".
        QTest::newRow("size unknown") << int(qm::DownloadPhase::InProgress) << -1 << qint64(123456)
                                      << p + " : 123456 bytes reçus";
        // This is the only text without the path.
        QTest::newRow("waiting") << int(qm::DownloadPhase::Waiting) << -1 << qint64(0)
                                 << "Téléchargement en attente";
    }
    void statusText()
    {
        QFETCH(int, phase);
        QFETCH(int, percent);
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(qm::downloadStatusText(qm::DownloadPhase(phase), "/h/Dl/Guide.pdf", percent, bytes), expected);
    }

    void phase_firstThatHolds()
    {
        // The flags are added one by one and never cleared, so each step shows that the new flag
        // outranks those already set. The resulting order is complete, cancelled, interrupted, in
        // progress, and waiting when none holds.
        FakeItem item;
        QCOMPARE(qm::downloadPhaseOf(item), qm::DownloadPhase::Waiting);
        item.inProgress = true;
        QCOMPARE(qm::downloadPhaseOf(item), qm::DownloadPhase::InProgress);
        item.interrupted = true;
        QCOMPARE(qm::downloadPhaseOf(item), qm::DownloadPhase::Failed);
        item.cancelled = true;
        QCOMPARE(qm::downloadPhaseOf(item), qm::DownloadPhase::Cancelled);
        item.complete = true;
        QCOMPARE(qm::downloadPhaseOf(item), qm::DownloadPhase::Complete);
    }
};

QM_TEST_MAIN(TestDownloadTarget)
#include "tst_downloadtarget.moc"
