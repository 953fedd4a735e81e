#!/usr/bin/env python3
"""Checks the help page, the desktop entry and the icon that ship with Sonaro.

Usage: check_resources.py HELP_HTML BUILD_COPY_OF_HELP DESKTOP_ENTRY ICON_SVG

The help must be well-formed enough for any browser: balanced elements, unique anchors, every internal link
resolving, no outside resources (it is read offline), and a settings table that names every key Sonaro keeps in
sonaro.ini. The desktop entry must pass desktop-file-validate when that tool is installed.
"""

import filecmp
import html.parser
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"}

# Every key of sonaro.ini.
SETTINGS_KEYS = (
    ["X", "Y", "Ancho", "Alto", "Color", "Hints", "IntelliConfig", "BallonHint", "PosExacta", "Prioridad",
     "FullDrag", "LapsoMix", "AutoMix", "FocoSliders", "1stRun", "NumDevices", "VerPaneles", "IndPaneles",
     "Split1", "DirExp", "EQ", "FXY", "FXX", "FXShow", "FXEspectro", "FXOnda", "FXPicos", "FXEspectro2",
     "FXOnda2", "FXPicos2", "DirRip", "CalidadRip", "FormatoRip", "DesplazamientoLectura", "RipSeguro",
     "ReintentosRip", "UnidadCD", "NombreUsuario", "Contrasenia", "UsarProxy",
     "HostProxyHTTP", "PuertoProxyHTTP", "HostProxyFTP", "PuertoProxyFTP", "MostrarComboTCP", "InterfazTCP",
     "DirDescargas", "AvisameTermino", "ServidorTrovamesh", "ServidorPrueba", "Normalizar", "NivelObjetivo",
     "MidiJack"]
    + [f"{base}{deck}" for deck in (1, 2)
       for base in ("Device", "Prioridad", "Formato", "Cancion", "Piloto", "Repetir", "Pos", "Vol",
                    "FXFlanger", "FXRotar", "FXKCentro", "FXEco")]
    + [f"EQ{band}" for band in range(10)]
)

# Captions and words a user looks the help up for; each must appear somewhere in the page.
MUST_MENTION = [
    "Player 1", "Player 2", "Reproducir", "Pausa", "Detener", "Retroceder 5%", "Avanzar 5%", "Canción anterior",
    "Siguiente canción", "Piloto", "Repetir", "Pitch a cero", "Click derecho para resetear",
    "Propiedades", "Grabar como WAV", "Editar titulo", "Eliminar todo", "Grabar Playlist",
    "Ordenar alfabeticamente", "#EXTM3U", "[PLAYLIST]", "Playlist.m3u",
    "Mezcla manual", "Volumen maestro", "AutoMix", "LapsoMix", "Silencio (mute)",
    "Ecualizador activado", "Resetear", "Eco", "Eliminar centro", "Flanger", "Rotar", "Espectro", "Onda", "Picos",
    "Explorador", "Actualizar", "No hay canciones.", "Convirtiendo a WAV", "ARCHIVO NO ENCONTRADO: ",
    "Minimizar", "Centrar", "Ayuda", "Muestra/oculta los paneles inferiores", "Mostrar Sonaro", "Opciones...",
    "Efectos...", "Ver Paneles", "Acerca de...", "Hola", "Configuración", "General", "CD Audio", "Players",
    "Trovamesh", "F1", "F5", "F10", "Insert", "-noaudiocheck", "-RESET", "SONARO_HOME", "~/.local/share/sonaro/",
    "~/Downloads/", "PList1.dat", "PList2.dat", "VirtIDs.dat", "DirsComp.dat", "SrdFiles.dat", "Swap.dat",
    "DownLst.dat",
]


