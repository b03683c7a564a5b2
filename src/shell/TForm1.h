#pragma once
// The main window: its methods are the handlers of its controls and browsers.
// They are defined in the folder of the subsystem they belong to (catalogue
// and loading in course/, navigation in viewer/, pages in pages/, log and
// preferences in settings/); the layout comes from resources/TForm1.ui.
#include "common/DeploymentSettings.h"
#include "common/ProxyData.h"
#include "course/CourseState.h"
#include "common/Log.h"
#include "common/MainThread.h"
#include "browser/CefTypes.h"
#include "ui_TForm1.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class TChromium;
class ContentServer;
class HttpClient;
class PreferenceStore;
class UserPrefs;
class SlidePaintHold;
class SlidesAhead;
class StatusLine;
class ServerWaitDisplay;
class CatalogueProblem;
class WindowKeys;
class QProgressBar;
class QPushButton;
class ReadingProgress;
class ScreenReaderNotice;
class CourseSearchPanel;
class PageTextReader;

// The program's version, shown in the window and compared by the update check.
inline const QString ProgramVersion = QStringLiteral("4.5.0");

class TForm1 : public QWidget, public Ui::TForm1, public CourseState {
    Q_OBJECT
public:
    // args: the command line without the program's name.
    TForm1(const DeploymentSettings &settings, ProxyData &proxy, const QStringList &args, QWidget *parent = nullptr);
    ~TForm1() override;

    TChromium *BrowserCours = nullptr;
    TChromium *BrowserExam = nullptr;
    TChromium *BrowserAutres = nullptr;

    QTimer *TimerCours = nullptr;
    QTimer *TimerExam = nullptr;
    QTimer *TimerAutres = nullptr;
    QTimer *timerchargeAuto = nullptr;

    bool Closing = false;
    bool CloseAllowed = false;

    Logger &log() { return logger_; }
    ContentServer &server() { return *server_; }
    const DeploymentSettings &settings() const { return settings_; }
    ProxyData &proxyData() { return ProxyData_; }

    // ---- start-up and shutdown ----
    void FormCreate();
    void FormCloseQuery(bool &CanClose);
    void FormClose();
    static bool FormClosed;

    // ---- main window and browser hosting ----
    void FormShow();
    void FormResize();
    void TimerCoursTimer();
    void TimerExamTimer();
    void TimerAutresTimer();
    void BrowserExamBeforeClose(TChromium *Sender, ICefBrowser *browser);
    void BrowserAutresBeforeClose(TChromium *Sender, ICefBrowser *browser);
    void BrowserCoursClose(TChromium *Sender, ICefBrowser *browser, TCefCloseBrowserAction &action);
    void BrowserExamClose(TChromium *Sender, ICefBrowser *browser, TCefCloseBrowserAction &action);
    void BrowserAutresClose(TChromium *Sender, ICefBrowser *browser, TCefCloseBrowserAction &action);
    void BrowserLoadingProgressChange(TChromium *Sender, ICefBrowser *browser, double progress);
    void BrowserCoursBeforePopup(TChromium *Sender, ICefBrowser *browser, const ICefFrame *frame,
                                 const QString &targetUrl, const QString &targetFrameName,
                                 TCefWindowOpenDisposition targetDisposition, bool userGesture,
                                 const TCefPopupFeatures &popupFeatures, bool &noJavascriptAccess, bool &Result);
    void BrowserCoursBeforeContextMenu(TChromium *Sender, ICefBrowser *browser, const ICefFrame *frame,
                                       TCefMenuModel &model);
    void AfterCreatedNotice();
    void DestroyNotice();
    void SetTitle(const QString &course);

    // ---- log ----
    void LogStart();
    void LogEvent(const QString &action, const QString &detail);
    void flogClick();

    // ---- content server access ----
    void makeurl();
    QString DecipherSetting(const QString &hex) const;
    QString MakeServerUrl(const QString &path) const;
    bool httpgettext2(const QString &path, QStringList &lines, bool silent);
    bool RemoteFileExists(const QString &path);
    bool ReadRemoteTextFile(const QString &path, QStringList &lines);

    // ---- catalogue ----
    void LoadGlobalParametres2(const QString &base);
    QString GetCoursPath2(const QString &base, const QString &course);
    QString GetCoursParam(const QString &course, const QString &key);
    void ChargerCeCoursClick();
    void ListeDesCoursDblClick();
    void RetourClick();
    // "Réessayer" under the catalogue's explanation: reads the catalogue again.
    void ReessayerClick();
    CatalogueProblem &catalogueProblem() { return *catalogueProblem_; }

    // ---- course settings, slide list, summary and links ----
    bool chargerini(const QString &course);
    void chargerlisteslides();
    bool ChargerSommaire(const QString &url);
    bool ChargerSommaireliens(const QString &url);

