// A course's settings file ([General]) read into the course state:
//   - only a number that is not one raises, and only the documented error;
//   - each of the six addresses is empty, a complete "http" address, or below
//     the course's folder; AvecListeSlides follows the slide list's address.
#include "FuzzCheck.h"

#include "common/Errors.h"
#include "common/IniFile.h"
#include "course/ContentServer.h"
#include "course/CourseSettings.h"
#include "course/LineFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const IniFile ini = IniFile::fromLines(ContentServer::bodyLines(fuzz::bytes(data, size)));
    CourseState state;
    state.CoursBase = QStringLiteral("https://h/cours");
    try {
        coursesettings::applyCourseSettings(ini, state);
    } catch (const EConvertError &) {
        return 0; // MaxSlides or MinSlide is not a number: the documented error
    }
    for (const QString *address : {&state.urlListeSlides, &state.urlSommaire, &state.urlSyllabus, &state.urlExamen,
                                   &state.urlGlossaire, &state.urlAutresliens}) {
        FUZZ_CHECK(address->isEmpty() || address->startsWith(QStringLiteral("http")), fuzz::shown(*address));
    }
    FUZZ_CHECK(state.AvecListeSlides == !state.urlListeSlides.isEmpty(), fuzz::shown(state.urlListeSlides));
    FUZZ_CHECK(coursesettings::windowTitle(state.DiapName).startsWith(QStringLiteral("Quill Mere - ")),
               fuzz::shown(state.DiapName));
    // Slide files by the fixed rule, at both ends of the course.
    for (qint32 n : {state.MinSlide, state.MaxSlides}) {
        const QString address = linefiles::fixedSlideAddress(state, n);
        FUZZ_CHECK(address.startsWith(state.CoursBase + u'/' + state.DiapName), fuzz::shown(address));
    }
    linefiles::isLinksFile(state.urlSommaire);
    return 0;
}