class HelpParser(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.ids = {}
        self.links = []
        self.outside = []
        self.problems = []
        self.text = []
        self.table_depth_of_keys = None  # depth of the stack inside the settings table
        self.in_code = False
        self.code_text = ""
        self.keys_in_table = set()
        self.lang = None
        self.charset = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        line = self.getpos()[0]
        if tag == "html":
            self.lang = a.get("lang")
        if tag == "meta" and "charset" in a:
            self.charset = (a["charset"] or "").lower()
        if "id" in a:
            if a["id"] in self.ids:
                self.problems.append(f"line {line}: id '{a['id']}' used twice (first at line {self.ids[a['id']]})")
            self.ids[a["id"]] = line
        href = a.get("href")
        if href is not None and tag == "a":
            if href.startswith("#"):
                self.links.append((href[1:], line))
            elif "://" in href or href.startswith("//"):
                pass  # a plain link out is fine: the reader chooses to follow it
            else:
                self.problems.append(f"line {line}: link to '{href}', which is not part of the help")
        for attr in ("src", "data"):
            if attr in a:
                self.outside.append((tag, a[attr], line))
        if tag == "link" and a.get("rel") == "stylesheet":
            self.outside.append((tag, a.get("href"), line))
        if tag in VOID:
            return
        self.stack.append((tag, line))
        if tag == "table" and a.get("id") == "tabla-claves":
            self.table_depth_of_keys = len(self.stack)
        if tag == "code" and self.table_depth_of_keys is not None:
            self.in_code = True
            self.code_text = ""

    def handle_startendtag(self, tag, attrs):
        # A self-closed element (inside inline SVG) opens and closes at once.
        self.handle_starttag(tag, attrs)
        if tag not in VOID:
            self.handle_endtag(tag)

    def handle_endtag(self, tag):
        line = self.getpos()[0]
        if tag in VOID:
            return
        if not self.stack:
            self.problems.append(f"line {line}: </{tag}> closes nothing")
            return
        open_tag, open_line = self.stack[-1]
        if open_tag != tag:
            self.problems.append(f"line {line}: </{tag}> closes <{open_tag}> opened at line {open_line}")
            # Recover when the tag is open further down, so one slip does not flood the report.
            for i in range(len(self.stack) - 1, -1, -1):
                if self.stack[i][0] == tag:
                    del self.stack[i:]
                    break
            return
        if tag == "code" and self.in_code:
            self.in_code = False
            self.keys_in_table.add(self.code_text.strip())
        if tag == "table" and self.table_depth_of_keys == len(self.stack):
            self.table_depth_of_keys = None
        self.stack.pop()

    def handle_data(self, data):
        self.text.append(data)
        if self.in_code:
            self.code_text += data


def check_help(path, build_copy):
    failures = []
    with open(path, encoding="utf-8") as f:  # a decoding error fails the test too
        source = f.read()
    parser = HelpParser()
    parser.feed(source)
    parser.close()
    failures += parser.problems
    for tag, line in parser.stack:
        failures.append(f"<{tag}> opened at line {line} is never closed")
    for target, line in parser.links:
        if target not in parser.ids:
            failures.append(f"line {line}: link to #{target}, which no element carries")
    for tag, ref, line in parser.outside:
        failures.append(f"line {line}: <{tag}> loads '{ref}'; the help must work offline and alone")
    if parser.lang != "es-MX":
        failures.append(f"the page's language is {parser.lang!r}, not 'es-MX'")
    if parser.charset != "utf-8":
        failures.append(f"the page's charset is {parser.charset!r}, not 'utf-8'")
    if "tabla-claves" not in parser.ids:
        failures.append("no settings table (id 'tabla-claves')")
    missing_keys = [k for k in SETTINGS_KEYS if k not in parser.keys_in_table]
    if missing_keys:
        failures.append("settings table lacks the keys: " + ", ".join(missing_keys))
    text = "".join(parser.text)
    missing_words = [w for w in MUST_MENTION if w not in text]
    if missing_words:
        failures.append("the help never mentions: " + ", ".join(repr(w) for w in missing_words))
    if len(parser.links) < 40:
        failures.append(f"only {len(parser.links)} internal links; the table of contents looks lost")
    if not filecmp.cmp(path, build_copy, shallow=False):
        failures.append(f"the build tree's copy {build_copy} differs from {path}")
    return failures


def check_desktop(path):
    failures = []
    with open(path, encoding="utf-8") as f:
        lines = [l.rstrip("\n") for l in f]
    entries = dict(l.split("=", 1) for l in lines if "=" in l and not l.startswith("#"))
    wanted = {"Name": "Sonaro", "Exec": "sonaro", "Icon": "sonaro", "Terminal": "false",
              "Categories": "AudioVideo;Audio;Player;Mixer;", "Type": "Application"}
    for key, value in wanted.items():
        if entries.get(key) != value:
            failures.append(f"{path}: {key}={entries.get(key)!r}, expected {value!r}")
    for key in ("GenericName", "GenericName[es]", "Comment", "Comment[es]"):
        if not entries.get(key):
            failures.append(f"{path}: no {key}")
    tool = shutil.which("desktop-file-validate")
    if tool:
        run = subprocess.run([tool, path], capture_output=True, text=True)
        if run.returncode != 0 or run.stdout.strip() or run.stderr.strip():
            failures.append(f"desktop-file-validate: {run.stdout}{run.stderr}".strip())
    else:
        print("desktop-file-validate is not installed; only the entry's keys were checked")
    return failures


def check_icon(path):
    failures = []
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        return [f"{path}: not well-formed XML: {e}"]
    if root.tag != "{http://www.w3.org/2000/svg}svg":
        failures.append(f"{path}: root element is {root.tag}, not svg")
    box = root.get("viewBox", "").split()
    if len(box) != 4 or box[2] != box[3]:
        failures.append(f"{path}: viewBox {root.get('viewBox')!r} is not square")
    for el in root.iter():
        for attr, value in el.attrib.items():
            if attr.endswith("href") and not value.startswith("#"):
                failures.append(f"{path}: <{el.tag}> refers to {value!r}; an icon must stand alone")
    return failures


def main(argv):
    if len(argv) != 5:
        print(__doc__)
        return 2
    help_path, build_copy, desktop, icon = argv[1:]
    failures = check_help(help_path, build_copy) + check_desktop(desktop) + check_icon(icon)
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("help, desktop entry and icon are in order")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
