#!/usr/bin/env python3
"""Refuses an #include that the including library's link list does not allow.

Each library is the folder of the CMakeLists.txt that declares it with `vorlix_add_unit(NAME
SRCS ... DEPS ...)` or, for a part compiled into another library, `vorlix_add_part(NAME INTO
WHOLE DEPS ...)` (its subfolders without a library of their own belong to it), and its DEPS are
what its files may include: its own folder, and the folders of the vorlix_ libraries it names
there directly; a library also holds the parts compiled into it. What a dependency links in turn is not allowed by that: a library
names every library it uses, so its CMake file is the list of its neighbours.

Usage: check_layers.py [SOURCE_ROOT]   (default: the src/ folder beside this script's parent)
Prints one line per refused include and exits 1 when there is any.
"""
import os
import re
import sys

UNIT_RE = re.compile(r"vorlix_add_(?:unit|part)\s*\(([^)]*)\)", re.S)
# The executable of a folder without a library (src/ itself: main.cpp) uses what it links.
EXE_RE = re.compile(r"add_executable\s*\(\s*(\S+)")
LINK_RE = r"target_link_libraries\s*\(\s*{}\s([^)]*)\)"
INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")


def strip_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def libraries(src, into=None):
    """{folder relative to src: (name, set of vorlix_ deps)} from every CMakeLists.txt under src;
    `into`, when given, gets {part: the library it is compiled into}."""
    found = {}
    into = {} if into is None else into
    for folder, _, files in os.walk(src):
        if "CMakeLists.txt" not in files:
            continue
        with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
            text = strip_comments(f.read())
        rel = os.path.relpath(folder, src).replace(os.sep, "/")
        rel = "" if rel == "." else rel
        for match in UNIT_RE.finditer(text):
            words = match.group(1).split()
            name, deps, section = words[0], set(), None
            for word in words[1:]:
                if word in ("SRCS", "DEPS", "INTO"):
                    section = word
                elif section == "DEPS" and word.startswith("vorlix_"):
                    deps.add(word)
                elif section == "INTO":
                    into[name] = word
            if rel in found:
                raise SystemExit(f"{rel or '.'}/CMakeLists.txt: one library per folder ({found[rel][0]}, {name})")
            found[rel] = (name, deps)
        exe = EXE_RE.search(text)
        if rel not in found and exe:
            name = exe.group(1)
            deps = set()
            for link in re.finditer(LINK_RE.format(re.escape(name)), text, re.S):
                deps |= {w for w in link.group(1).split() if w.startswith("vorlix_")}
            found[rel] = (name, deps)
    return found


def owner(path, libs):
    """The library whose folder holds `path` (relative to src), the deepest one; None when none."""
    parts = path.split("/")[:-1]
    while parts:
        key = "/".join(parts)
        if key in libs:
            return libs[key][0]
        parts.pop()
    # The top folder's executable owns only the files directly in it.
    if "/" not in path and "" in libs:
        return libs[""][0]
    return None


def check(src):
    into = {}
    libs = libraries(src, into)
    deps_of = {name: set(deps) for name, deps in libs.values()}
    # A library holds the parts compiled into it, and may include their headers.
    for part, whole in into.items():
        deps_of.setdefault(whole, set()).add(part)
    refused = []
    for folder, _, files in os.walk(src):
        for file in sorted(files):
            if not file.endswith(SOURCE_ENDINGS):
                continue
            full = os.path.join(folder, file)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            lib = owner(rel, libs)
            if lib is None:
                refused.append(f"{rel}: in no library's folder")
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for target in INCLUDE_RE.findall(text):
                # Includes relative to the file itself stay inside its folder.
                if not os.path.exists(os.path.join(src, target)):
                    continue
                used = owner(target, libs)
                if used is None or used == lib or used in deps_of.get(lib, set()):
                    continue
                refused.append(f'{rel}: #include "{target}": {lib} may not use {used} (not in its DEPS)')
    return refused


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    refused = check(os.path.abspath(src))
    for line in refused:
        print(line)
    if refused:
        print(f"check_layers: {len(refused)} include(s) that the link lists do not allow", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