    // ---- course loading ----
    void timerchargeAutoTimer();
    // The loading timer's interval is its longest wait: a load asked for starts
    // as soon as the three browsers exist and nothing holds it (see TForm1_Loading).
    void startCourseLoadWhenReady();
    bool ChargerUnCours(const QString &course);
    void ApplyZoomPct(double target);

    // ---- slide display and navigation ----
    void AfficheImage(qint32 N);
    QString GetURLListeSlides(qint32 N) const;
    // The server path of slide N, as AfficheImage shows it.
    QString slideAddress(qint32 N) const;
    void ScrollBar1Change();
    void updateTreeView();
    void EnterNumDiapoChange();
    void EnterNumDiapoKeyPress(QChar &key);
    void TreeView1Change(QTreeWidgetItem *node);
    void bleftClick();
    void rightClick();
    void ChromiumProtect_OnRenderCompMsg(TChromium *Sender, TMessage &Message, bool &Handled);
    void BrowserCoursPreKeyEvent(TChromium *Sender, ICefBrowser *browser, const TCefKeyEvent *event, TMsg *osEvent,
                                 bool &isKeyboardShortcut, bool &Result);
    void BrowserKeyEvent(TChromium *Sender, ICefBrowser *browser, const TCefKeyEvent *event, TMsg *osEvent,
                         bool &Result);
    // Sets the scroll bar's range and position in one operation, as the course load does.
    void SetScrollBarParams(qint32 position, qint32 min, qint32 max, qint32 pageSize);
    // A slide move requested from a browser event, made on the main thread with the
    // position read when the move is made.
    void QueueSlideMove(int delta);

    // ---- zoom, find and side pages ----
    void ZOOMINClick();
    void ZOOMOUTClick();
    void BrowserCoursZoomPctAvailable(TChromium *Sender, double zoomPct);
    void butsearchClick();
    void editsearchEnter();
    void editsearchKeyPress(QChar &key);
    void BrowserCoursFindResult(TChromium *Sender, ICefBrowser *browser, int identifier, int count,
                                int activeMatchOrdinal, bool finalUpdate);
    void ButtonGlossaireClick();
    void ButtonSyllabusClick();
    void Image2Click();
    TChromium *ActiveTabBrowser() const;

    // ---- exam and resource pages, downloads ----
    void BrowserExamAfterCreated(TChromium *Sender, ICefBrowser *browser);
    void BrowserExamBeforeContextMenu(TChromium *Sender, ICefBrowser *browser, const ICefFrame *frame,
                                      TCefMenuModel &model);
    void BrowserExamLoadError(TChromium *Sender, ICefBrowser *browser, const ICefFrame *frame, int errorCode,
                              const QString &errorText, const QString &failedUrl);
    // Course and resources browsers: their own page in place of one that failed for a
    // network or certificate reason.
    void BrowserPageLoadError(TChromium *Sender, ICefBrowser *browser, const ICefFrame *frame, int errorCode,
                              const QString &errorText, const QString &failedUrl);
    void BrowserExamPreKeyEvent(TChromium *Sender, ICefBrowser *browser, const TCefKeyEvent *event, TMsg *osEvent,
                                bool &isKeyboardShortcut, bool &Result);
    void BrowserBeforeDownload(TChromium *Sender, ICefBrowser *browser, ICefDownloadItem *downloadItem,
                               const QString &suggestedName, ICefBeforeDownloadCallback *callback);
    void BrowserDownloadUpdated(TChromium *Sender, ICefBrowser *browser, ICefDownloadItem *downloadItem,
                                ICefDownloadItemCallback *callback);
    void ButcanceldownloadClick();

    // ---- preferences, proxy, update ----
    void SaveUserPrefs();
    void ChargerPrefUser(const QString &CourseName);
    void runproxyClick();
    void BokproxyClick();
    void BcancelPClick();
    void setProxyData();
    void VerifieMiseAJour();
    bool httpgettext(const QString &url, QStringList &lines);

    // ---- what a screen reader is told beside the focus (shell/TForm1_Speech.cpp) ----
    void setupSpeech();
    // Said now, and said once the status line has settled on it.
    void speak(const QString &text);
    // "Diapositive 3 sur 12, Le squelette": said at each slide turn and as the focus comes to the slide.
    QString slideWhereabouts() const;
    void announceSlide();
    ScreenReaderNotice *screenReaderNotice() const { return screenReaderNotice_; }

