// The slides the learner has read: counted after ReadingClock::ReadMs on
// screen, shown as chapter marks, a bar by the counter and the catalogue's
// progress, and saved a second after each change together with the place
// (slide and zoom), so that a crash loses at most that second.
#include "common/TextRules.h"
#include "viewer/CatalogueProgressDelegate.h"
#include "course/LineFiles.h"
#include "viewer/ProgressPrefs.h"
#include "shell/StatusLine.h"
#include "shell/Dialogs.h"
#include "shell/ErrorReport.h"
#include "browser/TChromium.h"
#include "shell/TForm1.h"
#include "viewer/ChapterMarkIcons.h"
#include "viewer/CourseProgress.h"
#include "viewer/SlidePosition.h"

#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

namespace {
constexpr int SaveDelayMs = 1000;
constexpr int SaveDeferralMs = 50;
constexpr int MaxSaveDeferrals = 4;

// Shift+F10 on a catalogue entry opens its context menu, as the Menu key does.
class MenuKeyFilter : public QObject {
public:
    MenuKeyFilter(QListWidget *list, std::function<void(const QPoint &)> open)
        : QObject(list), list_(list), open_(std::move(open)) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
            return false;
        QListWidgetItem *item = list_->currentItem();
        open_(item ? list_->visualItemRect(item).center() : QPoint(0, 0));
        return true;
    }

private:
    QListWidget *list_;
    std::function<void(const QPoint &)> open_;
};

QListWidgetItem *catalogueItem(QListWidget *list, const QString &course)
{
    for (int i = 0; i < list->count(); ++i)
        if (qm::asciiEqualsIgnoreCase(list->item(i)->text(), course))
            return list->item(i);
    return nullptr;
}

void showRecord(QListWidgetItem *item, const progress::Record &record)
{
    item->setData(CatalogueProgressDelegate::SeenRole, record.seenCount());
    item->setData(CatalogueProgressDelegate::TotalRole, record.total);
    const QString description = progress::catalogueDescription(record);
    item->setToolTip(description);
    item->setData(Qt::AccessibleDescriptionRole, description);
}
} // namespace

void TForm1::connectProgress()
{
    readingTime_.start();
    readTimer_ = new QTimer(this);
    readTimer_->setSingleShot(true);
    QM_BIND(readTimer_, &QTimer::timeout, markSlideIfRead);
    progressSaveTimer_ = new QTimer(this);
    progressSaveTimer_->setSingleShot(true);
    progressSaveTimer_->setInterval(SaveDelayMs);
    connect(progressSaveTimer_, &QTimer::timeout, this, [this] {
        // The file is synced to the disk: not while a slide is on its way to
        // the screen, unless that takes long.
        if (pendingSlide_ >= 0 && saveDeferrals_ < MaxSaveDeferrals) {
            ++saveDeferrals_;
            progressSaveTimer_->start(SaveDeferralMs);
            return;
        }
        guarded([this] { flushCourseProgress(); });
    });

    // The slide counts from when its page is on screen.
    connect(BrowserCours, &TChromium::loadEnded, this, [this] {
        if (pendingSlide_ < 0 || progressCourse_.isEmpty() || PageControl->currentWidget() != Cours)
            return;
        readingClock_.shown(pendingSlide_, readingTime_.elapsed());
        pendingSlide_ = -1;
        readTimer_->start(int(ReadingClock::ReadMs));
    });
    // Another tab in front hides the slide; back on "Cours", it counts anew.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        guarded([this] {
            markSlideIfRead();
            if (PageControl->currentWidget() == Cours && !progressCourse_.isEmpty()) {
                // A slide whose page loaded while another tab was in front counts from now.
                pendingSlide_ = -1;
                readingClock_.shown(NumDiapo, readingTime_.elapsed());
                readTimer_->start(int(ReadingClock::ReadMs));
            } else {
                readingClock_.hidden();
                readTimer_->stop();
            }
        });
    });

    bnonvue = new QPushButton(QStringLiteral("⇥"), PanelBas);
    bnonvue->setObjectName(QStringLiteral("bnonvue"));
    bnonvue->setGeometry(right->geometry().translated(right->width() + 3, 0));
    bnonvue->setToolTip(QStringLiteral("Diapositive suivante non vue (touche U)"));
    bnonvue->setAccessibleName(QStringLiteral("Diapositive suivante non vue"));
    bnonvue->setAccessibleDescription(
        QStringLiteral("Va à la prochaine diapositive que vous n'avez pas encore vue (touche U)"));
    bnonvue->setFocusPolicy(right->focusPolicy());
    QM_BIND(bnonvue, &QPushButton::clicked, bnonvueClick);

    ProgressVues = new QProgressBar(numslide->parentWidget());
    ProgressVues->setObjectName(QStringLiteral("ProgressVues"));
    ProgressVues->setTextVisible(false);
    ProgressVues->setFixedSize(60, 6);
    ProgressVues->setFocusPolicy(Qt::NoFocus);
    ProgressVues->setVisible(false);
    Panel1Layout->insertWidget(Panel1Layout->indexOf(numslide) + 1, ProgressVues, 0, Qt::AlignVCenter);

    ListeDesCours->setItemDelegate(new CatalogueProgressDelegate(ListeDesCours));
    ListeDesCours->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListeDesCours, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { guarded([this, pos] { ListeDesCoursContextMenu(pos); }); });
    ListeDesCours->installEventFilter(new MenuKeyFilter(ListeDesCours, [this](const QPoint &pos) {
        guarded([this, pos] { ListeDesCoursContextMenu(pos); });
    }));
    // A catalogue filled, or a chapter tree built (course load, F5), shows its progress.
    connect(ListeDesCours->model(), &QAbstractItemModel::rowsInserted, this,
            [this] { postToMainThread(this, [this] { showCatalogueProgress(); }); });
    connect(TreeView1->model(), &QAbstractItemModel::rowsInserted, this,
            [this] { postToMainThread(this, [this] { showChapterMarks(); }); });
}

