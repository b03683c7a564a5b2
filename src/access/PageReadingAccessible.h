#pragma once
// A page's document as a screen reader reads on from it. The engine puts the
// document on the bus without a text, so a screen reader that reads on from
// the focus (say-all) finds nothing there but the page's title. This stands in
// for the document when its focus is reported: the same name, role, state
// and place, with the text of the page's leaves, one to a line.
#include <QAccessible>
#include <QString>
#include <functional>

// The stand-in for the document in focus, which follows the document its view
// shows (a slide turn brings a new one); the one made before is let go.
// Null when there is nothing to stand in for.
QAccessibleInterface *pageReadingFor(QAccessibleInterface *document);

// The words of the slide shown when a screen reader must hear them in place of
// its document's own text (a picture slide, whose document holds only the
// picture): empty when the document's text stands. Asked at each reading.
void setShownSlideWords(std::function<QString()> words);
