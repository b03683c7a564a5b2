// Downloads of the course and resources browsers into a temporary Downloads
// folder: no dialog, the status-line texts, unique and safe names, the red
// cancel button, and the exam browser's downloads refused.
#include "FixtureServer.h"
#include "FormHarness.h"
#include "QmTest.h"
#include "browser/TCefApplication.h"
#include "browser/TChromium.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <memory>

namespace {

// Starts with a space because the window writes it straight after the full path of the saved file,
// so removing Finished.size() characters from the end of such a status text gives the path back.
const QString Finished = QStringLiteral(" Terminé. Veuillez ouvrir votre dossier \"Téléchargements\"");

// Builds a server rule whose answer is offered as a file of the given name. The name goes between
// the quotes unchanged, so "../../evil.sh" reaches the engine with its folders; a "headers" entry
// already in the rule is replaced.
QJsonObject attachment(const QString &name, QJsonObject rule = {})
{
    rule["headers"] = QJsonObject{{"Content-Disposition", QString("attachment; filename=\"%1\"").arg(name)}};
    return rule;
}

// A file that cannot be opened reads as empty, just like a file with no content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// All tests share one window, one server and one Downloads folder, and they depend on their order:
// files stay from test to test, so Guide.pdf is followed by "Guide (1).pdf" and later by "Guide
// (2).pdf". The engine's view (seen) and the window's view (statusTexts) are recorded separately,
// and most tests wait for the engine's state first, then for the matching text.
class TestDownloads : public QObject {
    Q_OBJECT
    QTemporaryDir home;
    QString downloads;
    FixtureServer server;
    std::unique_ptr<FormHarness> h;
    // Belongs to h, so it must not be used after cleanupTestCase() resets h.
    TForm1 *form = nullptr;

    // What the engine did with each download, by request, and the status line
    // after each update the window handled.
    struct Seen {
        // Becomes null by itself when the engine deletes the request; url and state are kept as
        // copies, so they stay readable afterwards.
        QPointer<QWebEngineDownloadRequest> request;
        QString url;
        int state = -1;
    };
    // Shared pointers, because the stateChanged connection of an older download still holds its
    // record after a test has cleared this list.
    QList<std::shared_ptr<Seen>> seen;
    QStringList statusTexts;
    QStringList suggestedNames;

