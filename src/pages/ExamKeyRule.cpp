/*
 * Decides whether a key event may go on to the page, given the control in focus, and supplies the
 * scripts and the parser that make that control known. The focus script writes console lines of
 * the form prefix, kind, frame, input count; focusReportFrom() turns such a line back into a
 * FocusReport, whose control a caller can then hand to keyPasses(). Script and parser must agree
 * on the prefix, the kind names and the field order. Nothing is remembered here between calls.
 */
#include "pages/ExamKeyRule.h"

#include <QStringList>

namespace exam {
namespace {
// The colon ending the prefix is not a field separator: the parser removes the whole prefix before
// splitting.
const QString reportPrefix = QStringLiteral("\u2063quillmere-focus:");
const QString inFrameWithin = QStringLiteral("-");

struct Kind {
    FocusedControl control;
    const char *name;
};
// These names must match what kind() returns in the script. A kind missing here makes the parser
// drop the whole report, its input count included.
constexpr Kind kinds[] = {
    {FocusedControl::Nothing, "nothing"}, {FocusedControl::TextField, "text"}, {FocusedControl::Choice, "choice"},
    {FocusedControl::Button, "button"},   {FocusedControl::Link, "link"},      {FocusedControl::List, "list"},
    {FocusedControl::Other, "other"},
};

bool isArrow(int key)
{
    // Relies on the four arrow codes being consecutive: left, up, right, down.
    return key >= VK_LEFT && key <= VK_DOWN;
}

bool operatesControl(int key, FocusedControl focused)
{
    switch (focused) {
    case FocusedControl::Choice: return key == VK_SPACE || isArrow(key);
    case FocusedControl::Button:
    case FocusedControl::Link: return key == VK_SPACE || key == VK_RETURN;
    case FocusedControl::List: return key == VK_SPACE || key == VK_RETURN || isArrow(key);
    // Nothing, TextField and Other have no operating keys.
    default: return false;
    }
}
} // namespace

bool keyPasses(const TCefKeyEvent &key, FocusedControl focused)
{
    const bool ctrlOrAlt = key.modifiers & (EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN);
    // Tested before the modifiers, so F5 passes with Ctrl, Alt or Shift held as well.
    if (key.windows_key_code == VK_F5)
        return true;
    if (ctrlOrAlt)
        return false;
    // Tested before Shift is looked at, so Shift+Tab passes; Shift+Space on a button is refused
    // below.
    if (key.windows_key_code == VK_TAB)
        return true; // Ctrl+Tab never gets here: it switches tabs
    return !(key.modifiers & EVENTFLAG_SHIFT_DOWN) && operatesControl(key.windows_key_code, focused);
}

// Each document draws its own random frame name and counts from zero, so a reader must keep counts
// per frame: after a reload the new document starts again under a new name.
QString focusReportScript()
{
    // Runs in a world of its own in every frame. A frame's own element is left
    // to the script inside it, unless the frame runs no script (sandboxed
    // without scripts, ours included): what has the focus in there cannot be
    // known, so it counts as a text field, as does an input of an unknown type.
    return QStringLiteral(R"JS((function () {
  var prefix = '%1';
  var frame = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var inputs = 0;
  var choices = ['radio', 'checkbox'];
  var buttons = ['button', 'submit', 'reset', 'image'];
  var others = ['range', 'color', 'file', 'hidden'];
  function runsNoScript(frameElement) {
    var sandbox = frameElement.getAttribute('sandbox');
    return sandbox !== null && !/(^|\s)allow-scripts(\s|$)/i.test(sandbox);
  }
  function kind(el) {
    if (!el || el === document.body || el === document.documentElement) return 'nothing';
    if (el.isContentEditable) return 'text';
    var tag = el.tagName;
    if (tag === 'IFRAME' || tag === 'FRAME') return runsNoScript(el) ? 'text' : '%2';
    if (tag === 'INPUT') {
      var type = (el.getAttribute('type') || 'text').toLowerCase();
      if (choices.indexOf(type) >= 0) return 'choice';
      if (buttons.indexOf(type) >= 0) return 'button';
      if (others.indexOf(type) >= 0) return 'other';
      return 'text';
    }
    if (tag === 'TEXTAREA') return 'text';
    if (tag === 'SELECT') return 'list';
    if (tag === 'BUTTON') return 'button';
    if ((tag === 'A' || tag === 'AREA') && el.hasAttribute('href')) return 'link';
    return 'other';
  }
  function report() {
    var el = document.activeElement;
    while (el && el.shadowRoot && el.shadowRoot.activeElement) el = el.shadowRoot.activeElement;
    console.debug(prefix + kind(el) + ':' + frame + ':' + inputs);
  }
  function later() { setTimeout(report, 0); }
  // After each key and button, once its own effect (a focus moved, a click) is done.
  function seen(e) { if (e.isTrusted) { inputs++; later(); } }
  ['keydown', 'keyup', 'mousedown', 'mouseup'].forEach(function (t) { window.addEventListener(t, seen, true); });
  window.addEventListener('focusin', report, true);
  window.addEventListener('focusout', later, true);
  window.addEventListener('blur', later); // the focus went into a frame within
})();)JS")
        .arg(reportPrefix, inFrameWithin);
}

std::optional<FocusReport> focusReportFrom(const QString &consoleLine)
{
    if (!consoleLine.startsWith(reportPrefix))
        return std::nullopt;
    // For example "text:k3f:7" after the prefix gives TextField, frame k3f and 7 inputs. value()
    // yields an empty string for an absent part, so a short line fails the checks below instead of
    // reading out of range.
    const QStringList parts = consoleLine.mid(reportPrefix.size()).split(u':');
    bool counted = false;
    FocusReport report;
    report.inputs = parts.value(2).toLongLong(&counted);
    report.frame = parts.value(1);
    if (parts.size() != 3 || !counted || report.frame.isEmpty())
        return std::nullopt;
    // The control stays unset but the count is kept, so the inputs this frame saw can still be
    // credited to it.
    if (parts[0] == inFrameWithin)
        return report;
    for (const Kind &k : kinds)
        if (parts[0] == QLatin1String(k.name)) {
            report.focused = k.control;
            return report;
        }
    return std::nullopt;
}

// Both listeners sit on the window in the capture phase, so they run before handlers on the
// elements inside. Events the page's own scripts dispatch are not trusted and are left alone.
QString fieldGuardScript()
{
    return QStringLiteral(R"JS((function () {
  function refuse(e) { if (e.isTrusted) { e.preventDefault(); } }
  window.addEventListener('beforeinput', refuse, true);
  window.addEventListener('drop', refuse, true);
})();)JS");
}

} // namespace exam
