#pragma once
// A desktop seam for tests: records what the program asked to open.
#include "shell/Desktop.h"

#include <QList>
#include <QUrl>

class RecordingDesktop : public DesktopSeam {
public:
    RecordingDesktop() { setDesktop(this); }
    ~RecordingDesktop() override { setDesktop(nullptr); }
    bool open(const QUrl &target) override
    {
        opened << target;
        return true;
    }
    QList<QUrl> opened;
};
