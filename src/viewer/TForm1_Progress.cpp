// The slides the learner has read, as the window shows them: chapter marks, a
// bar by the counter, the catalogue's progress, "next unseen" and the
// catalogue's "Effacer la progression". What is read, when, and its saving
// belong to ReadingProgress; the window tells it what is on screen.
#include "common/TextRules.h"
#include "viewer/CatalogueProgressDelegate.h"
#include "course/LineFiles.h"
#include "shell/StatusLine.h"
#include "shell/Dialogs.h"
#include "shell/ErrorReport.h"
#include "browser/TChromium.h"
#include "shell/TForm1.h"
#include "viewer/ChapterMarkIcons.h"
#include "viewer/CourseProgress.h"
#include "viewer/ProgressPrefs.h"
#include "viewer/ReadingProgress.h"
#include "viewer/SlidePosition.h"

#include <QKeyEvent>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

namespace {
// Shift+F10 on a catalogue entry opens its context menu, as the Menu key does.
class MenuKeyFilter : public QObject {
public:
    MenuKeyFilter(QListWidget *list, std::function<void(const QPoint &)> open)
        : QObject(list), list_(list), open_(std::move(open)) {}

protected:
    // Returning true consumes the key press, so the list doesn't see it; all other events go on to
    // the list unchanged.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // With the keypad bit masked out, the modifiers must be Shift and nothing else:
        // Ctrl+Shift+F10 passes through.
        if (key->key() != Qt::Key_F10 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
            return false;
        QListWidgetItem *item = list_->currentItem();
        // The point is in viewport coordinates, which ListeDesCoursContextMenu expects for both
        // itemAt and mapToGlobal. Without a current item the menu is asked for at the top left
        // corner.
        open_(item ? list_->visualItemRect(item).center() : QPoint(0, 0));
        return true;
    }

private:
    QListWidget *list_;
    std::function<void(const QPoint &)> open_;
};

// Gives the first entry whose text matches, ignoring ASCII case, or null when the course is not in
// the list at present; the caller must check.
QListWidgetItem *catalogueItem(QListWidget *list, const QString &course)
{
    for (int i = 0; i < list->count(); ++i)
        if (qm::asciiEqualsIgnoreCase(list->item(i)->text(), course))
            return list->item(i);
    return nullptr;
}

// Puts a record on its catalogue entry: the counts for the delegate, the same description as
// tooltip and for screen readers. SeenRole is also what the context menu reads to enable its
// action, so a changed record must be shown through here.
void showRecord(QListWidgetItem *item, const progress::Record &record)
{
    item->setData(CatalogueProgressDelegate::SeenRole, record.seenCount());
    item->setData(CatalogueProgressDelegate::TotalRole, record.total);
    const QString description = progress::catalogueDescription(record);
    item->setToolTip(description);
    item->setData(Qt::AccessibleDescriptionRole, description);
}
} // namespace

// Builds ReadingProgress and the widgets that show it. The hooks are filled first because they are
// moved into the constructor; the place hook reads progress_ when called, so it may run only once
// the pointer is assigned.
void TForm1::connectProgress()
{
    ReadingProgress::Hooks hooks;
    hooks.store = [this]() -> PreferenceStore & { return prefsStore(); };
    hooks.place = [this] {
        // Until the course's own zoom is applied, the browser still reports another.
        return ReadingProgress::Place{NumDiapo, progress_->zoomSettled() ? ZoomActuel.load() : ZoomPct};
    };
    hooks.closed = [] { return FormClosed; };
    hooks.saveFailed = [this](const QString &error) {
        LogEvent(QString(), QStringLiteral("Progression non enregistrée : ") + error);
    };
    hooks.run = [](const std::function<void()> &work) { guarded(work); };
    progress_ = new ReadingProgress(std::move(hooks), this);
    // A change in what is read redraws the bar, the chapter marks and the catalogue entry
    // together.
    connect(progress_, &ReadingProgress::seenChanged, this, [this] { showCourseProgress(); });

    // The slide counts from when its page is on screen.
    connect(BrowserCours, &TChromium::loadEnded, this,
            [this] { progress_->pageLoaded(PageControl->currentWidget() == Cours); });
    // Another tab in front hides the slide; back on "Cours", it counts anew.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        guarded([this] { progress_->tabChanged(PageControl->currentWidget() == Cours, NumDiapo); });
    });

    bnonvue = new QPushButton(QStringLiteral("⇥"), PanelBas);
    bnonvue->setObjectName(QStringLiteral("bnonvue"));
    // Same size as the forward button, 3 pixels to its right: with that button at x 100 and 40
    // wide, this one starts at 143. The geometry is read once, so the forward button must already
    // be in place.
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
    // Goes in just after the counter, which must already be in this layout: indexOf gives -1 for a
    // stranger, and the bar would land at the front.
    Panel1Layout->insertWidget(Panel1Layout->indexOf(numslide) + 1, ProgressVues, 0, Qt::AlignVCenter);

    ListeDesCours->setItemDelegate(new CatalogueProgressDelegate(ListeDesCours));
    ListeDesCours->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListeDesCours, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { guarded([this, pos] { ListeDesCoursContextMenu(pos); }); });
    // The list is the filter's parent and deletes it.
    ListeDesCours->installEventFilter(new MenuKeyFilter(ListeDesCours, [this](const QPoint &pos) {
        guarded([this, pos] { ListeDesCoursContextMenu(pos); });
    }));
    // A catalogue filled, or a chapter tree built (course load, F5), shows its progress.
    connect(ListeDesCours->model(), &QAbstractItemModel::rowsInserted, this,
            [this] { postToMainThread(this, [this] { showCatalogueProgress(); }); });
    // Queued because rowsInserted comes while the tree is still being filled; the marks are worked
    // out once that code has returned.
    connect(TreeView1->model(), &QAbstractItemModel::rowsInserted, this,
            [this] { postToMainThread(this, [this] { showChapterMarks(); }); });
}

