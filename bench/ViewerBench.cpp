/*
 * Drives the program's main form inside this process and times it against a baseline: a bare web
 * view for slide turns, a single HTTP client for course loads. open() has to succeed first, since
 * the other methods work on the form it creates. They share the loaded_ flag, which is cleared
 * just before an action, set by the browser's load callback and polled by
 * waitForCourseBrowserLoad. A failure is left in error, and the samples taken up to then are still
 * returned.
 */
#include "ViewerBench.h"

#include "EventLoopWait.h"
#include "FixtureServer.h"
#include "FormHarness.h"
#include "course/ContentServer.h"
#include "course/HttpClient.h"
#include "browser/TChromium.h"
#include "browser/TCefApplication.h"

#include <QAuthenticator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>
#include <functional>


ViewerBench::ViewerBench(FixtureServer &server, const QString &user, const QString &password)
    : server_(server), user_(user), password_(password)
{
}

ViewerBench::~ViewerBench()
{
    // The harness made in open() is owned here. Its form holds a callback that captures this
    // object, so it must not outlive it.
    delete harness_;
}

bool ViewerBench::open()
{
    DeploymentSettings s = FormHarness::contentSettings(server_.port(), server_.caFile(), user_, password_, 0);
    harness_ = new FormHarness(s, {}, false);
    // Both courses remembered at 100 %: the load then has no zoom to restore.
    QFile prefs(harness_->workDir.file(QStringLiteral("pref_user.ini")));
    if (prefs.open(QIODevice::WriteOnly))
        prefs.write("[Images]\nNumRendu=1\nZoomPct=100\n[Pages]\nNumRendu=1\nZoomPct=100\n");
    // Closed before the form is created, so that the preferences are on disk by then.
    prefs.close();
    TForm1 *f = harness_->create();
    // Set before the browsers are shown, so that no load end is missed. Frame and status are
    // ignored: the end of any frame's load, whatever its status, sets the flag.
    f->BrowserCours->OnLoadEnd = [this](TChromium *, ICefBrowser *, const ICefFrame *, int) { loaded_ = true; };
    if (!harness_->showAndWaitForBrowsers()) {
        error = QStringLiteral("the browsers were not created");
        return false;
    }
    // From here on a course loads only when a method calls the timer's handler itself, which keeps
    // stray loads out of the measurements.
    f->timerchargeAuto->stop();
    // A load waits while a browser-creation timer runs; the exam's first tick comes after a second.
    qmtest::waitUntil([f] { return !f->TimerCours->isActive() && !f->TimerExam->isActive() && !f->TimerAutres->isActive(); },
              5000);
    return true;
}

bool ViewerBench::waitForCourseBrowserLoad(int timeoutMs)
{
    return qmtest::waitUntil([this] { return loaded_; }, timeoutMs);
}

bool ViewerBench::loadCourse(const QString &course)
{
    TForm1 *f = harness_->form;
    // Cleared before the load is triggered; a flag left over from the previous load would end the
    // wait at once.
    loaded_ = false;
    f->ActiveCours = course;
    // The handler is called directly instead of waiting for its timer, and the timer is stopped
    // afterwards so that no later tick loads the course again.
    f->timerchargeAutoTimer();
    f->timerchargeAuto->stop();
    // The form may have changed ActiveCours during the load; a different course there counts as a
    // failure even if a page did load.
    if (!waitForCourseBrowserLoad() || f->ActiveCours != course) {
        error = QStringLiteral("the course %1 did not load").arg(course);
        return false;
    }
    // pressArrow sends its keys to this widget, so the course is not ready for use until it
    // exists.
    return qmtest::waitUntil([f] { return f->BrowserCours->PageWidget() != nullptr; }, 5000);
}

namespace {
// A bare view in the same process: the engine's own cost for an address.
class BareView {
public:
    BareView(const QString &user, const QString &password, const QString &caFile)
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setCaCertificates(config.caCertificates() + QSslCertificate::fromPath(caFile));
        // This changes the default for the whole process, not just for this view. The CA file is
        // added to the certificates already there, so the others stay valid.
        QSslConfiguration::setDefaultConfiguration(config);
        profile_ = new QWebEngineProfile();
        view_ = new QWebEngineView();
        // The view is the page's parent and deletes it, while the profile has no parent and is
        // deleted by hand.
        page_ = new QWebEnginePage(profile_, view_);
        view_->setPage(page_);
        view_->resize(700, 480);
        view_->show();
        QObject::connect(page_, &QWebEnginePage::authenticationRequired, page_,
                         [user, password](const QUrl &, QAuthenticator *a) {
                             a->setUser(user);
                             a->setPassword(password);
                         });
        QObject::connect(page_, &QWebEnginePage::certificateError, page_, [](const QWebEngineCertificateError &e) {
            QWebEngineCertificateError error = e;
            error.acceptCertificate(); // the same local server the viewer trusts
        });
        QObject::connect(page_, &QWebEnginePage::loadFinished, page_, [this](bool) { loaded_ = true; });
    }
    ~BareView()
    {
        // The view goes first and takes the page with it, because a page must be gone before the
        // profile it uses.
        delete view_;
        delete profile_;
    }
    // Returns the time in milliseconds from the request to loadFinished, whether the load
    // succeeded or not. A load that never finishes gives about 15000, the limit of the wait.
    double load(const QString &url)
    {
        loaded_ = false;
        QElapsedTimer t;
        t.start();
        page_->load(QUrl(url));
        (void)qmtest::waitUntil([this] { return loaded_; }, 15000);
        return t.nsecsElapsed() / 1e6;
    }

private:
    QWebEngineProfile *profile_;
    QWebEngineView *view_;
    QWebEnginePage *page_;
    bool loaded_ = false;
};
} // namespace

