#pragma once
// Moves of the slide scroll bar made by the program itself.
#include <QtGlobal>

class TForm1;

namespace viewer {

// Sets the scroll bar's position as the learner's controls do: the value is
// held within the range, and the change handler runs, in the caller, only when
// the stored value changed. What the handler raises reaches the caller.
void setSlidePosition(TForm1 &form, qint64 position);

} // namespace viewer
