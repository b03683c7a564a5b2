#include "pages/ExamKeyRule.h"

namespace exam {
namespace {
const QString reportPrefix = QStringLiteral("\u2063quillmere-focus:");

struct Kind {
    FocusedControl control;
    const char *name;
};
constexpr Kind kinds[] = {
    {FocusedControl::Nothing, "nothing"}, {FocusedControl::TextField, "text"}, {FocusedControl::Choice, "choice"},
    {FocusedControl::Button, "button"},   {FocusedControl::Link, "link"},      {FocusedControl::Other, "other"},
};

bool operatesControl(int key, FocusedControl focused)
{
    switch (focused) {
    case FocusedControl::Choice: return key == VK_SPACE || (key >= VK_LEFT && key <= VK_DOWN);
    case FocusedControl::Button:
    case FocusedControl::Link: return key == VK_SPACE || key == VK_RETURN;
    default: return false;
    }
}
} // namespace

bool keyPasses(const TCefKeyEvent &key, FocusedControl focused)
{
    const bool ctrlOrAlt = key.modifiers & (EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN);
    if (key.windows_key_code == VK_F5)
        return true;
    if (ctrlOrAlt)
        return false;
    if (key.windows_key_code == VK_TAB)
        return true; // Ctrl+Tab never gets here: it switches tabs
    return !(key.modifiers & EVENTFLAG_SHIFT_DOWN) && operatesControl(key.windows_key_code, focused);
}

QString focusReportScript()
{
    // Runs in a world of its own in every frame. A frame's own element is left
    // to the script inside it; an input of an unknown type counts as a text field.
    return QStringLiteral(R"JS((function () {
  var prefix = '%1';
  var choices = ['radio', 'checkbox'];
  var buttons = ['button', 'submit', 'reset', 'image'];
  var others = ['range', 'color', 'file', 'hidden'];
  function kind(el) {
    if (!el || el === document.body || el === document.documentElement) return 'nothing';
    if (el.isContentEditable) return 'text';
    var tag = el.tagName;
    if (tag === 'IFRAME' || tag === 'FRAME') return null;
    if (tag === 'INPUT') {
      var type = (el.getAttribute('type') || 'text').toLowerCase();
      if (choices.indexOf(type) >= 0) return 'choice';
      if (buttons.indexOf(type) >= 0) return 'button';
      if (others.indexOf(type) >= 0) return 'other';
      return 'text';
    }
    if (tag === 'TEXTAREA') return 'text';
    if (tag === 'BUTTON') return 'button';
    if ((tag === 'A' || tag === 'AREA') && el.hasAttribute('href')) return 'link';
    return 'other';
  }
  function report() {
    var el = document.activeElement;
    while (el && el.shadowRoot && el.shadowRoot.activeElement) el = el.shadowRoot.activeElement;
    var k = kind(el);
    if (k) console.debug(prefix + k);
  }
  window.addEventListener('focusin', report, true);
  window.addEventListener('focusout', function () { setTimeout(report, 0); }, true);
})();)JS")
        .arg(reportPrefix);
}

std::optional<FocusedControl> focusReportFrom(const QString &consoleLine)
{
    if (!consoleLine.startsWith(reportPrefix))
        return std::nullopt;
    const QString name = consoleLine.mid(reportPrefix.size());
    for (const Kind &k : kinds)
        if (name == QLatin1String(k.name))
            return k.control;
    return std::nullopt;
}

} // namespace exam
