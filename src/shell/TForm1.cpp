// Start-up and shutdown of the main window.
#include "shell/TForm1.h"

#include "shell/Dialogs.h"
#include "shell/ErrorReport.h"
#include "browser/TChromium.h"
#include "browser/TCefApplication.h"

#include "course/ContentServer.h"
#include "course/HttpClient.h"
#include "settings/PreferenceStore.h"
#include "shell/ElidedLabelText.h"
#include "shell/ServerWaitDisplay.h"
#include "shell/StatusLine.h"
#include "settings/UserPrefs.h"

#include "course/CatalogueProblem.h"

#include <QCloseEvent>
#include <QTimer>

TForm1 *Form1 = nullptr;
bool TForm1::FormClosed = false;

TForm1::TForm1(const DeploymentSettings &settings, ProxyData &proxy, const QStringList &args, QWidget *parent)
    : QWidget(parent), settings_(settings), ProxyData_(proxy), args_(args)
{
    Q_INIT_RESOURCE(quillmere); // the pictures live in the static library
    setupUi(this);
    Splitter1->setControl(TreeView1);
    for (QWidget *w : {static_cast<QWidget *>(ButtonGlossaire), static_cast<QWidget *>(Buttonsyllabus),
                       static_cast<QWidget *>(editsearch), static_cast<QWidget *>(butsearch)})
        w->raise(); // they stand over the tab row

    BrowserCours = new TChromium(this);
    BrowserExam = new TChromium(this);
    BrowserAutres = new TChromium(this);

    auto makeTimer = [this](int interval, bool on) {
        auto *t = new QTimer(this);
        t->setInterval(interval);
        if (on)
            t->start();
        return t;
    };
    TimerCours = makeTimer(1000, false);
    TimerExam = makeTimer(1000, true);
    TimerAutres = makeTimer(1000, false);
    timerchargeAuto = makeTimer(settings_.CourseLoadDelayMs, true);

    statusLine_ = new StatusLine(ActionEnCours, Butcanceldownload);
    // Painted at once: the text must be on screen even while the caller goes on
    // blocking the main thread (a paint of this window composes its three browsers,
    // tens of milliseconds each: docs/performance.md).
    logger_.setStatusSink([this](const QString &action) { statusLine_->showAndPaint(action); });

    setTabVisible(TabProxy, false);
    PageControl->setCurrentWidget(parametres);
    ElidedLabelText::set(Label1, settings_.PublisherAddress);

    connectControls();
    setupCourseSearch(); // its field goes in the reading order
    setupAccessibility();
    catalogueProblem_ = std::make_unique<CatalogueProblem>(CatalogueProbleme, CatalogueProblemeTexte,
                                                           ListeDesCours);
    setupSpeech();
    runFormCreate();
}

TForm1::~TForm1()
{
    disconnectBrowsers();
    if (GlobalCEFApp)
        GlobalCEFApp->setCredentialsProvider({});
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate()
{
    LogStart();
    if (!settings_.problems.isEmpty())
        dialogs().showMessage(QStringLiteral("Paramètres de déploiement incorrects :\n") +
                              settings_.problems.join(u'\n'));
    showDeploymentSettingsNotice();
    createContentServer();
    beginServerOperation();
    CloseAllowed = false;
    FormClosed = false;
    Label3->setText(Label3->text() + u' ' + ProgramVersion);
    makeurl();
    configureBrowserTrust();
    RelPath.clear();
    ChargerPrefUser(QString());
    VerifieMiseAJour();
    if (Closing)
        return; // a mandatory update: nothing more is read or shown
    CatalogueBase = CatalogueBase + RelPath;
    LoadGlobalParametres2(CatalogueBase);
    BrowserExam->DefaultUrl.clear(); // the exam browser starts with no page at all
}

void TForm1::showDeploymentSettingsNotice()
{
    const QString notice = settings_.missingNotice();
    if (notice.isEmpty())
        return;
    LogEvent(QString(), notice.simplified()); // for support, on one line; the status line stays as it is
    dialogs().showMessage(notice);
}

bool TForm1::anyBrowserAlive() const
{
    return BrowserCours->BrowserId() != 0 || BrowserExam->BrowserId() != 0 || BrowserAutres->BrowserId() != 0;
}

void TForm1::FormCloseQuery(bool &CanClose)
{
    if (!Closing) {
        const bool yes = dialogs().askYesNo(
            QStringLiteral("Question"),
            QStringLiteral("Voulez-vous quitter Quillmere ?\r Si vous passez un QCM, toutes les informations "
                           "saisies seront perdues"));
        if (!yes) {
            CanClose = false;
            return;
        }
    }
    Closing = true;
    if (CloseAllowed || !anyBrowserAlive())
        return;
    // The run time must not go down while a browser lives: refuse this request
    // and close again once the browsers are gone (their before-close handlers
    // set CloseAllowed and ask again). Closing may have been set before the
    // first request (a mandatory update), so the browsers are asked once here.
    CanClose = false;
    if (browsersAskedToClose_)
        return;
    browsersAskedToClose_ = true;
    if (BrowserExam->BrowserId() != 0)
        BrowserExam->CloseBrowser(true);
    else
        DestroyNotice();
    QTimer::singleShot(5000, this, [this] {
        if (!FormClosed) {
            CloseAllowed = true; // a browser that never answers must not keep the program open
            close();
        }
    });
}

void TForm1::FormClose()
{
    if (FormClosed)
        return;
    LogEvent(QStringLiteral("Fermeture"), QString());
    SaveUserPrefs();
    releasePrefs();
    LignesSommaire.reset();
    ListeSlides.reset();
    FormClosed = true;
}

void TForm1::closeEvent(QCloseEvent *event)
{
    bool canClose = true;
    guarded([&] { FormCloseQuery(canClose); });
    if (!canClose) {
        event->ignore();
        return;
    }
    guarded([this] { FormClose(); });
    event->accept();
    emit closed();
}