    // ---- search across the course (viewer/TForm1_Search.cpp) ----
    // The field over the chapter tree, its results and its key (Ctrl+Shift+F).
    void setupCourseSearch();
    // A course has loaded: its titles and slide-text file make a new index.
    void courseSearchLoaded();
    // A result chosen: its slide shown, the word marked on a page or PDF slide.
    void courseSearchChosen(qint32 slide, const QString &word);
    CourseSearchPanel *courseSearch() const { return courseSearch_; }

signals:
    // The window has closed for good (the quit question answered, FormClose done).
    void closed();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab and Shift+Tab follow the reading order (WindowKeys).
    bool focusNextPrevChild(bool next) override;

private:
    void connectControls();
    // The window's timers act through bindTimer. A tick that falls while
    // FormCreate runs (inside one of its messages) is held, and acted on once
    // FormCreate has returned: runFormCreate.
    void bindTimer(QTimer *timer, void (TForm1::*handler)());
    void runFormCreate();
    // The counterpart of connectControls and installBrowserHandlers, run first
    // by the destructor: the browsers outlive the window's own destructor.
    void disconnectBrowsers();
    void setupAccessibility();
    WindowKeys *windowKeys_ = nullptr;
    void installBrowserHandlers();
    // Each subsystem's controls and browser events, wired in one place.
    void connectSubsystems();
    void installSubsystemBrowserHandlers();
    // Events of controls that the subsystems watch (focus in and out of the edit boxes).
    bool filterSubsystemEvent(QObject *watched, QEvent *event);
    // Per subsystem: controls bound once at creation, browser events installed by the
    // show handler, events of watched controls.
    void connectViewer();
    void installViewerBrowserHandlers();
    bool filterViewerEvent(QObject *watched, QEvent *event);
    void connectPages();
    void installPagesBrowserHandlers();
    void setTabVisible(QWidget *tab, bool visible);
    bool anyBrowserAlive() const;
    void browserClosing(TChromium *Sender, ICefBrowser *browser, TCefCloseBrowserAction &action,
                        const QString &detail);
    void browserGone(TChromium *Sender);

    // Content-server access, the preference file and the update site's client.
    void createContentServer();
    // A learner's operation begins: the reads try every server again, and read
    // every file afresh.
    void beginServerOperation();
    void startCourseLoadIfReady();
    void showDeploymentSettingsNotice();
    void configureBrowserTrust();
    void releasePrefs();

    DeploymentSettings settings_;
    ProxyData &ProxyData_;
    std::unique_ptr<ContentServer> server_;
    std::unique_ptr<PreferenceStore> prefsStore_;
    std::unique_ptr<UserPrefs> prefs_;
    // The program's own reads (content server, version list) share its connections.
    std::shared_ptr<HttpClient> httpClient_;
    std::unique_ptr<ServerWaitDisplay> serverWait_;
    // A course load the learner asked for tries the server again; the one at start
    // follows the start-up's reads and does not wait again on a server they found silent.
    bool courseLoadIsNewOperation_ = false;
    QStringList args_;
    Logger logger_;
    bool shownOnce_ = false;
    bool creating_ = false;
    std::vector<std::pair<QTimer *, void (TForm1::*)()>> heldTicks_;
    bool browsersAskedToClose_ = false;
    SlidePaintHold *slidePaintHold_ = nullptr;
    SlidesAhead *slidesAhead_ = nullptr;
    StatusLine *statusLine_ = nullptr; // every write of ActionEnCours goes through it
    std::unique_ptr<CatalogueProblem> catalogueProblem_;
    ScreenReaderNotice *screenReaderNotice_ = nullptr; // see setupSpeech
    CourseSearchPanel *courseSearch_ = nullptr;       // see setupCourseSearch
    PageTextReader *pageTextReader_ = nullptr;        // a page course's text, read for the search
    void readPagesForSearch();

    // ---- slides read and course progress (viewer/TForm1_Progress.cpp) ----
public:
    QPushButton *bnonvue = nullptr;          // "next unseen", by the back and forward buttons
    QProgressBar *ProgressVues = nullptr;    // slides read, by the slide counter
    // Next slide not yet read, going round; U in the course browser does the same.
    void bnonvueClick();
    // "Effacer la progression" of the catalogue's current entry, after a confirmation.
    void EffacerProgressionClick();
    // The catalogue's context menu (mouse, Menu key, Shift+F10).
    void ListeDesCoursContextMenu(const QPoint &pos);

private:
    void connectProgress();
    void slideShownForProgress();                 // AfficheImage: the slide's page is on its way
    void leaveCourseProgress();                   // a course load begins: the course left is saved
    void loadCourseProgress(const QString &course); // the course's record, once its preferences are read
    void zoomSettledForProgress();                // the course's own zoom is applied
    void placeChangedForProgress();               // slide or zoom changed: saved a second later
    void flushCourseProgress();
    void showCourseProgress();
    void showChapterMarks();
    void showCatalogueProgress();
    PreferenceStore &prefsStore();

    ReadingProgress *progress_ = nullptr; // owns the clock, the timers and the saving; the window shows it
};

extern TForm1 *Form1;
