// Binds the slide viewer's controls and the course browser's events.
#include "common/Errors.h"
#include "course/ContentServer.h"
#include "shell/ErrorReport.h"
#include "browser/TChromium.h"
#include "shell/TForm1.h"
#include "viewer/TForm1_FullScreen.h"
#include "viewer/SlideFit.h"
#include "viewer/SlidePaintHold.h"
#include "viewer/SlidesAhead.h"

#include "viewer/TreeChoice.h"

#include <QFocusEvent>
#include <QTabBar>
#include <QMouseEvent>
#include <QRegularExpressionValidator>

namespace {
void focusCourseBrowser(TForm1 &form)
{
    if (form.PageControl->currentWidget() != form.Cours)
        return;
    if (QWidget *view = form.BrowserCours->View())
        view->setFocus(Qt::OtherFocusReason); // passed on to the page widget
}
} // namespace

void TForm1::connectViewer()
{
    slidePaintHold_ = new SlidePaintHold(this, BrowserCours);
    slidesAhead_ = new SlidesAhead(BrowserCours, [this] {
        QStringList around;
        for (const qint32 n : {NumDiapo + 1, NumDiapo - 1}) {
            if (n < MinSlide || n > MaxSlides)
                continue;
            // A slide the list has no entry for is reported when the learner
            // turns to it, not while its neighbour is on screen.
            try {
                around << MakeServerUrl(slideAddress(n));
            } catch (const QmError &) {
            }
        }
        return around;
    }, [this] { return server_->serverOrigin(); });

    // Every slide move ends in the scroll bar.
    QM_BIND(ScrollBar1, &QScrollBar::valueChanged, ScrollBar1Change);
    // Only a node the learner chooses moves the slide (updateTreeView calls the handler itself).
    connect(new TreeChoice(TreeView1), &TreeChoice::chosen, this,
            [this](QTreeWidgetItem *node) { guarded([this, node] { TreeView1Change(node); }); });

    // The course browser has the keyboard focus whenever "Cours" comes to the
    // front (a course loaded, the learner back from another tab), so the slide
    // keys work at once.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        if (PageControl->currentWidget() == Cours)
            postToMainThread(this, [this] { focusCourseBrowser(*this); });
    });
    EnterNumDiapo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EnterNumDiapo));
    connect(EnterNumDiapo, &QLineEdit::returnPressed, this, [this] {
        guarded([this] {
            QChar key(13);
            EnterNumDiapoKeyPress(key);
        });
    });
    EnterNumDiapo->installEventFilter(this);

    QM_BIND(bleft, &QPushButton::clicked, bleftClick);
    QM_BIND(right, &QPushButton::clicked, rightClick);

    QM_BIND(ZOOMIN, &QPushButton::clicked, ZOOMINClick);
    QM_BIND(ZOOMOUT, &QPushButton::clicked, ZOOMOUTClick);
    QM_BIND(butsearch, &QToolButton::clicked, butsearchClick);
    connect(editsearch, &QLineEdit::returnPressed, this, [this] {
        guarded([this] {
            QChar key(13);
            editsearchKeyPress(key);
        });
    });
    editsearch->installEventFilter(this);
    QM_BIND(ButtonGlossaire, &QPushButton::clicked, ButtonGlossaireClick);
    QM_BIND(Buttonsyllabus, &QPushButton::clicked, ButtonSyllabusClick);
    Image2->installEventFilter(this);

    // Course browser events bound in the layout.
    BrowserCours->OnRenderCompMsg = [this](TChromium *s, TMessage &m, bool &handled) {
        guarded([&] { ChromiumProtect_OnRenderCompMsg(s, m, handled); });
    };
    BrowserCours->OnZoomPctAvailable = [this](TChromium *s, double pct) { BrowserCoursZoomPctAvailable(s, pct); };
    BrowserCours->OnFindResult = [this](TChromium *s, ICefBrowser *b, int id, int count, int active, bool last) {
        BrowserCoursFindResult(s, b, id, count, active, last);
    };
    connectProgress();
    slidefit::install(BrowserCours);
    new FullScreenReading(*this);
}

void TForm1::installViewerBrowserHandlers()
{
    BrowserCours->OnPreKeyEvent = [this](TChromium *s, ICefBrowser *b, const TCefKeyEvent *e, TMsg *m,
                                         bool &shortcut, bool &handled) {
        guarded([&] { BrowserCoursPreKeyEvent(s, b, e, m, shortcut, handled); });
    };
    for (TChromium *browser : {BrowserCours, BrowserExam, BrowserAutres})
        browser->OnKeyEvent = [this](TChromium *s, ICefBrowser *b, const TCefKeyEvent *e, TMsg *m, bool &handled) {
            guarded([&] { BrowserKeyEvent(s, b, e, m, handled); });
        };
}

namespace {
// Focus moving between the window's own controls, not the window losing or
// regaining the focus as a whole.
bool isFocusMoveInside(const QEvent *event)
{
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}
} // namespace

bool TForm1::filterViewerEvent(QObject *watched, QEvent *event)
{
    if (watched == EnterNumDiapo && event->type() == QEvent::FocusOut && isFocusMoveInside(event)) {
        guarded([this] { EnterNumDiapoChange(); });
    } else if (watched == editsearch && event->type() == QEvent::FocusIn && isFocusMoveInside(event)) {
        // The box's text stays unselected when it gets the focus.
        postToMainThread(editsearch, [box = editsearch] { box->deselect(); });
        guarded([this] { editsearchEnter(); });
    } else if (watched == Image2 && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && Image2->rect().contains(mouse->position().toPoint()))
            guarded([this] { Image2Click(); });
    }
    return false;
}
