#pragma once
#include "EventLoopWait.h"
// The fixture course tree of tests/fixtures/courses, copied into a temporary
// folder and served over HTTPS with basic authentication. At start the copy
// gets its picture slides (tiny JPEG files) and its complete addresses, which
// need the server's port: "@BASE@" becomes https://content.localhost:PORT and
// "@BASEUP@" the same written in capitals, as slide lists mark complete addresses.
//
// Helpers drive a real main window the way the learner does.
#include "FixtureServer.h"
#include "FormHarness.h"
#include "browser/TChromium.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineView>
#include <QtTest>
#include <functional>
#include <memory>

class CourseFixture {
public:
    QString user = QStringLiteral("alice");
    QString password = QStringLiteral("s3cr:et");

    // The request log's lines for the picture course's slide n that handed out the
    // whole file: views ("200"), fetches ahead ("200 prefetch"), or both (kind null).
    int slideServed(int n, const QString &kind = QString()) const
    {
        const QRegularExpression line(QStringLiteral("^GET /+images/diapo%1\\.jpg 200%2$")
                                          .arg(n)
                                          .arg(kind.isNull() ? QStringLiteral("( prefetch)?") : kind));
        int count = 0;
        for (const QString &l : server.requestLog())
            count += line.match(l).hasMatch();
        return count;
    }

    // Copies the tree, starts the server (with serverArgs, e.g. "--validators") and completes the
    // copy; false with error() on failure.
    bool start(const QStringList &serverArgs = QStringList())
    {
        if (!root_.isValid() || !copyTree(QStringLiteral(QM_FIXTURES_DIR "/courses"), root_.path()))
            return fail(QStringLiteral("cannot copy the course tree"));
        if (!server.start(root_.path(), user, password, {}, serverArgs))
            return fail(server.errorString());
        makeSlides(QStringLiteral("images"), 5);
        makeSlides(QStringLiteral("liens"), 3);
        makeSlides(QStringLiteral("dossier/sous"), 2);
        makeSlides(QStringLiteral("mixte"), 2);
        QDirIterator it(root_.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith(QLatin1String(".jpg")))
                continue;
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                return fail(QStringLiteral("cannot read ") + path);
            QByteArray text = f.readAll();
            f.close();
            text.replace("@BASEUP@", base().toUpper().toUtf8()).replace("@BASE@", base().toUtf8());
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
                return fail(QStringLiteral("cannot write ") + path);
        }
        return true;
    }
    QString error() const { return error_; }
    QString rootPath() const { return root_.path(); }

    // Adds the course with a slide-text file (courses/textes) to the catalogue
    // as entry 9, "Textes", with its four pictures made now: size, each a plain colour.
    bool addTextesCourse(const QSize &size, const std::function<QColor(int)> &colourOf, int quality = -1) const
    {
        QFile catalogue(rootPath() + QStringLiteral("/parametres.txt"));
        if (!catalogue.open(QIODevice::ReadOnly))
            return false;
        QByteArray text = catalogue.readAll();
        catalogue.close();
        text.replace("8=Mixte", "8=Mixte\n9=Textes");
        text += "\n[Textes]\nPath=textes\ninifile=textes.ini\n";
        if (!catalogue.open(QIODevice::WriteOnly | QIODevice::Truncate) || catalogue.write(text) != text.size())
            return false;
        catalogue.close();
        for (int n = 1; n <= 4; ++n) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(colourOf(n));
            if (!image.save(rootPath() + QStringLiteral("/textes/diapo%1.jpg").arg(n), "JPG", quality))
                return false;
        }
        return true;
    }

    // The server as the program names it, and the address a browser loads for a server path.
    QString base() const { return QStringLiteral("https://content.localhost:%1").arg(server.port()); }
    QString browserUrl(const QString &serverPath) const { return base() + u'/' + serverPath; }

    DeploymentSettings settings() const
    {
        DeploymentSettings s = FormHarness::contentSettings(server.port(), FixtureServer::caFile(), user, password);
        s.CertificationSiteUrl = QStringLiteral("https://certification.example/quillmere");
        return s;
    }

    // A window on the fixture; prefs, when given, is written to pref_user.ini first.
    std::unique_ptr<FormHarness> openForm(const QByteArray &prefs = QByteArray(),
                                          const DeploymentSettings *custom = nullptr) const
    {
        auto h = std::make_unique<FormHarness>(custom ? *custom : settings(), QStringList(), false);
        if (!prefs.isEmpty()) {
            QFile f(h->workDir.file(QStringLiteral("pref_user.ini")));
            if (f.open(QIODevice::WriteOnly))
                f.write(prefs);
        }
        h->create();
        if (!h->showAndWaitForBrowsers())
            return nullptr;
        return h;
    }

    FixtureServer server;

private:
    bool fail(const QString &text)
    {
        error_ = text;
        return false;
    }

    static bool copyTree(const QString &from, const QString &to)
    {
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = to + source.mid(from.size());
            if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
                return false;
        }
        return true;
    }

    void makeSlides(const QString &folder, int count)
    {
        for (int n = 1; n <= count; ++n) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((n * 60) % 360, 200, 220));
            image.save(root_.filePath(folder + QStringLiteral("/diapo%1.jpg").arg(n)), "JPG");
        }
    }

    QTemporaryDir root_;
    QString error_;
};

namespace course {

using qmtest::waitUntil;


// Log lines telling that a course has loaded.
inline int loadedCount(const FormHarness &h)
{
    return int(h.logEntries().count(QStringLiteral("Le cours est chargé")));
}

// Double-clicks an entry of the catalogue list as the learner does.
inline bool doubleClickEntry(TForm1 *form, const QString &text)
{
    form->PageControl->setCurrentWidget(form->parametres);
    const QList<QListWidgetItem *> found = form->ListeDesCours->findItems(text, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    form->ListeDesCours->scrollToItem(found.first());
    const QPoint at = form->ListeDesCours->visualItemRect(found.first()).center();
    QWidget *viewport = form->ListeDesCours->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
    return true;
}

// Chooses a course in the list and waits until the timer has loaded it.
inline bool choose(FormHarness &h, const QString &course)
{
    const int before = loadedCount(h);
    if (!doubleClickEntry(h.form, course))
        return false;
    return waitUntil([&] { return loadedCount(h) > before; }, 20000);
}

// Waits until a browser shows an address ending in suffix and has finished loading it.
inline bool waitForPage(TChromium *browser, const QString &suffix, int timeoutMs = 15000)
{
    return waitUntil(
        [&] {
            const auto *view = qobject_cast<QWebEngineView *>(browser->View());
            return view && view->page()->url().toString().endsWith(suffix) && !view->page()->isLoading()
                   && browser->PageWidget() != nullptr;
        },
        timeoutMs);
}

inline QString currentNode(const TForm1 *form)
{
    const QTreeWidgetItem *node = form->TreeView1->currentItem();
    return node ? node->text(0) : QString();
}

inline QStringList treeTexts(const TForm1 *form)
{
    QStringList out;
    for (int i = 0; i < form->TreeView1->topLevelItemCount(); ++i)
        out << form->TreeView1->topLevelItem(i)->text(0);
    return out;
}

inline QStringList listTexts(const TForm1 *form)
{
    QStringList out;
    for (int i = 0; i < form->ListeDesCours->count(); ++i)
        out << form->ListeDesCours->item(i)->text();
    return out;
}

} // namespace course

