#include "shell/AppIdentity.h"

#include <QApplication>
#include <QIcon>

void setApplicationIdentity()
{
    Q_INIT_RESOURCE(quillmere); // the icon lives in the static library
    QApplication::setApplicationName(QStringLiteral("Quillmere"));
    // No display name: Qt would append it to every window title, and the
    // window manager must show the captions exactly.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/quillmere.png")));
}
