// The physical limits the viewer is measured against: a bare window with three
// web views (start-up), and one bare view navigating the same addresses (memory).
//
//   quillmere-bench-baseline --startup
//       prints "baseline-ready" on standard error once the window and its three views exist
//   quillmere-bench-baseline --navigate FILE --user U --password P --ca CA
//       loads every address of FILE (one a line) in turn, then prints "VmHWM <kB>"
#include "PeakMemory.h"

#include <QApplication>
#include <QAuthenticator>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdio>
#include <unistd.h>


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
    QObject::connect(page, &QWebEnginePage::authenticationRequired, page, [&](const QUrl &, QAuthenticator *a) {
        a->setUser(user);
        a->setPassword(password);
    });
    QObject::connect(page, &QWebEnginePage::certificateError, page, [](const QWebEngineCertificateError &e) {
        QWebEngineCertificateError error = e;
        if (QSslCertificate::verify(error.certificateChain(), error.url().host()).isEmpty())
            error.acceptCertificate();
        else
            error.rejectCertificate();
    });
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