progress::Record TForm1::currentProgress() const
{
    progress::Record record;
    record.seen = seen_;
    record.total = MaxSlides >= MinSlide ? MaxSlides - MinSlide + 1 : 0;
    record.lastChange = seenChanged_;
    return record;
}

void TForm1::slideShownForProgress()
{
    if (progressCourse_.isEmpty())
        return;
    markSlideIfRead();
    // Shown again, the same slide keeps counting; another one waits for its page.
    readTimer_->stop();
    readingClock_.hidden();
    pendingSlide_ = NumDiapo;
    placeChangedForProgress();
}

void TForm1::placeChangedForProgress()
{
    if (progressCourse_.isEmpty())
        return;
    progressDirty_ = true;
    if (!progressSaveTimer_->isActive()) {
        saveDeferrals_ = 0;
        progressSaveTimer_->start(SaveDelayMs);
    }
}

void TForm1::markSlideIfRead()
{
    const std::optional<int> slide = readingClock_.readAt(readingTime_.elapsed());
    if (!slide || progressCourse_.isEmpty()) {
        if (const std::optional<qint64> left = readingClock_.msUntilRead(readingTime_.elapsed()); left && *left > 0)
            readTimer_->start(int(*left));
        return;
    }
    if (*slide < MinSlide || *slide > MaxSlides || !seen_.add(*slide))
        return;
    seenChanged_ = QDateTime::currentDateTimeUtc();
    placeChangedForProgress();
    showCourseProgress();
}

void TForm1::leaveCourseProgress()
{
    flushCourseProgress();
    readTimer_->stop();
    readingClock_.hidden();
    progressCourse_.clear();
    pendingSlide_ = -1;
    seen_.clear();
    zoomSettled_ = false;
    ProgressVues->setVisible(false);
}

void TForm1::loadCourseProgress(const QString &course)
{
    ProgressPrefs prefs(prefsStore());
    progress::Record record = prefs.read(course);
    seen_ = record.seen;
    seenChanged_ = record.lastChange;
    progressCourse_ = course;
    progressRelPath_ = CatalogueBase.mid(RootBase.size());
    // A course that has shrunk keeps only the slides it still has.
    if (seen_.keepWithin(MinSlide, MaxSlides) || record.total != currentProgress().total)
        placeChangedForProgress();
    showCourseProgress();
}

void TForm1::zoomSettledForProgress()
{
    zoomSettled_ = true;
    placeChangedForProgress();
}

void TForm1::flushCourseProgress()
{
    progressSaveTimer_->stop();
    if (FormClosed)
        return; // the final save is made; the preference file is let go
    markSlideIfRead();
    if (progressCourse_.isEmpty() || !progressDirty_)
        return;
    ProgressPrefs::Place place;
    place.course = progressCourse_;
    place.relPath = progressRelPath_;
    place.slide = NumDiapo;
    // Until the course's own zoom is applied, the browser still reports another.
    place.zoomPct = zoomSettled_ ? ZoomActuel.load() : ZoomPct;
    const bool written = ProgressPrefs(prefsStore()).save(place, currentProgress());
    progressDirty_ = !written;
    if (!written && !progressWriteFailed_)
        LogEvent(QString(), QStringLiteral("Progression non enregistrée : ") + prefsStore().lastError());
    progressWriteFailed_ = !written;
}

