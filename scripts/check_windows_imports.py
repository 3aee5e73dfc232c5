#!/usr/bin/env python3
"""Fails when a shipped Windows program would not load on the oldest Windows
it is made for.

The i686 programs start on Windows XP SP3 and Server 2003 (NT 5.1), and as
far as the project's own code goes on Windows 2000 SP4 (NT 5.0); the x86_64
programs on XP x64 and Server 2003 x64 (NT 5.2). Windows refuses to start a
program one of whose imports its system DLLs do not export, so every import
must be there on that floor. For each shipped program of each build the
import tables (objdump -p) are read, and the check fails on:

  - a DLL that is not one of the system's own that the floor has (ALLOWED_DLLS);
  - a function that the floor lacks, by windows-floor/post-xp-functions.txt
    (what 32-bit XP SP3 lacks, with the first version that has it: those of
    5.2 are on the x86_64 floor and pass there);
  - on i686, a function that Windows 2000 lacks, by
    windows-floor/xp-added-functions.txt, unless the toolchain's runtime
    imports it (TOOLCHAIN_RUNTIME_IMPORTS): those are reported, not failed;
  - a subsystem or OS version in the header above the floor's.

The two lists are copies of data drawn from public compatibility-shim
projects; each keeps its source lines. Imports from the second list are
listed on both architectures, since they bind the program to XP.

usage: check_windows_imports.py [BUILD_FOLDER...]
       (default: build/mingw-x64 build/mingw-x86)
"""
import pathlib
import re
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
FLOOR_DATA = HERE / "windows-floor"

# The programs a release ships, relative to a build folder; a shared build
# adds the engine's DLL.
SHIPPED = ["installer/Morvane.exe", "tools/zaunzip/zaunzip.exe"]
SHIPPED_GLOBS = ["**/libmorvane*.dll"]

# The system's own DLLs that every Windows of the floor has and the
# programs need.
ALLOWED_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll",
    "comctl32.dll", "ntdll.dll", "msvcrt.dll",
}

# Imports of Windows XP that the toolchain's runtime makes on its own:
# winpthreads installs a vectored exception handler when it starts (to name
# threads for a debugger). The project does not patch the runtime; on
# Windows 2000 such a program does not load.
TOOLCHAIN_RUNTIME_IMPORTS = {
    "kernel32.dll!AddVectoredExceptionHandler",
    "kernel32.dll!RemoveVectoredExceptionHandler",
}

# The floor of each architecture: objdump's name of the format, the highest
# subsystem version, and whether the second list (XP over 2000) binds it.
FLOORS = {
    "pei-i386": {"name": "i686", "version": (5, 1), "before_xp": True},
    "pei-x86-64": {"name": "x86_64", "version": (5, 2), "before_xp": False},
}


def read_list(name):
    """dll!Function (DLL in lower case) -> first version, from a floor list."""
    functions = {}
    for line in (FLOOR_DATA / name).read_text(encoding="utf-8").splitlines():
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        dll, _, function = fields[0].partition("!")
        functions[dll.lower() + "!" + function] = fields[1]
    return functions


IMPORT_LINE = re.compile(r"^\t[0-9a-fA-F]+\t\s*(\d+)\s+(\S+)")
HEADER_FIELD = re.compile(r"^(Major|Minor)(OSystem|Subsystem)Version\s+(\d+)")
FORMAT_LINE = re.compile(r"file format (\S+)")


class Program:
    """What objdump tells of one program: its format, header versions and
    imports as dll!Function (an import by ordinal as dll!#N)."""

    def __init__(self, path):
        self.path = path
        text = subprocess.run(["objdump", "-p", str(path)], capture_output=True, text=True,
                              check=True).stdout
        self.format = FORMAT_LINE.search(text).group(1)
        self.versions = {}
        self.imports = []
        dll = None
        in_imports = False
        for line in text.splitlines():
            field = HEADER_FIELD.match(line)
            if field:
                major_or_minor, kind, value = field.groups()
                self.versions.setdefault(kind, {})[major_or_minor] = int(value)
            if line.startswith("The Import Tables"):
                in_imports = True
            elif in_imports and line and not line[0].isspace():
                in_imports = False
            if not in_imports:
                continue
            if "DLL Name:" in line:
                dll = line.split("DLL Name:")[1].strip().lower()
                continue
            entry = IMPORT_LINE.match(line)
            if entry and dll:
                hint, name = entry.groups()
                self.imports.append(f"{dll}!{name}" if name != "<none>" else f"{dll}!#{hint}")

    def version(self, kind):
        fields = self.versions.get(kind, {})
        return (fields.get("Major", 0), fields.get("Minor", 0))


def check(program, post_xp, xp_added):
    """The failures and the notes of one program."""
    floor = FLOORS.get(program.format)
    if floor is None:
        return [f"unknown format {program.format}"], []
    failures, notes = [], []
    for kind in ("Subsystem", "OSystem"):
        version = program.version(kind)
        if version > floor["version"]:
            failures.append(f"{kind} version {version[0]}.{version[1]} is above the floor's "
                            f"{floor['version'][0]}.{floor['version'][1]}")
    for name in sorted(set(program.imports)):
        dll = name.split("!")[0]
        if dll not in ALLOWED_DLLS:
            failures.append(f"{name}: {dll} is not one of the system DLLs the floor has")
        elif "!#" in name:
            failures.append(f"{name}: imported by ordinal, which no list can vouch for")
        elif name in post_xp:
            first = post_xp[name]
            if floor["name"] == "x86_64" and first.startswith("5.2"):
                notes.append(f"{name}: first in {first}, the x86_64 floor")
            else:
                failures.append(f"{name}: first in {first}")
        elif name in xp_added:
            first = xp_added[name]
            if not floor["before_xp"]:
                notes.append(f"{name}: first in {first}")
            elif name in TOOLCHAIN_RUNTIME_IMPORTS:
                notes.append(f"{name}: first in {first}, imported by the toolchain's runtime "
                             "(Windows 2000 lacks it)")
            else:
                failures.append(f"{name}: first in {first}; the project's own code must run on "
                                "Windows 2000: look it up at run time")
    return failures, notes


def shipped_programs(build):
    found = [build / name for name in SHIPPED]
    for pattern in SHIPPED_GLOBS:
        found.extend(sorted(build.glob(pattern)))
    return found


def main():
    builds = [pathlib.Path(arg) for arg in sys.argv[1:]] or [
        ROOT / "build" / "mingw-x64", ROOT / "build" / "mingw-x86"]
    post_xp = read_list("post-xp-functions.txt")
    xp_added = read_list("xp-added-functions.txt")
    checked = failed = 0
    for build in builds:
        for path in shipped_programs(build):
            checked += 1
            if not path.exists():
                print(f"FAIL {path}: missing (build it first)")
                failed += 1
                continue
            program = Program(path)
            failures, notes = check(program, post_xp, xp_added)
            floor = FLOORS.get(program.format, {"name": program.format})["name"]
            dlls = len({name.split("!")[0] for name in program.imports})
            subsystem = "{}.{}".format(*program.version("Subsystem"))
            status = "FAIL" if failures else "ok  "
            print(f"{status} {path} ({floor}): {len(set(program.imports))} imports from {dlls} "
                  f"DLLs, subsystem {subsystem}")
            for line in failures:
                print(f"       not on the floor: {line}")
            for line in notes:
                print(f"       note: {line}")
            failed += bool(failures)
    print(f"windows imports: {checked - failed} passed, {failed} failed")
    return 1 if failed or not checked else 0


if __name__ == "__main__":
    sys.exit(main())