void ViewerBench::pressArrow(bool &forward)
{
    // Back and forth through the course: the direction turns at either end.
    TForm1 *f = harness_->form;
    // The caller keeps forward between calls. With three slides the positions run 1, 2, 3, 2, 1.
    // If the bar has a single position both tests apply, and the second one leaves forward true.
    const int position = f->ScrollBar1->value();
    if (position >= f->ScrollBar1->maximum())
        forward = false;
    if (position <= f->ScrollBar1->minimum())
        forward = true;
    loaded_ = false;
    QTest::keyClick(f->BrowserCours->PageWidget(), forward ? Qt::Key_Right : Qt::Key_Left);
}

SlideSwitchResult ViewerBench::slideSwitch(const QString &course, int moves)
{
    SlideSwitchResult r;
    if (!loadCourse(course))
        return r;
    TForm1 *f = harness_->form;
    BareView bare(user_, password_, server_.caFile());
    bare.load(f->BrowserCours->DocumentURL()); // warm
    bool forward = true;
    for (int i = 0; i < moves; ++i) {
        // Taken before the key press, so the message below names the slide being left.
        const int position = f->ScrollBar1->value();
        QElapsedTimer t;
        t.start();
        pressArrow(forward);
        if (!waitForCourseBrowserLoad()) {
            error = QStringLiteral("slide %1 did not load").arg(position);
            return r;
        }
        r.viewerMs.add(t.nsecsElapsed() / 1e6);
        // Loads the address the viewer has just reached, so each viewer sample has a baseline
        // sample for the same slide.
        r.baselineMs.add(bare.load(f->BrowserCours->DocumentURL()));
    }
    return r;
}

CourseLoadResult ViewerBench::courseLoad(const QString &course, int loads)
{
    CourseLoadResult r;
    TForm1 *f = harness_->form;
    HttpOptions options;
    options.caFile = server_.caFile();
    HttpClient warm(options);
    const QString origin = QStringLiteral("https://content.localhost:%1").arg(server_.port());
    double connections = 0, handshakes = 0, requests = 0;
    for (int i = 0; i < loads; ++i) {
        // Settle the previous load's page traffic, then count this one alone.
        qmtest::waitUntil([] { return false; }, 200);
        server_.resetStats();
        // Marks the end of the log so far, so that only lines added by this load are replayed
        // below.
        const int logBefore = int(server_.requestLog().size());
        loaded_ = false;
        QElapsedTimer t;
        t.start();
        f->ActiveCours = course;
        f->timerchargeAutoTimer();
        // The time covers the handler alone, which does the program's own requests before it
        // returns; the browser's page load is waited for later, outside the figure.
        r.viewerMs.add(t.nsecsElapsed() / 1e6);
        f->timerchargeAuto->stop();
        const QJsonObject stats = server_.stats();
        connections += stats.value("program_connections").toInt();
        handshakes += stats.value("program_tls_handshakes").toInt();
        requests += stats.value("program_requests").toInt();
        (void)waitForCourseBrowserLoad();
        qmtest::waitUntil([] { return false; }, 200); // the pages' own traffic settles before the baseline runs

        // The same GETs the program made, over one warm connection.
        const QStringList log = server_.requestLog().mid(logBefore);
        QStringList paths;
        for (const QString &line : log) {
            // The second word of a log line is taken as the path; a line with fewer than two words
            // is skipped.
            const QStringList parts = line.split(u' ');
            if (parts.size() >= 2)
                paths << parts[1];
        }
        const int programRequests = stats.value("program_requests").toInt();
        paths = paths.mid(0, programRequests); // the program's requests come first: the load blocks the thread
        // Sent before the clock starts, so that setting up the connection is not part of the
        // baseline.
        warm.get(origin + QStringLiteral("/parametres.txt"), ProxyData(), user_, password_);
        QElapsedTimer b;
        b.start();
        for (const QString &path : paths)
            warm.get(origin + path, ProxyData(), user_, password_);
        r.baselineMs.add(b.nsecsElapsed() / 1e6);
    }
    // The divisor is at least 1, so zero loads give 0 and not NaN. Six connections over three
    // loads give 2.
    r.connectionsPerLoad = connections / qMax(1, loads);
    r.handshakesPerLoad = handshakes / qMax(1, loads);
    r.requestsPerLoad = requests / qMax(1, loads);
    return r;
}

// Returns the addresses shown, the first slide's included: four moves give five entries. A move
// that does not load in time ends the list early, and a course that does not load gives an empty
// one.
QStringList ViewerBench::loadAndMove(const QString &course, int moves)
{
    QStringList shown;
    if (!loadCourse(course))
        return shown;
    TForm1 *f = harness_->form;
    shown << f->BrowserCours->DocumentURL();
    bool forward = true;
    for (int i = 0; i < moves; ++i) {
        pressArrow(forward);
        if (!waitForCourseBrowserLoad())
            break;
        shown << f->BrowserCours->DocumentURL();
    }
    return shown;
}
