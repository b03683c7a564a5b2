#pragma once
// A temporary working folder that the test process moves into while it lives,
// since the program's files (log.txt, pref_user.ini, cef/cache) are relative.
#include <QDir>
#include <QTemporaryDir>

class WorkDir {
public:
    WorkDir() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }
    ~WorkDir() { QDir::setCurrent(previous_); }
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return QDir(dir_.path()).filePath(name); }

private:
    QTemporaryDir dir_;
    QString previous_;
};
