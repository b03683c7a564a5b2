#pragma once
// The window's colours: the desktop's own (the default), or a light or dark
// theme the learner chose. Every colour meets WCAG 2.1's 4.5:1 between a text
// and the background it is drawn on. The program's own pages (a failed load
// explained, the exam's error page) follow the window; publishers' pages and
// slides are never recoloured.
#include <QColor>
#include <QString>

namespace theme {

enum class Choice { Desktop, Light, Dark };

// The preference's values: "systeme", "clair", "sombre"; anything else is the desktop's.
Choice fromPreference(const QString &value);
QString preferenceValue(Choice choice);

// Sets the application's palette. Desktop goes back to the platform's palette,
// which follows the desktop's colours as they change, or the dark one when the
// desktop asks for dark colours and the platform's palette is a light one.
void apply(Choice choice, bool desktopPrefersDark = false);
Choice current();

// The palette in use is a dark one (its window darker than its text).
bool isDark();

// The publisher's address in the bottom panel: black on a light window, as it
// always was; the window's text colour on a dark one.
QColor addressColour();

// The opening body tag of the program's own pages, in the window's colours.
QString ownPageBody();

} // namespace theme
