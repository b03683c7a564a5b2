#pragma once
// The reading progress of the course that is open: the slides the learner has
// read (each after ReadingClock::ReadMs on screen without a break), the clock
// and timers that decide it, and the saving of the record with the place a
// second after each change, so that a crash loses at most that second. The
// window tells it what is on screen and shows what it holds.
#include "viewer/CourseProgress.h"
#include "viewer/ReadingClock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class PreferenceStore;
class QTimer;

class ReadingProgress : public QObject {
    Q_OBJECT
public:
    // Where the learner is, saved with the record.
    struct Place {
        int slide = 0;
        double zoomPct = 0;
    };
    struct Hooks {
        std::function<PreferenceStore &()> store;
        std::function<Place()> place;
        std::function<bool()> closed;                           // the final save is made: nothing more is written
        std::function<void(const QString &error)> saveFailed;    // once per run of failed saves
        std::function<void(const std::function<void()> &)> run; // runs a timer's work, reporting what it raises
    };

    explicit ReadingProgress(Hooks hooks, QObject *parent = nullptr);

    // The course's record from the preference file; its slides run from first to last.
    void open(const QString &course, const QString &relPath, int firstSlide, int lastSlide);
    // The course is left: saved, then nothing is open.
    void leave();
    bool isOpen() const { return !course_.isEmpty(); }
    const QString &course() const { return course_; }
    progress::Record record() const;

    // A slide's page is on its way; it counts from when the page is on screen.
    void slideRequested(int slide);
    // The course page finished loading; onScreen: the course tab is in front.
    void pageLoaded(bool onScreen);
    // The course tab came to the front (slide on screen from now) or went behind.
    void tabChanged(bool onScreen, int slide);
    // The slide or the zoom changed: saved a second later.
    void placeChanged();
    // The course's own zoom is applied: from now the zoom reported is the learner's.
    void zoomSettles();
    bool zoomSettled() const { return zoomSettled_; }
    // Saves now what is waiting.
    void flush();
    // The course's seen slides cleared and saved; onScreen: slide is on screen and counts again from now.
    void clearSeen(bool onScreen, int slide);
    // The next slide not yet read after from, going round.
    std::optional<int> nextUnseen(int from);

signals:
    // The seen slides changed: the window shows them anew.
    void seenChanged();

private:
    void markSlideIfRead();
    void startCounting(int slide);

    Hooks hooks_;
    SeenSlides seen_;
    ReadingClock clock_;
    QElapsedTimer time_;
    QTimer *readTimer_;
    QTimer *saveTimer_;
    QString course_; // the course seen_ belongs to; empty while none is open
    QString relPath_;
    QDateTime lastChange_;
    int firstSlide_ = 0;
    int lastSlide_ = -1;
    int pendingSlide_ = -1; // requested, its page not loaded yet
    int saveDeferrals_ = 0;
    bool dirty_ = false;
    bool zoomSettled_ = false;
    bool writeFailed_ = false;
};
