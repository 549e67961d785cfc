#!/usr/bin/env python3
"""Fails on any include that crosses the library layers of the build.

The libraries, their folders and their links are read from the zu_library
calls of platform/CMakeLists.txt and src/CMakeLists.txt. A file of a library
may include headers of its own library and of the libraries it links,
directly or through them; nothing else. A library that links one of these
libraries directly includes some header of it: a link nothing uses is
dropped, not kept for later. Inside a library whose folders are
listed as layered (a "# layered: NAME" comment line in either file), a
folder may include only itself and the folders listed before it; files the
library names one by one (FILES) stand above all its folders.

Usage: check_layers.py SOURCE_ROOT
"""
import os
import re
import sys


def calls(text):
    """The argument lists of the zu_library calls, with the layered mark."""
    found = []
    layered = set()
    for line in text.splitlines():
        m = re.match(r"\s*#\s*layered:\s*(\S+)", line)
        if m:
            layered.add(m.group(1))
    body = re.sub(r"#[^\n]*", "", text)
    # Plain list variables (set(NAME word...)) stand for their words.
    for m in re.finditer(r"\bset\s*\(\s*(\w+)\s+([^)$]*)\)", body):
        body = body.replace("${" + m.group(1) + "}", m.group(2))
    for m in re.finditer(r"\bzu_library\s*\(([^)]*)\)", body):
        found.append(m.group(1).split())
    return found, layered


def libraries(root):
    """name -> {folders: [...], files: [...], links: [...], base: dir}."""
    libs = {}
    layered = set()
    for base in ("platform", "src"):
        path = os.path.join(root, base, "CMakeLists.txt")
        with open(path, encoding="utf-8") as f:
            found, marks = calls(f.read())
        layered |= marks
        for args in found:
            name, section = args[0], None
            lib = {"folders": [], "files": [], "exclude": [], "links": [], "base": base}
            for word in args[1:]:
                if word in ("FOLDERS", "FILES", "EXCLUDE", "LINKS"):
                    section = word.lower()
                elif section:
                    lib[section].append(word)
            if name in libs:
                raise SystemExit(f"{path}: library {name} is defined twice")
            libs[name] = lib
    for name in layered:
        if name not in libs:
            raise SystemExit(f"layered library {name} is not defined")
    return libs, layered


def closure(libs, name):
    seen, todo = set(), [name]
    while todo:
        for dep in libs[todo.pop()]["links"]:
            if dep in libs and dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def owners(root, libs):
    """Source file (relative to root) -> (library, folder, rank in the library)."""
    owner = {}
    for name, lib in libs.items():
        for rank, folder in enumerate(lib["folders"]):
            full = os.path.join(root, lib["base"], folder)
            if not os.path.isdir(full):
                continue  # a package still to come
            for entry in sorted(os.listdir(full)):
                if entry.endswith((".cpp", ".hpp", ".h")) and os.path.join(folder, entry) not in lib["exclude"]:
                    owner.setdefault(os.path.join(lib["base"], folder, entry), (name, folder, rank))
    # A folder shared by two libraries gives the files named to the library
    # that names them (and the header of the same stem goes with its source).
    for name, lib in libs.items():
        for file in lib["files"]:
            rel = os.path.join(lib["base"], file)
            folder = os.path.dirname(file)
            for twin in (rel, os.path.splitext(rel)[0] + ".hpp"):
                if os.path.exists(os.path.join(root, twin)):
                    owner[twin] = (name, folder, len(lib["folders"]))
    return owner


INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)


def resolve(root, including, target):
    for base in (os.path.dirname(including), "src", "platform"):
        rel = os.path.normpath(os.path.join(base, target))
        if os.path.isfile(os.path.join(root, rel)):
            return rel
    return None


def check(root):
    libs, layered = libraries(root)
    owner = owners(root, libs)
    reach = {name: closure(libs, name) for name in libs}
    used = {name: set() for name in libs}
    faults = []
    for rel, (lib, folder, rank) in sorted(owner.items()):
        with open(os.path.join(root, rel), encoding="utf-8") as f:
            text = f.read()
        for m in INCLUDE.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            target = resolve(root, rel, m.group(1))
            if target is None or target not in owner:
                continue
            other, otherFolder, otherRank = owner[target]
            used[lib].add(other)
            where = f"{rel}:{line}: {lib} includes {m.group(1)}"
            if other != lib and other not in reach[lib]:
                faults.append(f"{where} of {other}, which {lib} does not link")
            elif other == lib and lib in layered:
                if otherRank > rank:
                    faults.append(f"{where}: folder {otherFolder} stands above {folder} in {lib}")
    for name, lib in libs.items():
        for dep in lib["links"]:
            if dep in libs and dep not in used[name]:
                faults.append(f"{lib['base']}/CMakeLists.txt: {name} links {dep} but includes nothing of it")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(__file__))))
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} fault(s) in the layers")
        return 1
    print("every include keeps to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
