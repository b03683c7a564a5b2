#pragma once
// The status line of the bottom strip (ActionEnCours) and the one way to
// write it. Every writer (the log's status texts, the pages' loading
// progress, the downloads) goes through here, on the main thread, and the
// latest update wins in the order the updates came.
//
// Loading texts ("Charge... N%") are paced: the newest is applied when an
// interval of kLoadingIntervalMs ends, so that a load ending within that time
// costs no paint of the large window. A write of any other kind made in the
// meantime is newer than the loading text waiting, which is then dropped and
// never applied afterwards.
#include <QObject>
#include <QString>
#include <functional>

class QLabel;
class QTimer;
class QWidget;

class StatusLine : public QObject {
public:
    static constexpr int kLoadingIntervalMs = 100;

    // Owned by the label. rightNeighbour: a control of the strip that the line stops before while visible.
    StatusLine(QLabel *label, QWidget *rightNeighbour);

    // Shows text now.
    void show(const QString &text);
    // Shows text and paints it before returning: visible even while the caller
    // goes on blocking the main thread.
    void showAndPaint(const QString &text);
    // Paints the text shown now before returning (the caller is about to block).
    void paint();
    // A page-loading text, applied when the interval ends unless a later write came first.
    void reportLoading(const QString &text);

    QString text() const;

    // Told of every text shown by show() and showAndPaint() (a screen reader's
    // notice); loading texts are left out, as the steps of a progress.
    void setListener(std::function<void(const QString &)> listener) { listener_ = std::move(listener); }

private:
    std::function<void(const QString &)> listener_;
    QLabel *label_;
    QTimer *loadingTimer_;
    QString loadingText_;
};
