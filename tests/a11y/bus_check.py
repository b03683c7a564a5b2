#!/usr/bin/python3
"""Checks the running viewer from the accessibility bus, as a screen reader
sees it: its tree of objects (roles, names, texts) and its focus changes,
read from the bus's focus events while real keys are pressed through XTEST.

    bus_check.py PHASE VIEWER_PID REQUESTS_LOG

Prints PASS:/FAIL: lines and DONE at the end."""
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

PHASE, VIEWER_PID, REQUESTS_LOG = sys.argv[1], int(sys.argv[2]), sys.argv[3]
# The longest wait for one answer on the bus (a limit, not a measurement).
WAIT = 15.0


def report(ok, what):
    print(("PASS: " if ok else "FAIL: ") + what, flush=True)
    return ok


def describe(acc):
    if acc is None:
        return "(nothing)"
    try:
        return "%s « %s »" % (acc.getRoleName(), acc.name)
    except Exception:  # gone from the bus
        return "(gone)"


# --- the bus's focus events ---

focus_events = []


def on_focus(event):
    if event.detail1 == 1:
        try:
            if event.source.get_process_id() == VIEWER_PID:
                focus_events.append(event.source)
        except Exception:
            pass


pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")


def pump(seconds):
    end = time.monotonic() + seconds
    ctx = GLib.MainContext.default()
    while time.monotonic() < end:
        while ctx.pending():
            ctx.iteration(False)
        time.sleep(0.02)


def wait_until(condition, seconds=WAIT):
    end = time.monotonic() + seconds
    ctx = GLib.MainContext.default()
    while True:
        while ctx.pending():
            ctx.iteration(False)
        value = condition()
        if value or time.monotonic() > end:
            return value
        time.sleep(0.05)


def press(keys):
    """Real key presses through XTEST; returns the object that the bus then
    announces as focused (None when no focus change came)."""
    pump(0.1)
    focus_events.clear()
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=True)
    got = wait_until(lambda: len(focus_events) > 0, 5.0)
    # Several changes may follow one key (a host passing the focus on): the
    # last counts. A reading time, so that none of them is taken for the next key's.
    pump(0.8)
    return focus_events[-1] if got else None


# --- the tree ---

def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == VIEWER_PID:
                return app
        except Exception:
            continue
    return None


def walk(acc, depth=0):
    if acc is None or depth > 60:
        return
    yield acc
    try:
        children = list(acc)
    except Exception:
        return
    for child in children:
        yield from walk(child, depth + 1)


def main_window(app):
    for frame in app:
        if frame is not None and frame.name.startswith("Quill Mere"):
            return frame
    return None


def states_of(acc):
    try:
        return acc.getState()
    except Exception:
        return None


def showing(acc):
    st = states_of(acc)
    return st is not None and st.contains(pyatspi.STATE_SHOWING)


def find(root, role, name=None, text=None):
    for node in walk(root):
        try:
            if node.getRoleName() != role:
                continue
            if name is not None and node.name != name:
                continue
            if text is not None and text not in text_of(node):
                continue
            return node
        except Exception:
            continue
    return None


def paragraph_with(root, sentence):
    """A paragraph whose text (its own, or its text run's) holds sentence."""
    for node in walk(root):
        try:
            if node.getRoleName() == "paragraph" and any(
                    sentence in n.name or sentence in text_of(n) for n in walk(node)):
                return node
        except Exception:
            continue
    return None


def text_of(acc):
    try:
        t = acc.queryText()
        return t.getText(0, -1)
    except Exception:
        return ""


def host_of(acc):
    """The name of the browser host (slide, exam or resources page) holding acc, if any."""
    node = acc
    for _ in range(80):
        try:
            if node is None:
                return None
            if node.getRoleName() == "filler" and node.name in PAGES:
                return node.name
            node = node.parent
        except Exception:
            return None
    return None


def stop(acc):
    """A Tab stop as the learner meets it: a control, or a page as a whole."""
    host = host_of(acc)
    return "page « %s »" % host if host else describe(acc)


PAGES = ("Diapositive du cours", "Page d'examen", "Page de ressources")
# Roles of the controls a learner operates (a page's own fields are checked apart).
OPERABLE = {"push button", "text", "password text", "scroll bar", "tree", "list", "page tab list", "image",
            "check box", "radio button", "combo box", "spin button", "slider"}


