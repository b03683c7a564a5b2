#pragma once
// Measurements made inside the benchmark process on a real main window, each
// alternated with its baseline so that the machine's drift cancels out.
#include "BenchStats.h"
#include "PeakMemory.h"

#include <QString>
#include <QStringList>

class FixtureServer;
class FormHarness;

struct SlideSwitchResult {
    Sample viewerMs, baselineMs;
};

struct CourseLoadResult {
    Sample viewerMs, baselineMs;
    double connectionsPerLoad = 0;
    double handshakesPerLoad = 0;
    double requestsPerLoad = 0;
};

class ViewerBench {
public:
    ViewerBench(FixtureServer &server, const QString &user, const QString &password);
    ~ViewerBench();

    // Opens the window on this server and waits for its browsers.
    bool open();
    // Slide moves by key presses in the course browser, against a bare view loading the same addresses.
    SlideSwitchResult slideSwitch(const QString &course, int moves);
    // The loading timer's work for the course, against the same GETs over one warm connection.
    CourseLoadResult courseLoad(const QString &course, int loads);
    // Loads a course and makes moves slide moves (for the memory measurement); returns the addresses shown.
    QStringList loadAndMove(const QString &course, int moves);

    QString error;

private:
    bool loadCourse(const QString &course);
    bool waitForCourseBrowserLoad(int timeoutMs = 15000);
    // One key press in the course browser, Right or Left.
    void pressArrow(bool &forward);

    FixtureServer &server_;
    QString user_, password_;
    FormHarness *harness_ = nullptr;
    bool loaded_ = false;
};

