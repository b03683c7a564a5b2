#!/usr/bin/python3
"""What Orca says while a learner drives the viewer by keyboard alone: real key
presses through XTEST, and after each, the utterances Orca logged
("SPEECH OUTPUT: '…'" in its debug file).

    orca_check.py PHASE ORCA_LOG VIEWER_PID REQUESTS_LOG

Prints PASS:/FAIL: lines and DONE at the end. With QM_ORCA_EXPLORE=1 it only
prints what was said after each key of the tables."""
import os
import re
import subprocess
import sys
import time

PHASE, ORCA_LOG, VIEWER_PID, REQUESTS_LOG = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
EXPLORE = os.environ.get("QM_ORCA_EXPLORE") == "1"
# The utterance, then the voice it is said in: SPEECH OUTPUT: 'text' {'established': …}
SPOKEN = re.compile(r"SPEECH OUTPUT: '(.*?)' ?(?:\{.*)?$", re.M)
# Where Orca's focus goes: "ORCA: Changing locusOfFocus from [role | name] to [role | name]. Notify: …"
FOCUSED = re.compile(r"Changing locusOfFocus from (?:None|\[.*?\]) to (\[.*\])\. Notify: ")
# Orca is done with a key once its log has been quiet this long (a reading
# time, not a measurement), and never waited for longer than the limit.
QUIET, LIMIT = 2.0, 12.0


def report(ok, what):
    print(("PASS: " if ok else "FAIL: ") + what, flush=True)
    return ok


class Speech:
    """Orca's debug log as it grows: the keys it saw pressed and what it said."""

    MODIFIERS = {"Control_L", "Control_R", "Shift_L", "Shift_R", "Alt_L", "Alt_R", "ISO_Level3_Shift"}

    def __init__(self, path):
        self.path = path
        self.at = 0
        self.rest = ""
        self.pressed = None
        self.partial = None
        self.events = []  # ("key", name), ("say", text) and ("focus", "[role | name]"), in the log's order

    def size(self):
        try:
            return os.path.getsize(self.path)
        except OSError:
            return 0

    def read(self):
        with open(self.path, "rb") as f:
            f.seek(self.at)
            data = f.read()
        self.at += len(data)
        lines = (self.rest + data.decode("utf-8", "replace")).split("\n")
        self.rest = lines.pop()
        for line in lines:
            if self.partial is not None:  # an utterance over several lines
                self.partial += " " + line
                m = SPOKEN.search(self.partial)
                if m:
                    self.events.append(("say", m.group(1)))
                    self.partial = None
                continue
            focused = FOCUSED.search(line)
            if focused:
                self.events.append(("focus", focused.group(1)))
            elif "KEYBOARD_EVENT:" in line:
                self.pressed = "ATSPI_KEY_PRESSED_EVENT" in line
            elif "keyval_name=(" in line and self.pressed:
                name = line.split("keyval_name=(", 1)[1].rstrip(")")
                self.pressed = None
                if name not in self.MODIFIERS:
                    self.events.append(("key", name))
            else:
                m = SPOKEN.search(line)
                if m:
                    self.events.append(("say", m.group(1)))
                elif "SPEECH OUTPUT: '" in line:
                    self.partial = line

    def keys(self):
        return sum(1 for kind, _ in self.events if kind == "key")

    def settle(self, least=0.3):
        """Waits until the log has been quiet for QUIET seconds (Orca is done)."""
        time.sleep(least)
        end = time.monotonic() + LIMIT
        last, quiet_since = self.size(), time.monotonic()
        while time.monotonic() < end:
            time.sleep(0.1)
            now = self.size()
            if now != last:
                last, quiet_since = now, time.monotonic()
            elif time.monotonic() - quiet_since >= QUIET:
                break
        self.read()

    def after_key(self, number):
        """What was said after the key numbered number (from 1), up to the next key."""
        said, seen = [], 0
        for kind, value in self.events:
            if kind == "key":
                seen += 1
                if seen > number:
                    break
            elif kind == "say" and seen == number:
                said.append(value)
        return said

    def focus_after_key(self, number):
        """Where Orca's focus was once it was done with the key numbered number, before the next key."""
        focus, seen = None, 0
        for kind, value in self.events:
            if kind == "key":
                seen += 1
                if seen > number:
                    break
            elif kind == "focus":
                focus = value
        return focus

    def before_keys(self):
        said = []
        for kind, value in self.events:
            if kind == "key":
                break
            if kind == "say":
                said.append(value)
        return said


