#pragma once
#include <QString>

// Removes everything inside the folder, keeping the folder itself. What cannot
// be removed is left in place silently; the result is always true. A symbolic
// link is removed as a link: nothing outside the folder is ever touched.
bool DeleteDirContents(const QString &dir);
