// The kill test's saver: saves the preferences through the program's own
// UserPrefs and PreferenceStore, step after step, until it is killed.
//   prefs_saver FOLDER FIRST_STEP [all|progress]
// "progress": every preference once (step 0's), then only the course's place
// and slides read, as the window writes them while the learner reads.
// Prints "ready" once the first step is on the disk.
#include "SavedState.h"
#include "settings/PreferenceStore.h"
#include "viewer/ProgressPrefs.h"
#include "settings/UserPrefs.h"

#include <QDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4)
        return 2;
    const bool progressOnly = argc == 4 && QByteArray(argv[3]) == "progress";
    const QString file = QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("pref_user.ini"));
    PreferenceStore store(file);
    UserPrefs prefs(store, [](const QString &, const QString &) {});
    for (int n = std::atoi(argv[2]);; ++n) {
        CourseState state;
        ProxyData proxy;
        int treeWidth = 0;
        killsave::stateAt(n, state, proxy, treeWidth);
        // As the window does: the whole preferences, then the course's place
        // and slides read, each in its own replacement of the file.
        const ProgressPrefs::Place place{state.ActiveCours, state.RelPath, state.NumDiapo, state.ZoomActuel.load()};
        if (progressOnly && !store.fileExists()) {
            CourseState first;
            ProxyData firstProxy;
            int firstWidth = 0;
            killsave::stateAt(0, first, firstProxy, firstWidth);
            prefs.save(first, firstWidth, firstProxy);
        }
        if ((!progressOnly && !prefs.save(state, treeWidth, proxy).written)
            || !ProgressPrefs(store).save(place, killsave::progressAt(n))) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(store.lastError()));
            return 1;
        }
        static bool told = false;
        if (!told) {
            told = true;
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
}
