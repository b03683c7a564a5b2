#pragma once
// Walks a content server as the viewer reads it: the catalogue tree, then for
// every course what loading and showing it needs (settings, slides, slide
// list, summary or links, exam, resources, glossary, syllabus), with the
// viewer's own readers and rules. Every file is asked for once, in turn, on
// the client's one kept-open connection per host.
#include "CheckReport.h"
#include "common/DeploymentSettings.h"
#include "common/Errors.h"
#include "common/ProxyData.h"
#include "course/ContentServer.h"
#include "common/Log.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <memory>

class IniFile;
struct CourseState;

namespace qmcheck {

class IniLineIndex;

class ContentChecker {
public:
    // Told the entry being checked and the requests made so far.
    using Progress = std::function<void(const QString &where, int requests)>;

    // Requests go through fetch (the viewer's HTTP client in the program, the
    // same against the fixture server in tests).
    ContentChecker(const DeploymentSettings &settings, ContentServer::Fetch fetch);
    ~ContentChecker();
    void setProgress(Progress progress) { progress_ = std::move(progress); }

    // The longest course checked slide by slide; a longer range is reported.
    static constexpr int MaxCheckedSlides = 5000;

    Report run();

    // The viewer's HTTP client with the deployment's time-outs and authority.
    static ContentServer::Fetch viewerFetch(const DeploymentSettings &settings);

private:
    struct TextFile {
        bool ok = false;
        QString why;       // when not ok: what went wrong
        QStringList lines; // as the viewer reads them
    };
    struct Where {
        QString course;
        QString file;
        int line = 0;
    };

    HttpResult fetchPath(const QString &path);
    TextFile readText(const QString &path, const QString &course);
    bool pageAnswers(const QString &address, QString &why);

    void walkCatalogue(const QString &base, const QString &chain, const TextFile &catalogue, int depth);
    void checkEntry(const QString &base, const QString &chain, const QString &entry, int entryLine,
                    const IniFile &catalogue, const IniLineIndex &index, int depth);
    void checkCourse(const QString &course, const QString &coursBase, const QString &inifile, int inifileLine,
                     const QString &catalogueFile);
    bool readSlideRange(const IniFile &settings, const IniLineIndex &index, const Where &at, CourseState &state);
    void checkSettingsKeys(const IniLineIndex &index, const Where &at);
    void checkSlides(const CourseState &state, const IniLineIndex &index, const Where &at);
    void checkSummary(const CourseState &state, const QStringList &lines, const Where &at);
    void checkLinks(const CourseState &state, const QStringList &lines, const Where &at);
    void checkPages(const CourseState &state, const IniLineIndex &index, const Where &at);
    void checkSlideTexts(const IniFile &settings, const CourseState &state, const IniLineIndex &index, const Where &at);
    void checkAddress(const QString &address, const Where &at, const QString &what, const QString &learnerSees);
    QString shown(const QString &address) const;

    Logger quietLog_;
    ProxyData noProxy_;
    DeploymentSettings settings_;
    ContentServer server_;
    ContentServer::Fetch fetch_;
    Progress progress_;
    Report report_;
    QHash<QString, HttpResult> answers_; // by address, fragment left out
    QSet<QString> catalogues_;           // folders walked, against loops
};

} // namespace qmcheck