# The reading order of each tab, as Tab goes round it from the first stop
# named: what the learner must meet, written out here so that a control that
# loses its Tab stop fails the test (the bus alone would drop it from both
# sides). A browser's page counts as one stop, « page « host » ».
SLIDE = "page « Diapositive du cours »"
# The search across the course: its field over the tree (its results stand in the tree's place only while searching).
SEARCH = "text « Rechercher dans le cours »"
ZOOM_AND_TURNS = ["push button « Zoom arrière »", "push button « Zoom avant »",
                  "push button « Diapositive précédente »", "push button « Diapositive suivante »",
                  "push button « Diapositive suivante non vue »"]
FULL_SCREEN = ["push button « Plein écran »"]  # on « Cours » only
READING_ORDER = {
    # The picture course: the number box, no find box; glossary and syllabus.
    ("plain", "Cours"): [SLIDE, "text « Numéro de diapositive »", "scroll bar « Position dans le cours »",
                         SEARCH, "tree « Chapitres du cours »"] + ZOOM_AND_TURNS + FULL_SCREEN + [
                         "page tab list « Cours »", "push button « Glossaire »", "push button « Syllabus »"],
    ("plain", "Paramètres"): ["page tab list « Paramètres »", "push button « Glossaire »", "push button « Syllabus »",
                              "list « Liste des cours »", "push button « Charger ce cours »",
                              "combo box « Système »",  # a combo box is named by its choice, labelled « Thème »
                              "push button « Paramètres du proxy »",
                              "image « Site de l'organisme de certification »"] + ZOOM_AND_TURNS,
    # The page course: the find box, no number box.
    ("reader", "Cours"): [SLIDE, "scroll bar « Position dans le cours »", SEARCH, "tree « Chapitres du cours »"]
                         + ZOOM_AND_TURNS + FULL_SCREEN + ["page tab list « Cours »", "text « Texte à rechercher »",
                                             "push button « Rechercher »"],
}


def focus_on(page, keys="F6", tries=4):
    """Presses keys until the bus announces the focus in the page (a browser host's name)."""
    for _ in range(tries):
        got = press(keys)
        if got is not None and host_of(got) == page:
            return got
    return None


def check_tab_round(win, slide_name):
    if not report(focus_on(slide_name) is not None, "F6 brings the focus to « %s »" % slide_name):
        return
    slide = "page « %s »" % slide_name
    expected = READING_ORDER[(PHASE, "Cours")][1:] + [slide]
    forward = [stop(press("Tab")) for _ in expected]
    report(forward == expected, "Tab goes round « Cours » in reading order, back to the slide:\n  expected %s\n  went     %s"
           % (" → ".join(expected), " → ".join(forward)))
    backward = []
    for _ in range(len(forward)):
        backward.append(stop(press("shift+Tab")))
    report(backward == list(reversed(forward[:-1])) + [slide],
           "Shift+Tab goes the same way back: " + " → ".join(backward))
    # F6 from a control further on (past the tree, a pane itself), then round the panes.
    for _ in range(READING_ORDER[(PHASE, "Cours")].index("tree « Chapitres du cours »") + 1):
        press("Tab")
    report(stop(press("F6")) == slide, "F6 from a control brings the focus back to the slide")
    panes = [stop(press("F6")) for _ in range(3)]
    report(panes[-1] == slide and any(p.startswith("page tab") for p in panes),
           "F6 goes round the slide, the chapter tree and the tab bar: " + " → ".join(panes))


def check_settings_round():
    """Tab round « Paramètres », from its tab bar back to it."""
    expected = READING_ORDER.get((PHASE, "Paramètres"))
    if expected is None:
        return
    press("ctrl+shift+Tab")  # « Cours » → « Paramètres »: the tab bar has the focus
    went = [stop(press("Tab")) for _ in expected]
    expected_round = expected[1:] + expected[:1]
    report(went == expected_round,
           "Tab goes round « Paramètres » in reading order, back to its tab bar:\n  expected %s\n  went     %s"
           % (" → ".join(expected_round), " → ".join(went)))
    press("ctrl+Tab")  # back to « Cours »