speech = Speech(ORCA_LOG)


def press(keys):
    """Presses keys once Orca is quiet; returns the key's number in the log."""
    speech.settle(0)
    before = speech.keys()
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=True)
    # Orca may be held up for a while (a page's text field in focus): its
    # numbering of the keys must stay in step with the table's.
    end = time.monotonic() + 3 * LIMIT
    while speech.keys() <= before and time.monotonic() < end:
        time.sleep(0.1)
        speech.read()
    if speech.keys() <= before:
        report(False, "Orca heard the key %s within %d s (a key held up on its way)" % (keys, 3 * LIMIT))
    speech.settle()
    return before + 1


class Focus:
    """In a row's expected texts: where Orca's focus must be once it is done with
    the key ("role | name", or its start). Apart from what was said: the
    program's own notices are said without moving Orca's focus."""

    def __init__(self, where):
        self.where = where

    def __str__(self):
        return "its focus on [%s" % self.where


class Alone:
    """In a row's expected texts: a text said as a whole utterance (« selected »,
    which « not selected » must not pass for; a key's echo)."""

    def __init__(self, text):
        self.text = text

    def __str__(self):
        return "« %s » alone" % self.text


def described(e):
    if isinstance(e, tuple):
        return " or ".join("« %s »" % t for t in e)
    return str(e) if isinstance(e, (Focus, Alone)) else "« %s »" % e


def heard(utterances, expected, unexpected=(), focus=None):
    """expected: texts each said in some utterance (a tuple: one of its texts;
    Alone: an utterance itself; Focus: where Orca's focus is, given as focus)."""
    joined = " | ".join(utterances)
    said = lambda text: any(text in u for u in utterances)

    def holds(e):
        if isinstance(e, tuple):
            return any(said(t) for t in e)
        if isinstance(e, Focus):
            return focus is not None and focus.startswith("[" + e.where)
        if isinstance(e, Alone):
            return e.text in (u.strip() for u in utterances)
        return said(e)
    ok = all(holds(e) for e in expected) and not any(said(x) for x in unexpected)
    return ok, joined


PRESSED = []  # (table, key number, row)


def run_table(title, rows):
    """rows: (keys, texts Orca must say, texts it must not say, what the
    learner did). What was said after each key is judged at the end (judge),
    once Orca's log is complete: it writes in bursts."""
    for row in rows:
        PRESSED.append((title, press(row[0]), row))


def flush_log():
    """Orca writes its log in blocks: Shift (logged at length, no key of a
    table) until the last words of the last key are in the file."""
    start = speech.size()
    for _ in range(12):
        subprocess.run(["xdotool", "key", "shift"], check=True)
        time.sleep(0.5)
        if speech.size() - start > 64 * 1024:
            break
    speech.settle()


def judge():
    flush_log()
    for title, number, (keys, expected, unexpected, what) in PRESSED:
        said = speech.after_key(number)
        focus = speech.focus_after_key(number)
        if EXPLORE:
            print("%-14s -> %s   [focus: %s]" % (keys, " | ".join(said), focus), flush=True)
            continue
        if not expected and not unexpected:
            report(False, "%s: %s (%s): the row expects something" % (title, what, keys))
            continue
        # What was heard (the program's notices among it), then apart, where Orca's focus is.
        spoken = [e for e in expected if not isinstance(e, Focus)]
        if spoken or unexpected:
            ok, joined = heard(said, spoken, unexpected)
            report(ok, "%s: %s (%s): Orca says %s%s (heard: %s)" % (
                title, what, keys, " + ".join(described(e) for e in spoken) or "nothing in particular",
                "".join(", never « %s »" % x for x in unexpected), joined or "nothing"))
        for where in (e for e in expected if isinstance(e, Focus)):
            ok, _ = heard(said, [where], focus=focus)
            report(ok, "%s: %s (%s): Orca's focus is on [%s (focus: %s)" % (title, what, keys, where.where, focus))


