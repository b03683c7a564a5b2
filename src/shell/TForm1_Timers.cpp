// The window's timers and its creation. TimerExam and timerchargeAuto run from
// the window's creation, and every message box runs an event loop of its own:
// a tick that falls while FormCreate shows a message must not create a browser
// or load a course before the start-up steps are done (the catalogue read, the
// update check's end of the program). Such a tick is held, and acted on once
// FormCreate has returned, as a tick that came late.
#include "shell/ErrorReport.h"
#include "shell/TForm1.h"

#include <algorithm>

void TForm1::bindTimer(QTimer *timer, void (TForm1::*handler)())
{
    connect(timer, &QTimer::timeout, this, [this, timer, handler] {
        if (creating_) {
            const auto tick = std::make_pair(timer, handler);
            if (std::find(heldTicks_.begin(), heldTicks_.end(), tick) == heldTicks_.end())
                heldTicks_.push_back(tick); // several ticks of one timer act once
            return;
        }
        guarded([this, handler] { (this->*handler)(); });
    });
}

void TForm1::runFormCreate()
{
    creating_ = true;
    guarded([this] { FormCreate(); });
    creating_ = false;
    // At the first turn of the event loop; a timer switched off meanwhile (the
    // program ending) has nothing left to do.
    for (const auto &[timer, handler] : std::exchange(heldTicks_, {})) {
        postToMainThread(this, [this, timer = timer, handler = handler] {
            if (timer->isActive())
                guarded([this, handler] { (this->*handler)(); });
        });
    }
}
