#!/usr/bin/env python3
"""Fails when a source file includes across the project's layers the wrong way.

The layers, from the bottom: base, platform (with the prompts), the engine
(archive), then the tools and the installer. A layer may include its own
headers, the layers below it and the public headers (include/morvane);
the tools and the installer see only the public headers and their own
folder. Engine code never includes a system header: only the C++ standard
library's and those of the compression libraries it wraps.

The engine's core speaks its own terms: no file of the core (archive/
outside the component's folder and the error unit, whose public
constructors take the component that reports an error), of the modern
reader (archive/zip/) or of the tools names the component's options, its
base class or its event types; only the component's folder, the public
headers, the installer and the tests may.

usage: check_layers.py [ROOT]   (default: the checkout this script is in)
"""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)

# What each folder's quoted includes may name, by their first component.
ALLOWED = {
    "include/morvane": {"morvane"},
    "base": {"base", "morvane"},
    "platform": {"base", "platform", "morvane"},
    "archive": {"base", "platform", "archive", "morvane"},
    # The tools and the installer name their own headers relative to the
    # including file, with no folder component.
    "tools": {"morvane", ""},
    "installer": {"morvane", ""},
}

# The platform's headers the engine may use: its interface to the
# cryptographic primitives. Its implementations stay hidden.
ENGINE_PLATFORM_HEADERS = {"platform/crypto.h"}

# The system headers engine code may include: the compression libraries.
ENGINE_LIBRARY_HEADERS = re.compile(r"^(zlib\.h|isa-l\.h|isa-l/.*|bzlib\.h|lzma\.h|zstd\.h)$")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')

# The folders that may name the component's own types.
COMPONENT_FOLDERS = ("archive/component/", "archive/errors/")
COMPONENT_HEADER = "include/morvane/zip_archiver.h"


def component_names(root: pathlib.Path):
    """The component's options and base class, and every event type its header declares."""
    header = (root / COMPONENT_HEADER).read_text(encoding="utf-8")
    events = re.findall(r"^using (TZA\w+Event) =", header, re.MULTILINE)
    return {"TZAOptions", "TComponent", *events}


def code_of(text: str):
    """The text without its comments and its character and string literals, line for line."""
    text = re.sub(r"'(?:\\.|[^'\\\n])'", "''", text)
    text = re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.DOTALL)
    return re.sub(r"//[^\n]*", "", text)


def speaks_component(path: str):
    in_engine = path.startswith("archive/") and not path.startswith(COMPONENT_FOLDERS)
    return in_engine or path.startswith("tools/")


def component_problems_of(path: str, text: str, names):
    if not speaks_component(path):
        return
    word = re.compile(r"\b(" + "|".join(sorted(names)) + r")\b")
    for number, line in enumerate(code_of(text).splitlines(), 1):
        for name in word.findall(line):
            yield f"{path}:{number}: names {name}, which only the component's folder may"


def layer_of(path: str):
    for folder in sorted(ALLOWED, key=len, reverse=True):
        if path.startswith(folder + "/"):
            return folder
    return None


def problems_of(path: str, text: str):
    layer = layer_of(path)
    if layer is None:
        return
    for number, line in enumerate(text.splitlines(), 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        kind, name = m.groups()
        where = f"{path}:{number}: "
        if kind == '"':
            first = name.split("/")[0] if "/" in name else ""
            if first not in ALLOWED[layer]:
                yield where + f'"{name}" lies outside what {layer}/ may include'
            elif layer == "archive" and first == "platform" and name not in ENGINE_PLATFORM_HEADERS:
                yield where + f'"{name}" is the platform\'s own; the engine sees only its interface'
        elif layer in ("archive", "include/morvane"):
            standard = "." not in name and "/" not in name
            if not standard and not (layer == "archive" and ENGINE_LIBRARY_HEADERS.match(name)):
                yield where + f"<{name}> is a system header, which engine code never includes"


def main():
    files = subprocess.run(["git", "-C", str(ROOT), "ls-files", "*.h", "*.cpp"],
                           capture_output=True, text=True, check=True).stdout.split()
    names = component_names(ROOT)
    found = []
    for path in files:
        text = (ROOT / path).read_text(encoding="utf-8", errors="replace")
        found.extend(problems_of(path, text))
        found.extend(component_problems_of(path, text, names))
    for problem in found:
        print(problem)
    if found:
        print(f"{len(found)} include(s) or name(s) cross the layers the wrong way", file=sys.stderr)
        return 1
    print(f"layers: {len(files)} files checked, every include points down and the core speaks "
          f"its own terms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