    // Returns the first record whose address ends with path. A test that asks for the same path
    // again must clear seen first, or it gets the earlier download, already completed.
    std::shared_ptr<Seen> seenFor(const QString &path) const
    {
        for (const auto &s : seen)
            if (s->url.endsWith(path))
                return s;
        return nullptr;
    }
    // Gives -1 while the engine has not reported the download, a value no DownloadState has, so
    // waiting on a state simply goes on.
    int stateOf(const QString &path) const
    {
        const auto s = seenFor(path);
        return s ? s->state : -1;
    }
    // Lists hidden files and subfolders too, so a stray or partial file shows up. Sorted because
    // the iterator promises no order: "Guide (1).pdf" comes before "Guide.pdf", a space sorting
    // before a dot. A folder that does not exist gives an empty list.
    QStringList filesInDownloads() const
    {
        QStringList out;
        QDirIterator it(downloads, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(downloads).relativeFilePath(it.next());
        out.sort();
        return out;
    }
    // Wraps the window's own handlers, so they must already be set when this is called. The
    // wrappers pass everything on unchanged; they only record the suggested name and, after each
    // update, the status line.
    void watchUpdates(TChromium *browser)
    {
        auto before = browser->OnBeforeDownload;
        auto updated = browser->OnDownloadUpdated;
        QVERIFY(before && updated);
        browser->OnBeforeDownload = [this, before](TChromium *s, ICefBrowser *b, ICefDownloadItem *item,
                                                   const QString &name, ICefBeforeDownloadCallback *cb) {
            suggestedNames << name;
            before(s, b, item, name, cb);
        };
        browser->OnDownloadUpdated = [this, updated](TChromium *s, ICefBrowser *b, ICefDownloadItem *item,
                                                     ICefDownloadItemCallback *cb) {
            updated(s, b, item, cb);
            // Queued behind the window's own hand-over, so it reads what that one wrote.
            postToMainThread(form, [this] { statusTexts << form->ActionEnCours->text(); });
        };
    }
    // Returns once the engine has reported the request, not once the file is saved; callers then
    // wait on stateOf().
    void download(TChromium *browser, const QString &path)
    {
        browser->LoadURL(server.url(path));
        QTRY_VERIFY_WITH_TIMEOUT(seenFor(path) != nullptr, 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        // Two levels below home, so that "../../evil.sh" would land in home itself, still inside
        // the temporary folder, where the test can look for it.
        downloads = home.filePath("Dl/Téléchargements");
        QDir().mkpath(home.filePath("cfg"));
        QFile dirs(home.filePath("cfg/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // Qt reads the Downloads location from this file under XDG_CONFIG_HOME, so the file and
        // the variable must be in place before the window looks the folder up.
        dirs.write(QString("XDG_DOWNLOAD_DIR=\"%1\"\n").arg(downloads).toUtf8());
        dirs.close();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("cfg")));
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), downloads);
        // The folder must not exist yet: the first saved file then also shows that it gets
        // created.
        QVERIFY(!QFileInfo::exists(downloads));

        QJsonObject rules;
        rules["/Guide.pdf"] = attachment("Guide.pdf");
        // 16 bytes repeated 131072 times, 2097152 in all. A chunked answer carries no
        // Content-Length, so the total size stays unknown during the download.
        rules["/stream.bin"] = attachment("stream.bin", {{"body", "0123456789abcdef"}, {"repeat", 131072},
                                                         {"chunked", true}});
        // Sent slowly enough to be still under way when the cancel test presses the button.
        rules["/slow1.bin"] = attachment("slow1.bin", {{"body", "s"}, {"repeat", 3000}, {"trickle", 0.01}});
        rules["/slow2.bin"] = attachment("slow2.bin", {{"body", "t"}, {"repeat", 3000}, {"trickle", 0.01}});
        rules["/evil1"] = attachment("../../evil.sh", {{"body", "#!/bin/sh\n"}});
        rules["/evil2"] = attachment("/etc/x", {{"body", "x"}});
        rules["/evil3"] = attachment("..", {{"body", "dots"}});
        QVERIFY2(server.start(QM_FIXTURES_DIR "/pages", QString(), QString(), rules, {"--plain"}),
                 qPrintable(server.errorString()));

        FormHarness::ensureRuntime(); // the run time answers each download first
        connect(GlobalCEFApp->profile(), &QWebEngineProfile::downloadRequested, this,
                [this](QWebEngineDownloadRequest *d) {
                    auto s = std::make_shared<Seen>();
                    s->request = d;
                    s->url = d->url().toString();
                    // Read here because the run time's slot, connected earlier, has already run: a
                    // state it changed was signalled before the connection below exists.
                    s->state = int(d->state());
                    seen << s;
                    connect(d, &QWebEngineDownloadRequest::stateChanged, this,
                            [s](QWebEngineDownloadRequest::DownloadState st) { s->state = int(st); });
                });

        h = std::make_unique<FormHarness>();
        form = h->form;
        QVERIFY(h->showAndWaitForBrowsers());
        watchUpdates(form->BrowserAutres);
        watchUpdates(form->BrowserCours);
        // Downloads start from a page, as the learner's do (and not while the first page still loads).
        for (TChromium *b : {form->BrowserAutres, form->BrowserCours}) {
            b->LoadURL(server.url("/resources.html"));
            QVERIFY(FormHarness::waitForUrl(b, "/resources.html"));
            QTRY_COMPARE(FormHarness::evaluate(b, "document.readyState").toString(), QString("complete"));
        }
        // The exam browser has no download handler of its own, which is why only the other two are
        // watched.
        QVERIFY(!form->BrowserExam->OnBeforeDownload);
        QVERIFY(form->Butcanceldownload->isHidden());
    }

    void cleanupTestCase()
    {
        // The window goes first, while the variable still points to the temporary configuration.
        h.reset();
        qunsetenv("XDG_CONFIG_HOME");
    }

    void guide_savedWithoutDialogWithFinishedText()
    {
        statusTexts.clear();
        download(form->BrowserAutres, "/Guide.pdf");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf("/Guide.pdf"), int(QWebEngineDownloadRequest::DownloadCompleted), 15000);
        const QString target = downloads + "/Guide.pdf";
        QCOMPARE(readAll(target), readAll(QM_FIXTURES_DIR "/pages/Guide.pdf"));
        // The status line is shared with the loading progress: read what each update wrote.
        QTRY_VERIFY(statusTexts.contains(target + Finished));
        QVERIFY(form->Butcanceldownload->isHidden());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void guide_again_savedBesideNotOver()
    {
        // Needs the file left by the test before.
        const QByteArray first = readAll(downloads + "/Guide.pdf");
        QFile::remove(downloads + "/Guide (1).pdf");
        // Without this, seenFor() would return the first Guide.pdf, already completed, and the
        // waits below would pass at once.
        seen.clear();
        statusTexts.clear();
        download(form->BrowserCours, "/Guide.pdf");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf("/Guide.pdf"), int(QWebEngineDownloadRequest::DownloadCompleted), 15000);
        const QString target = downloads + "/Guide (1).pdf";
        QTRY_VERIFY(statusTexts.contains(target + Finished));
        QCOMPARE(readAll(target), first);
        QCOMPARE(filesInDownloads(), QStringList({"Guide (1).pdf", "Guide.pdf"}));
    }

