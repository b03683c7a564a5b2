// The physical limits the viewer is measured against: a bare window with three
// web views (start-up), and one bare view navigating the same addresses (memory).
//
//   quillmere-bench-baseline --startup
//       prints "baseline-ready" on standard error once the window and its three views exist
//   quillmere-bench-baseline --navigate FILE --user U --password P --ca CA
//       loads every address of FILE (one a line) in turn, then prints "VmHWM <kB>"
//   quillmere-bench-baseline --learner TEMPLATE --first N --min A --max B --user U --password P --ca CA
//       a maximised window with three views whose first loads slide N at once
//       (TEMPLATE with %1 for the number); the key-ups the page leaves move one
//       slide (Right, Down, Space, Enter on; Left, Up, Backspace back); prints
//       "baseline-loaded OK URL" on standard error at each finished load.
//       With --others URL, the two other views load URL once the first slide
//       has loaded (the viewer's exam and resources browsers load their pages too).
//       With --store-trust-only, no certificate is accepted by the program
//       itself: only the engine's own store (an NSS database under HOME)
//       trusts the server, as for the viewer in the far run.
#include "PeakMemory.h"

#include <QApplication>
#include <QAuthenticator>
#include <QFile>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {
// Holds the course view; the keys the page leaves come back up to it.
class SlideHost : public QWidget {
public:
    std::function<void(int)> move;

protected:
    void keyReleaseEvent(QKeyEvent *e) override
    {
        switch (e->key()) {
        case Qt::Key_Right:
        case Qt::Key_Down:
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter: move(+1); break;
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Backspace: move(-1); break;
        default: break;
        }
        e->accept();
    }
    void keyPressEvent(QKeyEvent *e) override { e->accept(); }
};

bool storeTrustOnly = false;

void trustAndAnswer(QWebEnginePage *page, const QString &user, const QString &password)
{
    QObject::connect(page, &QWebEnginePage::authenticationRequired, page, [user, password](const QUrl &, QAuthenticator *a) {
        a->setUser(user);
        a->setPassword(password);
    });
    QObject::connect(page, &QWebEnginePage::certificateError, page, [](const QWebEngineCertificateError &e) {
        QWebEngineCertificateError error = e;
        if (!storeTrustOnly && QSslCertificate::verify(error.certificateChain(), error.url().host()).isEmpty())
            error.acceptCertificate();
        else
            error.rejectCertificate();
    });
}
} // namespace

int main(int argc, char **argv)
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    auto value = [&](const QString &name) {
        const int i = int(args.indexOf(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
    };
    auto *profile = new QWebEngineProfile(&app);
    storeTrustOnly = args.contains(QStringLiteral("--store-trust-only"));

    if (args.contains(QStringLiteral("--startup"))) {
        QTabWidget window;
        for (const char *title : {"Cours", "Examens", "Ressources"})
            window.addTab(new QWebEngineView(profile, &window), QString::fromLatin1(title));
        window.resize(980, 525);
        window.show();
        QTimer::singleShot(0, &app, [] {
            fprintf(stderr, "baseline-ready\n");
            fflush(stderr);
        });
        const int rc = QApplication::exec();
        return rc;
    }

    if (args.contains(QStringLiteral("--learner"))) {
        const QString slideTemplate = value(QStringLiteral("--learner"));
        const QString user = value(QStringLiteral("--user"));
        const QString password = value(QStringLiteral("--password"));
        const int minSlide = value(QStringLiteral("--min")).toInt();
        const int maxSlide = value(QStringLiteral("--max")).toInt();
        int slide = value(QStringLiteral("--first")).toInt();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(config.caCertificates() + QSslCertificate::fromPath(value(QStringLiteral("--ca"))));
        QSslConfiguration::setDefaultConfiguration(config);

        QTabWidget window;
        window.setWindowTitle(QStringLiteral("baseline"));
        auto *host = new SlideHost;
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *course = new QWebEngineView(profile, host);
        layout->addWidget(course);
        window.addTab(host, QStringLiteral("Cours"));
        QList<QWebEngineView *> others;
        for (const char *title : {"Examens", "Ressources"}) {
            others << new QWebEngineView(profile, &window);
            window.addTab(others.last(), QString::fromLatin1(title));
        }
        auto *page = new QWebEnginePage(profile, course);
        course->setPage(page);
        trustAndAnswer(page, user, password);
        const QString othersUrl = value(QStringLiteral("--others"));
        auto loadOthers = [others, othersUrl, profile, user, password] {
            for (QWebEngineView *view : others) {
                auto *otherPage = new QWebEnginePage(profile, view);
                view->setPage(otherPage);
                trustAndAnswer(otherPage, user, password);
                otherPage->load(QUrl(othersUrl));
            }
        };
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [page, loadOthers, othersUrl](bool ok) {
            fprintf(stderr, "baseline-loaded %d %s\n", ok ? 1 : 0, qPrintable(page->url().toString()));
            fflush(stderr);
            static bool othersLoaded = false;
            if (othersLoaded || othersUrl.isEmpty())
                return;
            othersLoaded = true; // after the first slide, which the engine shows first at its best
            loadOthers();
        });
        host->move = [&](int delta) {
            const int next = qBound(minSlide, slide + delta, maxSlide);
            if (next == slide)
                return;
            slide = next;
            page->load(QUrl(slideTemplate.arg(slide)));
        };
        page->load(QUrl(slideTemplate.arg(slide)));
        window.showMaximized();
        return QApplication::exec();
    }

    // --navigate
    QFile list(value(QStringLiteral("--navigate")));
    if (!list.open(QIODevice::ReadOnly))
        return 2;
    QStringList urls;
    for (const QByteArray &line : list.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            urls << QString::fromUtf8(line.trimmed());
    const QString user = value(QStringLiteral("--user"));
    const QString password = value(QStringLiteral("--password"));
    const QList<QSslCertificate> cas = QSslCertificate::fromPath(value(QStringLiteral("--ca")));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setCaCertificates(config.caCertificates() + cas);
    QSslConfiguration::setDefaultConfiguration(config);

    auto *view = new QWebEngineView(profile);
    auto *page = new QWebEnginePage(profile, view);
    view->setPage(page);
    view->resize(980, 525);
    view->show();
    trustAndAnswer(page, user, password);
    int next = 0;
    auto loadNext = [&] {
        if (next >= urls.size()) {
            printf("VmHWM %ld\n", peakResidentKb());
            fflush(stdout);
            delete view;
            QApplication::quit();
            return;
        }
        page->load(QUrl(urls[next++]));
    };
    QObject::connect(page, &QWebEnginePage::loadFinished, &app, [&](bool) { QTimer::singleShot(0, &app, loadNext); });
    loadNext();
    return QApplication::exec();
}
