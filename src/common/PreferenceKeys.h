#pragma once
// The names in pref_user.ini: [General], one section per course, [Proxy].
// Read and written by UserPrefs; also what tells a file of this program's
// from someone else's (EarlierFiles). Names compare with ASCII letters folded.
#include <QString>
#include <QStringList>

namespace prefkeys {

// The file's name, in the working folder.
inline const QString FileName = QStringLiteral("pref_user.ini");

inline const QString General = QStringLiteral("General");
inline const QString Proxy = QStringLiteral("Proxy");

inline const QString ActiveCours = QStringLiteral("ActiveCours");
inline const QString RelPath = QStringLiteral("RelPath");

inline const QString NumRendu = QStringLiteral("NumRendu");
inline const QString ZoomPct = QStringLiteral("ZoomPct");
inline const QString TreeWidth = QStringLiteral("treeview.width");

// Added by later versions; earlier ones ignore them.
// Vues: the slides read, as ranges ("1-12,15,20-22"); VuesTotal: the course's
// slide count then; VuesMaj: when Vues last changed (ISO 8601, UTC).
inline const QString Vues = QStringLiteral("Vues");
inline const QString VuesTotal = QStringLiteral("VuesTotal");
inline const QString VuesMaj = QStringLiteral("VuesMaj");

// Theme: the window's colours, "clair", "sombre" or "systeme" (the desktop's, the default).
inline const QString Theme = QStringLiteral("Theme");

inline const QString ProxyHost = QStringLiteral("ProxyHost");
inline const QString ProxyPort = QStringLiteral("ProxyPort");
inline const QString ProxyUser = QStringLiteral("ProxyUser");
inline const QString ProxyPassword = QStringLiteral("ProxyPassword");

inline const QStringList GeneralKeys{ActiveCours, RelPath, Theme};
inline const QStringList CourseKeys{NumRendu, ZoomPct, TreeWidth};
inline const QStringList ProxyKeys{ProxyHost, ProxyPort, ProxyUser, ProxyPassword};

} // namespace prefkeys