// AfficheImage calls this after it has set NumDiapo; called earlier, it would report the slide
// being left.
void TForm1::slideShownForProgress()
{
    progress_->slideRequested(NumDiapo);
}

void TForm1::placeChangedForProgress()
{
    progress_->placeChanged();
}

void TForm1::leaveCourseProgress()
{
    progress_->leave();
    ProgressVues->setVisible(false);
}

void TForm1::loadCourseProgress(const QString &course)
{
    // The path handed over is CatalogueBase without its first RootBase.size() characters. Only the
    // length is used, the prefix is not compared. The slide bounds must already be those of this
    // course.
    progress_->open(course, CatalogueBase.mid(RootBase.size()), MinSlide, MaxSlides);
    showCourseProgress();
}

void TForm1::zoomSettledForProgress()
{
    progress_->zoomSettles();
}

void TForm1::flushCourseProgress()
{
    progress_->flush();
}

void TForm1::showCourseProgress()
{
    const progress::Record record = progress_->record();
    // Qt shows a range of 0 to 0 as a busy bar, hence at least 1. With 12 slides seen of 40, the
    // range is 0 to 40 and the value 12.
    ProgressVues->setRange(0, std::max(record.total, 1));
    ProgressVues->setValue(record.seenCount());
    const QString name = progress::counterName(record.seenCount(), record.total);
    ProgressVues->setAccessibleName(name);
    ProgressVues->setToolTip(name);
    ProgressVues->setVisible(progress_->isOpen() && record.total > 0);
    showChapterMarks();
    // The open course may not be among the entries listed now; then only the bar and the tree
    // change.
    if (QListWidgetItem *item = catalogueItem(ListeDesCours, progress_->course()))
        showRecord(item, record);
}

// Mark i belongs to top-level row i. With no course open, no summary or a links file, the list of
// marks is empty and each row falls back to None, which clears marks left from before.
void TForm1::showChapterMarks()
{
    const bool marked = progress_->isOpen() && LignesSommaire && !linefiles::isLinksFile(urlSommaire);
    const std::vector<progress::Mark> marks =
        marked ? progress::chapterMarks(*LignesSommaire, TreeView1->topLevelItemCount(), MinSlide, MaxSlides,
                                        progress_->record().seen)
               : std::vector<progress::Mark>();
    for (int i = 0; i < TreeView1->topLevelItemCount(); ++i) {
        const progress::Mark mark = size_t(i) < marks.size() ? marks[size_t(i)] : progress::Mark::None;
        QTreeWidgetItem *node = TreeView1->topLevelItem(i);
        const QString text = progress::markText(mark);
        // A node not yet marked has no description, which reads as an empty string. A mark with
        // empty text would then pass for unchanged, so it is always set again.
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
        // The open course is shown from the record in memory, as in showCourseProgress, so the two
        // can't disagree; the others are read from the preferences.
        showRecord(item, qm::asciiEqualsIgnoreCase(course, progress_->course()) ? progress_->record() : prefs.read(course));
    }
}

void TForm1::bnonvueClick()
{
    if (!progress_->isOpen())
        return;
    const std::optional<int> next = progress_->nextUnseen(NumDiapo);
    if (!next) {
        statusLine_->show(progress::allSeenText());
        return;
    }
    // The tab change reports the old NumDiapo to the progress; the move after it goes through the
    // scroll bar to AfficheImage, which reports the new slide.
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
    // EffacerProgressionClick works on the current item, so the entry under the pointer must
    // become current. The action keeps no item pointer, which a refilled catalogue would leave
    // dangling.
    ListeDesCours->setCurrentItem(item);
    // Not modal: the window goes on (timers, pages) while the menu is open.
    auto *menu = new QMenu(ListeDesCours);
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *clear = menu->addAction(QStringLiteral("Effacer la progression"));
    // An entry without a record shown yet has no SeenRole, which reads as 0 and leaves the action
    // disabled.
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
    // The open course is cleared through progress_, which holds its record in memory; changing
    // only the stored copy would leave the window showing the old slides. A course not open is
    // read, cleared and saved here.
    if (qm::asciiEqualsIgnoreCase(course, progress_->course())) {
        progress_->clearSeen(PageControl->currentWidget() == Cours, NumDiapo);
        showCourseProgress();
    } else {
        ProgressPrefs prefs(prefsStore());
        progress::Record record = prefs.read(course);
        // Only the seen slides and the change time are altered; the rest of the record is saved
        // back as read.
        record.seen.clear();
        record.lastChange = QDateTime::currentDateTimeUtc();
        prefs.saveRecord(course, record);
        showRecord(item, record);
    }
    LogEvent(QString(), QStringLiteral("Progression effacée : ") + course);
    statusLine_->show(QStringLiteral("Progression du cours %1 effacée").arg(course));
}