def tab_switches():
    """Ctrl+Tab and its kin: the tab named on the bus after each key."""
    rows = [("ctrl+Tab", "Examens"), ("ctrl+shift+Tab", "Cours"), ("ctrl+Next", "Examens"),
            ("ctrl+Prior", "Cours"), ("ctrl+shift+Tab", "Paramètres"), ("ctrl+Tab", "Cours")]
    for keys, tab in rows:
        press(keys)
        # The tab list is named after the tab in front.
        tabs = find(main_window(application()), "page tab list")
        selected = tabs.name if tabs is not None else None
        report(selected == tab, "%s brings the tab « %s » to the front (in front: %s)" % (keys, tab, selected))


def slides_fetched():
    """The slides the server handed out: pictures (diapoN.jpg) or pages (pageN.html)."""
    with open(REQUESTS_LOG, encoding="utf-8", errors="replace") as f:
        return sorted(set(re.findall(r"/((?:diapo|page)\d+\.(?:jpg|html)) 200", f.read())))


def web_children(host):
    doc = find(host, "document web")
    try:
        return -1 if doc is None else doc.childCount
    except Exception:
        return -1


CONTROLS = [  # (role, name) of the controls on "Cours" that a learner operates
    ("page tab", "Cours"), ("page tab", "Examens"), ("page tab", "Paramètres"),
    ("push button", "Glossaire"), ("push button", "Syllabus"),
    ("text", "Numéro de diapositive"), ("scroll bar", "Position dans le cours"),
    ("text", "Rechercher dans le cours"),
    ("tree", "Chapitres du cours"), ("push button", "Zoom arrière"), ("push button", "Zoom avant"),
    ("push button", "Diapositive précédente"), ("push button", "Diapositive suivante"),
    ("push button", "Diapositive suivante non vue"),
    ("push button", "Plein écran"),
    ("filler", "Diapositive du cours"),
]

MARKS = {"terminé", "commencé", "non commencé"}


def check_progress(win):
    """The slides read as the bus tells them: the counter's bar by its name,
    each chapter's mark as its description, its name left as it was."""
    bar = wait_until(lambda: find(win, "progress bar"))
    name = bar.name if bar is not None else None
    report(name is not None and re.match(r"diapositives vues : \d+ sur \d+$", name) is not None,
           "the slides read are named on the bus: %s" % name)
    tree = find(win, "tree", "Chapitres du cours")
    items = [n for n in walk(tree) if n.getRoleName() in ("tree item", "table cell")] if tree else []
    marks = [(n.name, n.description) for n in items]
    report(bool(marks) and all(d in MARKS and n and n not in MARKS for n, d in marks),
           "every chapter carries its mark as its description: %s" % marks)


def check_full_screen_note(win):
    """F11 on the slide: the way out of full screen is told on the bus as a
    notification, the way a screen reader hears a notice; Esc goes back."""
    note = "Échap ou F11 pour quitter le plein écran"
    shown = []

    def on_showing(event):
        try:
            if event.detail1 == 1 and event.source.getRoleName() == "notification":
                shown.append(event.source.name)
        except Exception:  # gone from the bus
            pass

    if not report(focus_on("Diapositive du cours") is not None, "F6 brings the focus to the slide"):
        return
    pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
    subprocess.run(["xdotool", "key", "F11"], check=True)
    got = wait_until(lambda: note in shown, 5.0)
    pyatspi.Registry.deregisterEventListener(on_showing, "object:state-changed:showing")
    report(got, "F11 on the slide: « %s » on the bus as a notification (notifications: %s)" % (note, shown))
    tabs = lambda: find(win, "page tab list")
    report(wait_until(lambda: tabs() is None or not showing(tabs()), 5.0),
           "in full screen the tab row is not showing")
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    report(wait_until(lambda: tabs() is not None and showing(tabs()), 5.0), "Esc leaves full screen: the tab row shows again")


def phase_plain():
    app = wait_until(application)
    if not report(app is not None, "the viewer is on the accessibility bus"):
        return
    win = wait_until(lambda: main_window(app))
    for role, name in CONTROLS:
        node = find(win, role, name)
        report(node is not None and showing(node), "%s « %s » is on the bus, showing" % (role, name))
    unnamed = [describe(n) for n in walk(win)
               if showing(n) and n.getRoleName() in OPERABLE and not n.name.strip() and not host_of(n)]
    report(not unnamed, "every showing control has a name (without: %s)" % unnamed)
    # No screen reader announced: the slide's page stays off the bus.
    host = find(win, "filler", "Diapositive du cours")
    pump(3)
    report(web_children(host) == 0, "without a screen reader the slide's page has nothing on the bus (%d)"
           % web_children(host))
    check_progress(win)
    before = slides_fetched()
    check_tab_round(win, "Diapositive du cours")
    check_settings_round()
    tab_switches()
    report(slides_fetched() == before, "no key moved a slide (slides fetched: %s)" % slides_fetched())
    check_full_screen_note(win)