    void sizeNotReported_showsBytesReceived()
    {
        statusTexts.clear();
        seen.clear();
        download(form->BrowserAutres, "/stream.bin");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf("/stream.bin"), int(QWebEngineDownloadRequest::DownloadCompleted), 15000);
        const QString target = downloads + "/stream.bin";
        QTRY_VERIFY(statusTexts.contains(target + Finished));
        QCOMPARE(QFileInfo(target).size(), qint64(16 * 131072));
        // The path is escaped because its dots and other signs would otherwise act as pattern
        // characters.
        const QRegularExpression bytes("^" + QRegularExpression::escape(target + " : ") + "\\d+ bytes reçus$");
        QVERIFY2(!statusTexts.filter(bytes).isEmpty(), qPrintable(statusTexts.join('\n')));
        // With no total there is nothing to compute a percentage from, so no recorded text may end
        // in one.
        QVERIFY2(statusTexts.filter(QRegularExpression("%$")).isEmpty(), qPrintable(statusTexts.join('\n')));
    }

    void cancel_onePressStopsBoth_laterDownloadGoesOn()
    {
        statusTexts.clear();
        seen.clear();
        download(form->BrowserAutres, "/slow1.bin");
        // Both downloads must be running before the button is pressed, or the press would not show
        // that it stops the two.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf("/slow1.bin"), int(QWebEngineDownloadRequest::DownloadInProgress), 15000);
        download(form->BrowserCours, "/slow2.bin");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf("/slow2.bin"), int(QWebEngineDownloadRequest::DownloadInProgress), 15000);
        QTRY_VERIFY(form->Butcanceldownload->isVisible());
        const QRegularExpression percent(QRegularExpression::escape(downloads) + "/slow[12]\\.bin : \\d+%$");
        QTRY_VERIFY(!statusTexts.filter(percent).isEmpty());

        QTest::mouseClick(form->Butcanceldownload, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf("/slow1.bin"), int(QWebEngineDownloadRequest::DownloadCancelled), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf("/slow2.bin"), int(QWebEngineDownloadRequest::DownloadCancelled), 15000);
        QTRY_VERIFY(statusTexts.contains(downloads + "/slow1.bin Annulé"));
        QTRY_VERIFY(statusTexts.contains(downloads + "/slow2.bin Annulé"));
        QVERIFY(form->Butcanceldownload->isVisible()); // only a completed download hides it
        // Matches on part of the name, so a partial file left under a longer name would be caught
        // too.
        QTRY_VERIFY(filesInDownloads().filter("slow").isEmpty());

        // The request was for the downloads then running, not for the next one.
        QFile::remove(downloads + "/Guide (2).pdf");
        // Guide.pdf and "Guide (1).pdf" are there from the earlier tests, so this copy becomes
        // "Guide (2).pdf".
        download(form->BrowserAutres, "/Guide.pdf");
        QTRY_COMPARE_WITH_TIMEOUT(stateOf("/Guide.pdf"), int(QWebEngineDownloadRequest::DownloadCompleted), 15000);
        QTRY_VERIFY(statusTexts.contains(downloads + "/Guide (2).pdf" + Finished));
        QVERIFY(form->Butcanceldownload->isHidden());
    }

    // The column "outside" holds the path each name would lead to if it were joined to the
    // Downloads folder or used as it stands; for ".." that is the parent folder Dl.
    void hostileName_staysInDownloads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("outside");
        QTest::newRow("parent folders") << "/evil1" << home.filePath("evil.sh");
        QTest::newRow("absolute") << "/evil2" << "/etc/x";
        QTest::newRow("dot dot") << "/evil3" << home.filePath("Dl");
    }
    void hostileName_staysInDownloads()
    {
        QFETCH(QString, path);
        QFETCH(QString, outside);
        // Compared before and after instead of requiring absence, since the machine may have an
        // /etc/x of its own. Dl is a folder, so isFile() is false for it and must stay false.
        const bool existedOutside = QFileInfo(outside).isFile();
        const QStringList before = filesInDownloads();
        seen.clear();
        suggestedNames.clear();
        statusTexts.clear();
        download(form->BrowserAutres, path);
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(path), int(QWebEngineDownloadRequest::DownloadCompleted), 15000);
        QTRY_VERIFY(!statusTexts.filter(Finished).isEmpty());
        // The saved name is not fixed by this test, so the path is taken from the status text by
        // cutting off the ending.
        const QString written = statusTexts.filter(Finished).first().chopped(Finished.size());
        QCOMPARE(QFileInfo(written).absolutePath(), downloads);
        QVERIFY(QFileInfo(written).isFile());
        // Exactly one new file, wherever below the folder it might be.
        QCOMPARE(filesInDownloads().size(), before.size() + 1);
        QCOMPARE(QFileInfo(outside).isFile(), existedOutside);
        qInfo() << "suggested" << suggestedNames << "saved as" << QFileInfo(written).fileName();
    }

    void examBrowser_downloadRefused()
    {
        const QStringList before = filesInDownloads();
        seen.clear();
        form->BrowserExam->LoadURL(server.url("/Guide.pdf"));
        QTRY_VERIFY_WITH_TIMEOUT(seenFor("/Guide.pdf") != nullptr, 15000);
        QTRY_COMPARE(stateOf("/Guide.pdf"), int(QWebEngineDownloadRequest::DownloadCancelled));
        // Refusing must leave no trace, not even a partial or hidden file, since the listing
        // includes those.
        QCOMPARE(filesInDownloads(), before);
    }
};

QM_TEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
