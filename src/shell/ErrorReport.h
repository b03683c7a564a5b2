#pragma once
// An error that escapes a handler is shown to the learner as a modal message
// with its text, and the program goes on.
#include <QApplication>
#include <exception>
#include <utility>

void reportError(const std::exception &e);

// Runs a handler and reports whatever it raises.
template <typename F> void guarded(F &&handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception &e) {
        reportError(e);
    }
}

// The application object: catches what escapes an event handler where Qt
// dispatches events.
class QmApplication : public QApplication {
public:
    QmApplication(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;
};

// Inside a TForm1 method: connects a control's signal to a handler without
// arguments; whatever the handler raises is reported.
#define QM_BIND(sender, signal, handler) \
    connect(sender, signal, this, [this] { guarded([this] { handler(); }); })
