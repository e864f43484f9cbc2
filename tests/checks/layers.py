#!/usr/bin/env python3
"""Fails when an engine file refers to a folder above its own.

The folders stand in layers, lowest first: platform, storage (the book's
files, which know no chess), board, eval, then book and search side by side
(search may call book, book never calls search), then interface. Two scans:
- every object of the engine library is read with nm; each undefined symbol
  is matched with the object that defines it, and a reference that runs up
  a layer is printed;
- every source and header of the engine folders is read for its #include
  lines, so that an upward include that uses only inline functions,
  constants or types (which leave no symbol for nm to see) is caught too.
Either finding fails the test. Loops between the files of one folder are
allowed.

    layers.py OBJECT_DIR [SOURCE_DIR]
      OBJECT_DIR  the object directory of zorbel_core
      SOURCE_DIR  the top of the source tree (default: two folders above
                  this script)
"""
import os
import re
import subprocess
import sys

# Rank of each folder; a folder may refer to folders of lower rank, and
# search also to book.
RANKS = {"platform": 0, "storage": 1, "board": 2, "eval": 3, "book": 4, "search": 4,
         "interface": 5}
SIDEWAYS = {("search", "book")}
# nm kinds of a definition that only one object may hold (weak and unique
# symbols, such as inline functions, are defined in every user).
STRONG = set("TDBRGS")


def folder_of(relative_path):
    return relative_path.split(os.sep)[0]


def allowed(source, target):
    return source == target or RANKS[target] < RANKS[source] or (source, target) in SIDEWAYS


def symbols(path, option):
    out = subprocess.run(["nm", "-C", option, path], capture_output=True, text=True, check=True)
    return out.stdout.splitlines()


def read_objects(object_dir, source_dir):
    """The engine's objects by source path, each with its strong definitions
    and its undefined symbols. An object whose source is gone (a file moved
    to another folder leaves its old object behind in a build tree) is
    passed over."""
    objects = {}
    for directory, _, files in os.walk(object_dir):
        for name in sorted(files):
            if not name.endswith(".o"):
                continue
            path = os.path.join(directory, name)
            relative = os.path.relpath(path, object_dir)
            if folder_of(relative) not in RANKS:
                continue
            if not os.path.exists(os.path.join(source_dir, relative[:-2])):
                continue
            defined = set()
            for line in symbols(path, "--defined-only"):
                parts = line.split(" ", 2)
                if len(parts) == 3 and parts[1] in STRONG:
                    defined.add(parts[2])
            undefined = {line.split(None, 1)[1] for line in symbols(path, "--undefined-only")
                         if line.strip()}
            objects[relative[:-2]] = (defined, undefined)
    return objects


def component_count(edges, nodes):
    """Strongly connected components of the object graph (Tarjan)."""
    index, low, stack, on_stack, count = {}, {}, [], set(), [0, 0]

    def visit(v):
        index[v] = low[v] = count[0]
        count[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in edges.get(v, ()):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            while True:
                w = stack.pop()
                on_stack.discard(w)
                if w == v:
                    break
            count[1] += 1

    sys.setrecursionlimit(10000)
    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return count[1]


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def upward_includes(source_dir):
    """The #include lines of the engine folders that name a file of a folder
    the including folder may not use, as printable lines."""
    found = []
    for folder in sorted(RANKS):
        top = os.path.join(source_dir, folder)
        for directory, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(directory, name)
                relative = os.path.relpath(path, source_dir)
                with open(path, encoding="latin-1") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = included_folder(source_dir, directory, match.group(1))
                        if target is not None and not allowed(folder, target):
                            found.append("%s:%d includes %s" % (relative, number, match.group(1)))
    return found


def included_folder(source_dir, directory, included):
    """The engine folder of an included file, looked up beside the including
    file first and then from the top of the tree; None outside the folders."""
    for base in (directory, source_dir):
        path = os.path.normpath(os.path.join(base, included))
        if os.path.exists(path):
            folder = folder_of(os.path.relpath(path, source_dir))
            return folder if folder in RANKS else None
    folder = folder_of(os.path.normpath(included))
    return folder if folder in RANKS else None


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    source_dir = sys.argv[2] if len(sys.argv) == 3 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)
    source_dir = os.path.normpath(source_dir)
    objects = read_objects(sys.argv[1], source_dir)
    if not objects:
        sys.exit("no engine objects under %s" % sys.argv[1])
    owner = {}
    for name, (defined, _) in objects.items():
        for symbol in defined:
            owner.setdefault(symbol, name)
    edges, upward = {}, []
    for name, (_, undefined) in sorted(objects.items()):
        for symbol in sorted(undefined):
            target = owner.get(symbol)
            if target is None or target == name:
                continue
            edges.setdefault(name, set()).add(target)
            if not allowed(folder_of(name), folder_of(target)):
                upward.append("%s -> %s: %s" % (name, target, symbol))
    print("%d objects, %d strongly connected components" %
          (len(objects), component_count(edges, objects)))
    for line in upward:
        print("upward reference: " + line)
    print("%d upward references" % len(upward))
    includes = upward_includes(source_dir)
    for line in includes:
        print("upward include: " + line)
    print("%d upward includes" % len(includes))
    return 1 if upward or includes else 0


if __name__ == "__main__":
    sys.exit(main())