def exam_field_text(label):
    """The text of the exam page's field named label, read from the bus."""
    import pyatspi
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is None or app.get_process_id() != VIEWER_PID:
                continue
        except Exception:
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            try:
                if node.getRoleName() in ("entry", "text") and label in node.name:
                    t = node.queryText()
                    return t.getText(0, -1)
                stack.extend(c for c in node if c is not None)
            except Exception:
                continue
    return None


SLIDE2 = "Diapositive 2 sur 12, Les trois réflexes"
SLIDE3 = "Diapositive 3 sur 12, Protéger"
SLIDE4 = "Diapositive 4 sur 12"
TREE = "Chapitres du cours tree"
# Orca's focus on slide 2's page, where the program's notice of the slide does not put it.
ON_SLIDE2 = Focus("document web | Les trois réflexes]")
COMMENT_FIELD = Focus("text | Commentaire")
SEARCH = "Rechercher dans le cours text"
# Each row: keys, what Orca must say after them, what it must not, what the learner did.
# The course loaded, « Cours » is in front with the focus on the slide.
COURS = [
    ("F6", [TREE], [], "F6 from the slide to the chapter tree"),
    ("F6", ["Cours page tab list"], [], "F6 on to the tab bar"),
    # Orca's focus goes into the page, where reading on (say-all) starts.
    ("F6", [SLIDE2, "Les trois réflexes document web", ON_SLIDE2], [], "F6 back onto the slide"),
    # Reading on goes through the slide's text, words no notice contains.
    ("KP_Add", ["Devant un accident, trois actions", "Un sauveteur blessé"], ["Cours page tab list"],
     "say-all reads the slide's text, not the control before it"),
    # After a turn, reading on goes through the new slide, never the one before.
    ("Right", [SLIDE3], [TREE], "Right after reading on turns the slide"),
    ("KP_Add", ["Avant de vous approcher"], ["Devant un accident, trois actions"],
     "say-all after a turn reads the new slide's text"),
    ("Left", [SLIDE2], [TREE], "Left back to the slide read before"),
    ("Tab", ["Position dans le cours scroll bar"], [], "Tab to the scroll bar"),
    ("Tab", [SEARCH], [], "Tab to the course search field, before the tree"),
    ("Tab", [TREE], [], "Tab to the chapter tree"),
    ("Tab", ["Zoom arrière push button"], [], "Tab to zoom out"),
    ("Tab", ["Zoom avant push button"], [], "Tab to zoom in"),
    ("Tab", ["Diapositive précédente push button"], [], "Tab to the previous-slide button"),
    ("Tab", ["Diapositive suivante push button"], [], "Tab to the next-slide button"),
    ("Tab", ["Diapositive suivante non vue push button"], [], "Tab to the next-unseen button"),
    ("Tab", ["Plein écran push button"], [], "Tab to the full-screen button"),
    ("Tab", ["Cours page tab list"], [], "Tab to the tab bar"),
    ("Tab", ["Texte à rechercher text"], [], "Tab to the find box"),
    ("Tab", ["Rechercher push button"], [], "Tab to the find button"),
    ("Tab", [SLIDE2, ON_SLIDE2], [], "Tab back round to the slide"),
    # Into another chapter: the tree follows, without a word of it.
    ("Right", [SLIDE3], [TREE], "Right on the slide turns it, the focus staying there"),
    ("Right", [SLIDE4], [TREE], "Right again turns the next: the focus stayed on the slide"),
    ("Left", [SLIDE3], [TREE], "Left on the slide turns back"),
    ("Left", [SLIDE2], [TREE], "Left again"),
    ("shift+Tab", ["Rechercher push button"], [], "Shift+Tab back from the slide"),
    ("F6", [SLIDE2, ON_SLIDE2], [], "F6 from a control to the slide"),
    ("F6", [TREE], [], "F6 on to the chapter tree"),
    ("Down", [SLIDE3], [], "a chapter chosen by keyboard in the tree"),
    ("Up", [SLIDE2], [], "the chapter before, by keyboard"),
    ("shift+Tab", [SEARCH], [], "Shift+Tab from the tree to the course search field"),
    ("shift+Tab", ["Position dans le cours scroll bar"], [], "Shift+Tab to the scroll bar"),
    ("Down", [SLIDE3], [TREE], "the scroll bar moved by keyboard"),
    ("Up", [SLIDE2], [], "the scroll bar moved back"),
    ("Tab", [SEARCH], [], "Tab on to the course search field"),
    ("Tab", [TREE], [], "Tab on to the tree"),
    ("Tab", ["Zoom arrière push button"], [], "Tab on"),
    ("Tab", ["Zoom avant push button"], [], "Tab on"),
    ("Tab", ["Diapositive précédente push button"], [], "Tab on"),
    ("Tab", ["Diapositive suivante push button"], [], "Tab on"),
    ("space", [SLIDE3], [TREE], "the next-slide button pressed with Space"),
    ("shift+Tab", ["Diapositive précédente push button"], [], "Shift+Tab to the previous-slide button"),
    ("Return", [SLIDE2], [TREE], "the previous-slide button pressed with Enter"),
    ("F11", ["Échap ou F11 pour quitter le plein écran"], [], "F11: full screen, its way out said"),
    ("Escape", ["Diapositive précédente push button"], [], "Esc: back to the window, the focus where it was"),
]
EXAMENS = [
    ("ctrl+Tab", ["Examens page tab"], [], "Ctrl+Tab to the exam tab"),
    ("F6", ["Page d'examen", Focus("document web | Examen]")], [], "F6 into the exam page"),
    ("Tab", ["Alerter", "radio button"], [], "Tab to the first answer"),
    ("Down", ["Protéger"], [], "Down chooses the next answer"),
    ("Tab", ["15", "radio button"], [], "Tab to the second question"),
    ("Down", ["18"], [], "Down"),
    ("Down", ["112"], [], "Down chooses « 112 »"),
    ("Tab", ["La mettre en position latérale de sécurité", "radio button"], [], "Tab to the third question"),
    ("space", [Alone("selected")], ["not selected"], "Space chooses it"),
    # In the field, keys are echoed by Orca, and nothing reaches the page.
    ("Tab", ["Commentaire (facultatif)", "text"], [], "Tab to the comment field"),
    ("a", [Alone("a"), COMMENT_FIELD], [], "a letter typed in the field"),
    ("space", [Alone("space"), COMMENT_FIELD], [], "a space typed in the field"),
    ("Return", [COMMENT_FIELD], ["Résultat"], "Enter in the field sends nothing"),
    ("Tab", ["Corriger push button"], [], "Tab to « Corriger »"),
    ("Return", ["Résultat : 3 bonne(s) réponse(s) sur 3."], [], "Enter on « Corriger » marks the exam"),
    ("shift+Tab", ["Corriger push button"], [], "Shift+Tab back to « Corriger »"),
    ("space", ["Résultat : 3 bonne(s) réponse(s) sur 3."], [], "Space on « Corriger » marks it too"),
]
RESSOURCES = [
    ("ctrl+Tab", ["Ressources page tab"], [], "Ctrl+Tab to the resources tab"),
    ("F6", ["Page de ressources", Focus("document web | Ressources]")], [], "F6 into the resources page"),
    ("Tab", ["Fiche réflexe", "link"], [], "Tab to the first link"),
    # A download's start and end, said where the focus is: this one ends at
    # once, and its end waits for its start to be heard.
    ("Return", ["Téléchargement en attente", "fiche-reflexes.pdf Terminé"], [], "Enter on the PDF link downloads it"),
]
PARAMETRES = [
    ("ctrl+Tab", ["Paramètres page tab"], [], "Ctrl+Tab to the settings tab"),
    ("Tab", ["Texte à rechercher text"], [], "Tab to the find box (over the tabs)"),
    ("Tab", ["Rechercher push button"], [], "Tab to the find button"),
    ("Tab", ["Liste des cours"], [], "Tab to the course list"),
    ("Tab", ["Charger ce cours push button"], [], "Tab to « Charger ce cours »"),
    ("Tab", ["Thème", "combo box"], [], "Tab to the theme's list"),
    ("Tab", ["Paramètres du proxy push button"], [], "Tab to the proxy button"),
    ("Tab", ["Site de l'organisme de certification"], [], "Tab to the certification site"),
    ("Tab", ["Zoom arrière push button"], [], "Tab on"),
    ("Tab", ["Zoom avant push button"], [], "Tab on"),
    ("Tab", ["Diapositive précédente push button"], [], "Tab on"),
    ("Tab", ["Diapositive suivante push button"], [], "Tab on"),
    ("Tab", ["Diapositive suivante non vue push button"], [], "Tab to the next-unseen button"),
    ("Tab", ["Paramètres page tab list"], [], "Tab round to the tab bar"),
]


