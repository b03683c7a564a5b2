#!/usr/bin/env python3
"""Makes the served copy of the demo content.

Copies demo/content to OUT, writes the server's real name and port in place of
@HOST@ in the text files, draws the picture slides of demo/slides/*.txt with
ImageMagick's convert, makes each picture course's slide-text file with the
publisher's tool (quillmere-check --textes, which reads the drawn words back
by character recognition), and writes the small PDF of the resources page.

Pictures are drawn once and kept in a cache folder (by a hash of their text),
with the slide-text files and the tool's state beside them, so running it
again is quick: the tool reads again only pictures that changed.

    build_content.py --out build/demo/content --host content.localhost:8443 \
        --textes-tool build/tools/quillmere-check

Complete addresses in the content are written "https://@HOST@/..." in course
settings (only a value starting with lower-case "http" counts as complete
there) and "HTTPS://@HOST@/..." in slide lists and links files (only an entry
holding "HTTP" in capitals counts as complete there).
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MARK = ".quillmere-demo-content"
TEXT_EXTENSIONS = {".txt", ".ini", ".liens", ".html", ".htm", ".css", ".js"}
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
DRAWING_VERSION = "2"  # change to redraw every cached picture

# slide text file -> (course folder below the content root, course name, band colour, text colour)
PICTURE_COURSES = {
    "abeilles.txt": ("abeilles", "Les abeilles et la ruche", "#d9961a", "#3b2f1e"),
    "compost.txt": ("complements/compost", "Le compost au jardin", "#4f7d32", "#23301b"),
}

# The picture courses' settings name "textes.txt" (urlTextes); the tool keeps its
# state beside it.
TEXTS_STATE = ".textes.txt.etat"
TEXTS_FILES = ("textes.txt", TEXTS_STATE)

PDF_TARGET = "secours/fiche-reflexes.pdf"
PDF_TITLE = "Fiche réflexe : les premiers secours au travail"
PDF_LINES = [
    "1. PROTÉGER",
    "   Repérer les dangers persistants pour vous, la victime et les témoins.",
    "   Supprimer le danger, sinon baliser la zone ; dégager la victime en dernier recours.",
    "",
    "2. ALERTER",
    "   15 : SAMU      18 : pompiers      112 : numéro d'urgence européen",
    "   Dire qui appelle, où, ce qui s'est passé, combien de victimes, quels gestes.",
    "   Ne raccrocher que lorsque le secours vous le dit.",
    "",
    "3. SECOURIR",
    "   Saignement abondant : appuyer fort sur la plaie.",
    "   Étouffement : 5 claques dans le dos, puis 5 compressions abdominales.",
    "   Ne répond pas mais respire : position latérale de sécurité.",
    "   Ne respire pas : massage cardiaque et défibrillateur.",
    "",
    "Document de démonstration du visualiseur Quillmere.",
]


def fail(message):
    sys.stderr.write("build_content: %s\n" % message)
    sys.exit(1)


def read_slides(path):
    """Blocks of '== Title' followed by bullet lines; '#' lines are comments."""
    slides = []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            if line.startswith("== "):
                slides.append((line[3:].strip(), []))
            elif slides:
                slides[-1][1].append(line.strip())
            else:
                fail("%s: text before the first '== ' title" % path)
    return slides


def im_text(text):
    # convert reads "%" as an escape and a leading "@" as a file name.
    text = text.replace("%", "%%")
    return text if not text.startswith("@") else " " + text


def draw_slide(target, course, band, ink, number, count, title, bullets):
    body = "\\n\\n".join("\u2022  " + b for b in bullets)
    hexagons = []
    for (cx, cy) in [(930, 70), (975, 96), (930, 122), (885, 96)]:
        pts = " ".join("%d,%d" % (cx + dx, cy + dy) for dx, dy in
                       [(-22, 0), (-11, -19), (11, -19), (22, 0), (11, 19), (-11, 19)])
        hexagons += ["-draw", "polygon " + pts]
    args = [
        "convert", "-size", "1024x768", "xc:#fbf7ec",
        "-fill", band, "-draw", "rectangle 0,0 1024,150",
        "-fill", "none", "-stroke", "#ffffff", "-strokewidth", "3", *hexagons, "-stroke", "none",
        "-fill", band, "-draw", "rectangle 0,712 1024,716",
        "-font", FONT_BOLD, "-pointsize", "40", "-fill", "#ffffff",
        "-annotate", "+56+92", im_text(title),
        "(", "-size", "900x470", "-background", "none", "-fill", ink, "-font", FONT,
        "-pointsize", "31", "-interline-spacing", "6", "caption:" + im_text(body), ")",
        "-geometry", "+62+205", "-composite",
        "-font", FONT, "-pointsize", "20", "-fill", "#7d7161",
        "-annotate", "+56+748", im_text(course),
        "-gravity", "SouthEast", "-annotate", "+56+20", "%d / %d" % (number, count),
        "-quality", "82", target,
    ]
    try:
        subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=60)
    except FileNotFoundError:
        fail("ImageMagick's convert is missing (scripts/bootstrap installs it)")
    except subprocess.CalledProcessError as e:
        fail("convert failed for %s: %s" % (target, e.stderr.decode("utf-8", "replace").strip()))


def make_pictures(out, cache):
    os.makedirs(cache, exist_ok=True)
    for name, (folder, course, band, ink) in PICTURE_COURSES.items():
        slides = read_slides(os.path.join(HERE, "slides", name))
        for i, (title, bullets) in enumerate(slides, start=1):
            key = "\n".join([DRAWING_VERSION, course, band, ink, str(i), str(len(slides)), title] + bullets)
            cached = os.path.join(cache, hashlib.sha256(key.encode("utf-8")).hexdigest()[:20] + ".jpg")
            if not os.path.isfile(cached):
                partial = cached + ".part.jpg"
                draw_slide(partial, course, band, ink, i, len(slides), title, bullets)
                os.replace(partial, cached)
            shutil.copyfile(cached, os.path.join(out, folder, "diapo%d.jpg" % i))


def make_slide_texts(out, cache, tool):
    """The slide-text file of each picture course, as a publisher makes it."""
    if not os.access(tool, os.X_OK):
        fail("%s is missing: build it first (cmake --build build --target quillmere-check)" % tool)
    for folder, _, _, _ in PICTURE_COURSES.values():
        course = os.path.join(out, folder)
        kept = os.path.join(cache, "textes-" + folder.replace("/", "-"))
        os.makedirs(kept, exist_ok=True)
        for name in TEXTS_FILES:
            if os.path.isfile(os.path.join(kept, name)):
                shutil.copyfile(os.path.join(kept, name), os.path.join(course, name))
        run = subprocess.run([tool, "--textes", course], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=900)
        if run.returncode != 0:
            fail("quillmere-check --textes %s: exit %d\n%s%s" % (
                course, run.returncode, run.stdout.decode("utf-8", "replace"), run.stderr.decode("utf-8", "replace")))
        for name in TEXTS_FILES:
            shutil.copyfile(os.path.join(course, name), os.path.join(kept, name))
        # The tool's memory of what it read is the publisher's, not the learners'.
        os.remove(os.path.join(course, TEXTS_STATE))


def pdf_escape(text):
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def make_pdf(target):
    """A one-page PDF with text in Helvetica, offsets computed so readers need no repair."""
    ops = ["BT", "/F2 18 Tf", "56 780 Td", "(%s) Tj" % pdf_escape(PDF_TITLE), "/F1 12 Tf", "0 -34 Td"]
    for line in PDF_LINES:
        ops += ["(%s) Tj" % pdf_escape(line), "0 -18 Td"]
    ops.append("ET")
    stream = "\n".join(ops).encode("cp1252")  # the fonts' WinAnsiEncoding
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] "
        b"/Resources << /Font << /F1 4 0 R /F2 5 0 R >> >> /Contents 6 0 R >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>",
        b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream",
    ]
    data = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(data))
        data += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(data)
    data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        data += b"%010d 00000 n \n" % offset
    data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(target, "wb") as f:
        f.write(data)


def copy_content(out, host):
    source = os.path.join(HERE, "content")
    # The folder itself stays (a server may already serve it); only what this
    # script made before is replaced.
    if os.path.exists(out):
        if os.listdir(out) and not os.path.isfile(os.path.join(out, MARK)):
            fail("%s exists, is not empty and was not made by this script; not touching it" % out)
        for name in os.listdir(out):
            path = os.path.join(out, name)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path)
            else:
                os.remove(path)
    shutil.copytree(source, out, dirs_exist_ok=True)
    for folder, _, files in os.walk(out):
        for name in files:
            if os.path.splitext(name)[1].lower() not in TEXT_EXTENSIONS:
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            if "@HOST@" in text:
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text.replace("@HOST@", host))
    with open(os.path.join(out, MARK), "w", encoding="utf-8") as f:
        f.write("made by demo/build_content.py\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True, help="folder to fill: empty, or made by this script before")
    parser.add_argument("--host", required=True,
                        help="the content server's name and port written for @HOST@, e.g. content.localhost:8443")
    parser.add_argument("--cache", help="folder keeping the drawn pictures (default: OUT.pictures)")
    parser.add_argument("--textes-tool", required=True,
                        help="the built quillmere-check, which makes the picture courses' slide-text files")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    cache = os.path.abspath(args.cache or out.rstrip("/") + ".pictures")
    copy_content(out, args.host)
    make_pictures(out, cache)
    make_slide_texts(out, cache, os.path.abspath(args.textes_tool))
    make_pdf(os.path.join(out, PDF_TARGET))


if __name__ == "__main__":
    main()
