/*
 * Turns a course's settings into the fields of CourseState, and gives the path and caption that go
 * with them. Each key is read as text with "1" as its default, and addresses then pass through
 * resolveAddress. state.CoursBase must be set before applyCourseSettings, since relative addresses
 * are joined to it.
 */
#include "course/CourseSettings.h"

#include "common/TextRules.h"

namespace coursesettings {

namespace {
const QString kGeneral = QStringLiteral("General");
const QString kDefault = QStringLiteral("1");
} // namespace

QString settingsServerPath(const QString &coursBase, const QString &name)
{
    return coursBase + u'/' + name;
}

QString resolveAddress(const QString &value, const QString &coursBase)
{
    if (value.isEmpty() || value == kDefault)
        return QString();
    if (value.startsWith(QStringLiteral("http")))
        return value;
    // With coursBase "/cours/bio", "plan.txt" becomes "/cours/bio/plan.txt".
    return coursBase + u'/' + value;
}

void applyCourseSettings(const IniFile &settings, CourseState &state)
{
    // The shared default makes an absent number 1 and an absent address empty, because
    // resolveAddress takes "1" for no address.
    auto read = [&settings](const char *key) { return settings.readString(kGeneral, QLatin1String(key), kDefault); };
    auto address = [&](const char *key) { return resolveAddress(read(key), state.CoursBase); };

    state.MaxSlides = qm::strToInt(read("MaxSlides"));
    state.MinSlide = qm::strToInt(read("MinSlide"));
    state.DiapName = read("DiapName");
    state.DiapExt = read("DiapExt");
    state.AvecListeSlides = false;
    state.urlListeSlides = address("urlListeSlides");
    state.urlSommaire = address("urlSommaire");
    state.urlSyllabus = address("urlSyllabus");
    state.urlExamen = address("urlExamen");
    state.urlGlossaire = address("urlGlossaire");
    state.urlAutresliens = address("urlAutresliens");
    state.AvecListeSlides = !state.urlListeSlides.isEmpty();
    state.urlTextes = address("urlTextes");
}

QString windowTitle(const QString &course)
{
    return course.isEmpty() ? QStringLiteral("Quill Mere - Pas de cours sélectionné")
                            : QStringLiteral("Quill Mere - ") + course;
}

} // namespace coursesettings