def phase_reader():
    app = wait_until(application)
    if not report(app is not None, "the viewer is on the accessibility bus"):
        return
    win = wait_until(lambda: main_window(app))
    host = find(win, "filler", "Diapositive du cours")
    # The engine builds a page's tree when first asked: ask until it is there.
    title, sentence = "Les trois réflexes", "Devant un accident, trois actions se suivent"
    heading = wait_until(lambda: find(host, "heading", text=title) or find(host, "heading", title), 30)
    report(heading is not None, "the page slide's heading « %s » is on the bus" % title)
    para = wait_until(lambda: paragraph_with(host, sentence))
    report(para is not None, "the page slide's paragraph « %s… » is on the bus with its text" % sentence)
    if heading is None or para is None:
        for node in walk(host):
            print("  bus: %s %r" % (describe(node), text_of(node)[:50]))
    before = slides_fetched()
    check_tab_round(win, "Diapositive du cours")
    report(slides_fetched() == before, "no key moved a slide (slides fetched: %s)" % slides_fetched())

    press("ctrl+Tab")  # on to "Examens"
    exam = find(win, "filler", "Page d'examen")
    fields = ["Alerter", "Protéger", "Secourir", "112", "Lui donner à boire"]
    found = wait_until(lambda: all(find(exam, "radio button", f) for f in fields), 30)
    report(bool(found), "the exam page's answers are on the bus as radio buttons with their text")
    report(find(exam, "push button", "Corriger") is not None, "the exam page's button « Corriger » is on the bus")
    report(find(exam, "heading", text="Questionnaire") is not None
           or find(exam, "heading", "Questionnaire : premiers secours") is not None,
           "the exam page's heading is on the bus")
    check_page_keys("Page d'examen", "radio button « Alerter »", "push button « Corriger »")
    press("ctrl+Tab")  # on to "Ressources"
    check_page_keys("Page de ressources", "link « Fiche réflexe", "link « Utiliser un défibrillateur »")


def last_control(events):
    """Where the focus ended among the focus events of one key: the page's
    document, announced as the page takes the focus, and the browser's host
    stand around the control, not for it."""
    described = [describe(e) for e in events]
    controls = [d for d in described if not d.startswith(("document web", "filler"))]
    return controls[-1] if controls else (described[-1] if described else "(nothing)")


def check_page_keys(page, first, last):
    """Tab goes through the page's links and fields (first to last), then out
    of the page; Shift+Tab comes back to the last; Tab round the window comes
    back to the first."""
    if not report(focus_on(page) is not None, "F6 brings the focus to « %s »" % page):
        return
    inside = []
    out = None
    for _ in range(12):
        got = press("Tab")
        if got is not None and host_of(got) == page:
            inside.append(describe(got))
            continue
        out = got
        break
    report(inside[:1] and inside[0].startswith(first) and inside[-1:] == [last],
           "Tab goes through the links and fields of « %s »: %s" % (page, " → ".join(inside)))
    report(out is not None and host_of(out) is None,
           "after the last one Tab leaves « %s », to %s" % (page, describe(out)))
    # Back in at the page's last field (the bus also hears of the document as the page takes the focus).
    press("shift+Tab")
    back = [describe(e) for e in focus_events]
    report(last_control(focus_events) == last, "Shift+Tab comes back into « %s », to its last field (focus went: %s)"
           % (page, ", ".join(back)))
    # Out again, and Tab round the window back into the page.
    press("Tab")
    events, ended = [], "(nothing)"
    for _ in range(15):
        got = press("Tab")
        if got is not None and host_of(got) == page:
            events = [describe(e) for e in focus_events]
            ended = last_control(focus_events)
            break
    report(ended.startswith(first),
           "Tab round the window comes back into « %s », to its first field (focus went: %s)"
           % (page, ", ".join(events)))


if PHASE == "plain":
    phase_plain()
elif PHASE == "reader":
    phase_reader()
print("DONE", flush=True)
