#pragma once
// The catalogue area's own explanation when the catalogue or a course could not
// be read: the cause in French, what to do, and the "Réessayer" button. It takes
// the lower part of the list's place while shown, so the list's first entries
// (".." in a folder) stay reachable.
#include "course/FailedRead.h"

#include <QRect>
#include <functional>

class QFrame;
class QLabel;
class QListWidget;

class CatalogueProblem {
public:
    CatalogueProblem(QFrame *panel, QLabel *text, QListWidget *list);

    // Shows heading, the cause and the advice; does nothing when nothing failed.
    void show(const QString &heading, const FailedRead &failure);
    void clear();
    bool isShown() const;
    // Told of the explanation each time it appears (a screen reader's notice).
    void setOnShown(std::function<void(const QString &)> onShown) { onShown_ = std::move(onShown); }

private:
    QFrame *panel_;
    QLabel *text_;
    QListWidget *list_;
    QRect listGeometry_; // as laid out, without the explanation
    std::function<void(const QString &)> onShown_;
};
