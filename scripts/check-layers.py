#!/usr/bin/env python3
"""Checks the repository's layering and that it stands alone.

Fails (exit 1, one line per finding: file:line: reason: text) when
  - a source file includes a header from a layer above its own
    (#include "<layer>/..." with the layers in the order of the scan's road), or
  - a build, test or script file refers to a path outside the checkout: the sibling folder
    that holds the team's shared material, a path that climbs above the repository root, an
    absolute path under /work or /home, or the root of the build's source tree followed by "..".

Usage: check-layers.py [repository root]   (default: the checkout this script is in)
"""

import os
import re
import sys

# Bottom first; a file may include its own layer and those before it.
LAYERS = ["platform", "geometry", "scanrecords", "rangeimage", "import", "indexer", "project",
          "conversion", "tools"]
RANK = {name: index for index, name in enumerate(LAYERS)}

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
# Build, test and script files: everything under these folders, and the build files anywhere.
CHECKED_FOLDERS = ("tests", "scripts", "cmake", "fuzz", "bench", ".ci", "tools")
BUILD_FILE_NAMES = ("CMakeLists.txt",)
BUILD_FILE_SUFFIXES = (".cmake", ".sh", ".py")
TEXT_SUFFIXES = SOURCE_SUFFIXES + BUILD_FILE_SUFFIXES + (".txt", "")
SKIPPED_FOLDERS = {".git", "fixtures"}
# The check and its own test hold the patterns they look for.
SELF = (["scripts", "check-layers.py"], ["tests", "scripts", "check-layers-test.sh"])

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')
# The team's shared folder sits beside the checkout on a developer's machine, never in a clone.
SIBLING_FOLDER = "shared"
SIBLING_SHARED = re.compile(r"\.\./" + SIBLING_FOLDER + r"\b")
ROOT_THEN_UP = re.compile(r"\$\{(?:PROJECT_SOURCE_DIR|CMAKE_SOURCE_DIR|CMAKE_CURRENT_SOURCE_DIR)\}((?:/\.\.)+)")
ABSOLUTE_OUTSIDE = re.compile(r"(?<![\w.~$}])/(?:work|home)/")
# In test sources, home folders appear as input of path functions; only the shared machine
# folder counts there.
ABSOLUTE_OUTSIDE_IN_SOURCE = re.compile(r"(?<![\w.~$}])/work/")
CLIMB = re.compile(r"""(?<![\w.])((?:\.\.(?:/|(?=["'\s)]|$)))+)""")
# Strings that a test feeds to the code under test as hostile input, not paths it reads.
INPUT_LITERAL = re.compile(r"""L?"[^"]*\.\./[^"]*"|'[^']*\.\./[^']*'""")


def skipped(parts):
    return any(part in SKIPPED_FOLDERS or part.startswith("build") for part in parts)


def walk(root):
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        parts = [] if relative == "." else relative.split(os.sep)
        if skipped(parts):
            subfolders[:] = []
            continue
        subfolders.sort()
        for name in sorted(files):
            yield parts, name


def read_lines(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as handle:
            return handle.read().splitlines()
    except OSError as error:
        return [f"<unreadable: {error}>"]


def check_includes(root, parts, name, findings):
    if not parts or parts[0] not in RANK or not name.endswith(SOURCE_SUFFIXES):
        return
    own = RANK[parts[0]]
    path = os.path.join(root, *parts, name)
    for number, line in enumerate(read_lines(path), 1):
        match = INCLUDE.match(line)
        if match and match.group(1) in RANK and RANK[match.group(1)] > own:
            findings.append(f"{'/'.join(parts + [name])}:{number}: includes a header of layer "
                            f"'{match.group(1)}', above '{parts[0]}': {line.strip()}")


def is_checked_file(parts, name):
    if name in BUILD_FILE_NAMES or name.endswith(BUILD_FILE_SUFFIXES):
        return True
    return bool(parts) and parts[0] in CHECKED_FOLDERS and name.endswith(TEXT_SUFFIXES)


def check_paths(root, parts, name, findings):
    if not is_checked_file(parts, name) or parts + [name] in SELF:
        return
    depth = len(parts)
    where = "/".join(parts + [name])
    is_source = name.endswith(SOURCE_SUFFIXES)
    absolute = ABSOLUTE_OUTSIDE_IN_SOURCE if is_source else ABSOLUTE_OUTSIDE
    for number, line in enumerate(read_lines(os.path.join(root, *parts, name)), 1):
        text = INPUT_LITERAL.sub('""', line) if is_source and parts[:1] == ["tests"] else line
        reason = None
        if SIBLING_SHARED.search(line):
            reason = f"refers to the sibling folder {SIBLING_FOLDER}, outside the checkout"
        elif ROOT_THEN_UP.search(text):
            reason = "climbs above the source tree's root"
        elif absolute.search(line):
            reason = "names an absolute path outside the checkout"
        else:
            for match in CLIMB.finditer(text):
                ups = match.group(1).count("..")
                if ups > depth:
                    reason = f"climbs {ups} folders from a file {depth} deep, above the checkout"
                    break
        if reason:
            findings.append(f"{where}:{number}: {reason}: {line.strip()}")


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    if not os.path.isdir(root):
        print(f"check-layers: no such folder: {root}", file=sys.stderr)
        return 2
    findings = []
    for parts, name in walk(root):
        check_includes(root, parts, name, findings)
        check_paths(root, parts, name, findings)
    for finding in findings:
        print(finding)
    if findings:
        print(f"check-layers: {len(findings)} finding(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