def phase_tour():
    speech.settle(2.0)
    only = os.environ.get("QM_ORCA_TABLES")  # e.g. "Cours": those tables alone, for a quick look
    if only:
        for title, rows in (("Cours", COURS), ("Examens", EXAMENS), ("Ressources", RESSOURCES),
                            ("Paramètres", PARAMETRES)):
            if title in only.split(","):
                run_table(title, rows)
        judge()
        return
    run_table("Cours", COURS)
    run_table("Examens", EXAMENS)
    if not EXPLORE:
        with open(ORCA_LOG, "rb") as f:
            focused = b"state-changed:focused (1, 0, [text | Commentaire" in f.read()
        text = exam_field_text("Commentaire")
        report(focused and text == "", "the exam's comment field had the focus (%s) and nothing was typed into it "
               "(it holds %r)" % (focused, text))
    run_table("Ressources", RESSOURCES)
    run_table("Paramètres", PARAMETRES)
    judge()
    said = speech.before_keys()
    # The title as the window appears: before or after the course has loaded.
    ok, joined = heard(said, [("Quill Mere - Premiers secours au travail frame",
                               "Quill Mere - Pas de cours sélectionné frame"), SLIDE2])
    report(ok, "as the window appears Orca says its title and role, and where the learner is (heard: %s)" % joined)