void TForm1::showCourseProgress()
{
    const progress::Record record = currentProgress();
    ProgressVues->setRange(0, std::max(record.total, 1));
    ProgressVues->setValue(record.seenCount());
    const QString name = progress::counterName(record.seenCount(), record.total);
    ProgressVues->setAccessibleName(name);
    ProgressVues->setToolTip(name);
    ProgressVues->setVisible(!progressCourse_.isEmpty() && record.total > 0);
    showChapterMarks();
    if (QListWidgetItem *item = catalogueItem(ListeDesCours, progressCourse_))
        showRecord(item, record);
}

void TForm1::showChapterMarks()
{
    const bool marked = !progressCourse_.isEmpty() && LignesSommaire && !linefiles::isLinksFile(urlSommaire);
    const std::vector<progress::Mark> marks =
        marked ? progress::chapterMarks(*LignesSommaire, TreeView1->topLevelItemCount(), MinSlide, MaxSlides, seen_)
               : std::vector<progress::Mark>();
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        const progress::Mark mark = size_t(i) < marks.size() ? marks[size_t(i)] : progress::Mark::None;
        QTreeWidgetItem *node = TreeView1->topLevelItem(i);
        const QString text = progress::markText(mark);
        if (node->data(0, Qt::AccessibleDescriptionRole).toString() == text && !text.isEmpty())
            continue; // unchanged: no repaint
        node->setIcon(0, progress::markIcon(mark));
        node->setData(0, Qt::AccessibleDescriptionRole, text);
    }
}

void TForm1::showCatalogueProgress()
{
    ProgressPrefs prefs(prefsStore());
    for (int i = 0; i < ListeDesCours->count(); ++i) {
        QListWidgetItem *item = ListeDesCours->item(i);
        const QString course = item->text();
        if (course == QLatin1String(".."))
            continue;
        showRecord(item, qm::asciiEqualsIgnoreCase(course, progressCourse_) ? currentProgress() : prefs.read(course));
    }
}

void TForm1::bnonvueClick()
{
    if (progressCourse_.isEmpty())
        return;
    markSlideIfRead();
    const std::optional<int> next = seen_.nextUnseen(NumDiapo, MinSlide, MaxSlides);
    if (!next) {
        statusLine_->show(progress::allSeenText());
        return;
    }
    PageControl->setCurrentWidget(Cours);
    viewer::setSlidePosition(*this, *next);
}

void TForm1::ListeDesCoursContextMenu(const QPoint &pos)
{
    QListWidgetItem *item = ListeDesCours->itemAt(pos);
    if (!item)
        item = ListeDesCours->currentItem();
    if (!item || item->text() == QLatin1String(".."))
        return;
    ListeDesCours->setCurrentItem(item);
    // Not modal: the window goes on (timers, pages) while the menu is open.
    auto *menu = new QMenu(ListeDesCours);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *clear = menu->addAction(QStringLiteral("Effacer la progression"));
    clear->setEnabled(item->data(CatalogueProgressDelegate::SeenRole).toInt() > 0);
    connect(clear, &QAction::triggered, this, [this] { guarded([this] { EffacerProgressionClick(); }); });
    menu->popup(ListeDesCours->viewport()->mapToGlobal(pos));
}

void TForm1::EffacerProgressionClick()
{
    QListWidgetItem *item = ListeDesCours->currentItem();
    if (!item)
        return;
    const QString course = item->text();
    if (!dialogs().askYesNo(QStringLiteral("Effacer la progression"),
                            QStringLiteral("Effacer la progression du cours « %1 » ?\rLes diapositives déjà vues "
                                           "seront de nouveau comptées comme non vues.")
                                .arg(course)))
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (qm::asciiEqualsIgnoreCase(course, progressCourse_)) {
        seen_.clear();
        seenChanged_ = now;
        // The slide on screen counts again from now.
        readingClock_.hidden();
        if (PageControl->currentWidget() == Cours && pendingSlide_ < 0) {
            readingClock_.shown(NumDiapo, readingTime_.elapsed());
            readTimer_->start(int(ReadingClock::ReadMs));
        }
        progressDirty_ = true;
        flushCourseProgress();
        showCourseProgress();
    } else {
        ProgressPrefs prefs(prefsStore());
        progress::Record record = prefs.read(course);
        record.seen.clear();
        record.lastChange = now;
        prefs.saveRecord(course, record);
        showRecord(item, record);
    }
    LogEvent(QString(), QStringLiteral("Progression effacée : ") + course);
    statusLine_->show(QStringLiteral("Progression du cours %1 effacée").arg(course));
}
