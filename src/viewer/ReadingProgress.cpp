/*
 * Follows one open course, deciding when its slides count as read and when that is saved. A
 * requested slide waits in pendingSlide_ until its page is on screen, then the clock and
 * readTimer_ run. markSlideIfRead adds it to the seen slides, and placeChanged sets dirty_ and
 * starts saveTimer_, which ends in flush. An empty course_ means nothing is open, and then nothing
 * is marked or saved.
 */
#include "viewer/ReadingProgress.h"

#include "settings/PreferenceStore.h"
#include "viewer/ProgressPrefs.h"

#include <QTimer>

namespace {
constexpr int SaveDelayMs = 1000;
constexpr int SaveDeferralMs = 50;
// Four deferrals of 50 ms hold a save back by about 200 ms at most.
constexpr int MaxSaveDeferrals = 4;
} // namespace

ReadingProgress::ReadingProgress(Hooks hooks, QObject *parent)
    : QObject(parent), hooks_(std::move(hooks)), readTimer_(new QTimer(this)), saveTimer_(new QTimer(this))
{
    time_.start();
    readTimer_->setSingleShot(true);
    connect(readTimer_, &QTimer::timeout, this, [this] { hooks_.run([this] { markSlideIfRead(); }); });
    saveTimer_->setSingleShot(true);
    saveTimer_->setInterval(SaveDelayMs);
    connect(saveTimer_, &QTimer::timeout, this, [this] {
        // The file is synced to the disk: not while a slide is on its way to
        // the screen, unless that takes long.
        if (pendingSlide_ >= 0 && saveDeferrals_ < MaxSaveDeferrals) {
            ++saveDeferrals_;
            saveTimer_->start(SaveDeferralMs);
            return;
        }
        hooks_.run([this] { flush(); });
    });
}

progress::Record ReadingProgress::record() const
{
    progress::Record record;
    record.seen = seen_;
    // Both ends count: slides 1 to 12 give 12, and the initial 0 to -1 gives 0.
    record.total = lastSlide_ >= firstSlide_ ? lastSlide_ - firstSlide_ + 1 : 0;
    record.lastChange = lastChange_;
    return record;
}

void ReadingProgress::open(const QString &course, const QString &relPath, int firstSlide, int lastSlide)
{
    const progress::Record saved = ProgressPrefs(hooks_.store()).read(course);
    seen_ = saved.seen;
    lastChange_ = saved.lastChange;
    course_ = course;
    relPath_ = relPath;
    firstSlide_ = firstSlide;
    lastSlide_ = lastSlide;
    // A course that has shrunk keeps only the slides it still has.
    if (seen_.keepWithin(firstSlide_, lastSlide_) || saved.total != record().total)
        placeChanged();
}

void ReadingProgress::leave()
{
    // Must come before course_ is cleared: flush writes nothing once no course is open.
    flush();
    readTimer_->stop();
    clock_.hidden();
    course_.clear();
    pendingSlide_ = -1;
    seen_.clear();
    zoomSettled_ = false;
}

void ReadingProgress::startCounting(int slide)
{
    clock_.shown(slide, time_.elapsed());
    readTimer_->start(int(ReadingClock::ReadMs));
}

void ReadingProgress::slideRequested(int slide)
{
    if (!isOpen())
        return;
    // Asked before the clock is reset, or a slide that has just had its time would be lost.
    markSlideIfRead();
    // Shown again, the same slide keeps counting; another one waits for its page.
    readTimer_->stop();
    clock_.hidden();
    pendingSlide_ = slide;
    placeChanged();
}

void ReadingProgress::pageLoaded(bool onScreen)
{
    // A page loaded behind another tab leaves pendingSlide_ set; tabChanged starts its count.
    if (pendingSlide_ < 0 || !isOpen() || !onScreen)
        return;
    startCounting(pendingSlide_);
    pendingSlide_ = -1;
}

void ReadingProgress::tabChanged(bool onScreen, int slide)
{
    markSlideIfRead();
    if (onScreen && isOpen()) {
        // A slide whose page loaded while another tab was in front counts from now.
        pendingSlide_ = -1;
        startCounting(slide);
    } else {
        clock_.hidden();
        readTimer_->stop();
    }
}

void ReadingProgress::placeChanged()
{
    if (!isOpen())
        return;
    dirty_ = true;
    // A running timer is left alone, so steady page turning cannot put off the save. The delay is
    // passed each time because a deferral leaves the timer's interval at 50 ms.
    if (!saveTimer_->isActive()) {
        saveDeferrals_ = 0;
        saveTimer_->start(SaveDelayMs);
    }
}

void ReadingProgress::zoomSettles()
{
    zoomSettled_ = true;
    placeChanged();
}

void ReadingProgress::markSlideIfRead()
{
    const std::optional<int> slide = clock_.readAt(time_.elapsed());
    if (!slide || !isOpen()) {
        // The timer may fire a little early: at 1450 ms it is set again for the last 50.
        if (const std::optional<qint64> left = clock_.msUntilRead(time_.elapsed()); left && *left > 0)
            readTimer_->start(int(*left));
        return;
    }
    if (*slide < firstSlide_ || *slide > lastSlide_ || !seen_.add(*slide))
        return;
    lastChange_ = QDateTime::currentDateTimeUtc();
    placeChanged();
    emit seenChanged();
}

void ReadingProgress::flush()
{
    saveTimer_->stop();
    if (hooks_.closed())
        return; // the final save is made; the preference file is let go
    // Comes before the dirty_ test, so that a slide read just now is in this save. It may start
    // saveTimer_ again; after a good save that run finds nothing to write.
    markSlideIfRead();
    if (!isOpen() || !dirty_)
        return;
    const Place where = hooks_.place();
    ProgressPrefs::Place place;
    place.course = course_;
    place.relPath = relPath_;
    place.slide = where.slide;
    place.zoomPct = where.zoomPct;
    PreferenceStore &store = hooks_.store();
    const bool written = ProgressPrefs(store).save(place, record());
    // A failed save stays dirty, so the next flush tries again.
    dirty_ = !written;
    // Only the first failure of a run is reported: fail, fail, success, fail reports twice.
    if (!written && !writeFailed_)
        hooks_.saveFailed(store.lastError());
    writeFailed_ = !written;
}

void ReadingProgress::clearSeen(bool onScreen, int slide)
{
    seen_.clear();
    lastChange_ = QDateTime::currentDateTimeUtc();
    // The slide on screen counts again from now.
    clock_.hidden();
    // The clock had to be emptied first: shown() ignores a slide it already holds, and flush would
    // mark it read again. A pending slide is left for pageLoaded to start.
    if (onScreen && pendingSlide_ < 0)
        startCounting(slide);
    dirty_ = true;
    flush();
}

std::optional<int> ReadingProgress::nextUnseen(int from)
{
    // The slide on screen may have just had its time and must then not be offered as unseen.
    markSlideIfRead();
    return seen_.nextUnseen(from, firstSlide_, lastSlide_);
}