def wait_for_speech(text, seconds):
    """True once Orca has said text (after the last key), within seconds."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        speech.read()
        if any(kind == "say" and text in value for kind, value in speech.events[-40:]):
            return True
        time.sleep(0.2)
    return False


# The course load refused: its message boxes, one after the other, then where Orca's focus comes back to.
MESSAGE_BOXES = 3
REFUSED_FOCUS = "[push button | Charger ce cours"


def message_boxes_open():
    """The message boxes on the screen, by their title."""
    finder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e", "windows_named.py")
    return subprocess.run([sys.executable, finder, "^Quillmere$"], capture_output=True, text=True).stdout.split()


def phase_refused():
    """The server refuses connections: a course chosen on « Paramètres » (the
    tab in front, its tab bar focused, after the tour) cannot load."""
    speech.at = speech.size()  # what was said before belongs to the tour
    rows = [
        ("Tab", ["Texte à rechercher text"], [], "Tab"),
        ("Tab", ["Rechercher push button"], [], "Tab"),
        ("Tab", ["Liste des cours"], [], "Tab to the course list"),
        ("Home", ["Les abeilles et la ruche"], [], "Home: the first course"),
        ("Tab", ["Charger ce cours push button"], [], "Tab to « Charger ce cours »"),
        # The load fails: its first message box, with the focus.
        ("space", ["alert Quillmere", "Cours Les abeilles et la ruche non disponible", Focus("push button | OK]")],
         [], "Space loads the course"),
    ]
    run_table("Refused", rows)
    # The course loads when the loading timer fires; each failed read has its message box.
    opened = wait_for_speech("alert Quillmere", 40)
    shown = message_boxes_open()
    report(opened and len(shown) == 1, "Refused: a message box opens and is spoken as an alert (on the screen: %s)" % shown)
    boxes, said, number = 0, [], None
    while opened and boxes < MESSAGE_BOXES + 2:  # a few more than due, to see them, not forever
        number = press("Return")  # OK
        boxes += 1
        flush_log()
        said = speech.after_key(number)
        opened = any("alert" in u for u in said)  # the next box
    left = message_boxes_open()
    report(boxes == MESSAGE_BOXES and not opened and not left,
           "Refused: the %d message boxes come one after the other and the last one closes (closed %d; "
           "another said after the last: %s; still on the screen: %s)" % (MESSAGE_BOXES, boxes, opened, left))
    ok, joined = heard(said, ["n'a pas pu être chargé", "connexion refusée", "Réessayer"])
    report(ok, "Refused: once the last of %d message boxes is closed, the explanation is said with its cause and "
           "« Réessayer » (heard: %s)" % (boxes, joined))
    focus = speech.focus_after_key(number) if number else None
    report(focus is not None and focus.startswith(REFUSED_FOCUS),
           "Refused: Orca's focus is back in the window, on %s] (focus: %s)" % (REFUSED_FOCUS, focus))
    judge()


# The picture course with its slide-text file, from its first slide: the
# slide's words read on from the slide, the announcement kept short; the
# course searched by keyboard, the number of results heard once typing
# settles, each result heard as it gets the focus.
PICTURE1 = "Diapositive 1 sur 12, La colonie"
SEARCH_COUNT = "4 résultats"
# Orca's focus stays in the field while the learner types.
SEARCH_FIELD = Focus("text | Rechercher dans le cours")
PICTURE_WORDS = "Une ruche abrite une seule colonie"
PICTURES = [
    ("F6", [TREE], [], "F6 from the slide to the chapter tree"),
    ("F6", ["page tab list"], [], "F6 on to the tab bar"),
    ("F6", [PICTURE1], [], "F6 onto the picture slide: where the learner is"),
    ("KP_Add", [PICTURE_WORDS, "personne ne survit seul"], ["diapo1.jpg"],
     "say-all reads the picture slide's words, not the picture's file name"),
    ("ctrl+shift+f", [SEARCH], [], "Ctrl+Shift+F to the course search field"),
    ("r", [Alone("r"), SEARCH_FIELD], [], "a letter typed in the search field"),
    ("e", [Alone("e"), SEARCH_FIELD], [], "a letter typed in the search field"),
    ("i", [Alone("i"), SEARCH_FIELD], [], "a letter typed in the search field"),
    ("n", [Alone("n"), SEARCH_FIELD], [], "a letter typed in the search field"),
    ("e", [SEARCH_COUNT], [], "the number of results, once typing settles"),
    ("Down", ["Résultats de la recherche"], [], "Down from the field to the results"),
    ("Down", [" · "], [], "Down to the next result: its line"),
    ("Return", [" sur 12"], [], "Enter on a result shows its slide, and says where the learner is"),
]


def phase_pictures():
    speech.at = speech.size()
    speech.settle(2.0)
    run_table("Pictures", PICTURES)
    judge()


if PHASE == "tour":
    phase_tour()
elif PHASE == "refused":
    phase_refused()
elif PHASE == "pictures":
    phase_pictures()
print("DONE", flush=True)
