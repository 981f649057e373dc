#!/usr/bin/env python3
"""End-to-end check of project files written by the host program.

Makes three sample scans (two text scans and one gridded E57 scan), converts them with
xvconvert and has it assemble a project file, then reads the archive with zipfile and
xml.etree only (nothing of the library's own writer) and checks what a reader relies on.
Exit status 0 when every check passes; the failures are listed otherwise.
"""

import argparse
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zipfile

ROOT_ORDER = [
    "ProjectId", "Nodes", "Measurements", "PointCloudSegmentList", "ViewStates", "ViewStates25D",
    "AssetCollection", "LimitBoxes", "ProjectNavigator", "ActiveViewport", "OrbitCamCamera",
    "OrbitCamHomeCamera", "GeoReference", "GridOrigin", "LastActiveGeoReference", "CoordLabel",
    "UnitType", "UnitPrecision", "AutoUnitAdapt", "GlobalTransformation", "CoordinateSystem",
    "ShowAnnotations", "ShowMirrorBall", "ColorDisplayMode", "BackgroundColor", "ActiveColorRamp",
    "PreviewImage", "VoxelLayerCache", "ProjectMetaData", "Project",
]
ALWAYS = ["ProjectId", "Nodes", "Measurements", "PointCloudSegmentList", "ViewStates", "ViewStates25D",
          "LimitBoxes", "GeoReference", "GridOrigin", "LastActiveGeoReference", "CoordLabel", "UnitType",
          "GlobalTransformation", "PreviewImage"]
VIEW_SETTINGS = ["ProjectNavigator", "ActiveViewport", "OrbitCamCamera", "OrbitCamHomeCamera"]
DECLARATION = b'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
HEADER_SIZE = 98605

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def read_scan_header(path):
    """The fields of a scan file header that a project refers to (published layout)."""
    with open(path, "rb") as f:
        head = f.read(HEADER_SIZE)
    if len(head) < HEADER_SIZE or head[0:8] != b"VELMXVOT":
        raise ValueError(path + ": not a scan file")
    triple = lambda at: struct.unpack_from("<3d", head, at)
    return {
        "translation": triple(16),
        "rotation": triple(40),
        "scale": triple(64),
        "min": triple(160),
        "max": triple(184),
        "id": head[227:265].decode("ascii"),
    }


def rotation_matrix(rx, ry, rz):
    cx, sx, cy, sy, cz, sz = math.cos(rx), math.sin(rx), math.cos(ry), math.sin(ry), math.cos(rz), math.sin(rz)
    # R = Rz * Ry * Rx
    return [
        [cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx],
        [sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx],
        [-sy, cy * sx, cy * cx],
    ]


def placed_box(h):
    r = rotation_matrix(*h["rotation"])
    s, t = h["scale"], h["translation"]
    lo, hi = [math.inf] * 3, [-math.inf] * 3
    for corner in range(8):
        p = [h["max"][i] if corner & (1 << i) else h["min"][i] for i in range(3)]
        q = [sum(r[row][k] * s[k] * p[k] for k in range(3)) + t[row] for row in range(3)]
        lo = [min(a, b) for a, b in zip(lo, q)]
        hi = [max(a, b) for a, b in zip(hi, q)]
    return lo, hi


def jpeg_size(data):
    """Width and height from the first start-of-frame marker."""
    i = 2
    while i + 9 < len(data):
        if data[i] != 0xFF:
            return None
        marker = data[i + 1]
        length = struct.unpack_from(">H", data, i + 2)[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack_from(">HH", data, i + 5)
            return width, height
        i += 2 + length
    return None


def check_indentation(text):
    depth = 0
    for number, line in enumerate(text.split("\n")[1:], start=2):
        if not line:
            continue
        stripped = line.lstrip("\t")
        tabs = len(line) - len(stripped)
        closing = stripped.startswith("</")
        expected = depth - 1 if closing else depth
        if not check(tabs == expected and not stripped.startswith(" "),
                     "line %d: %d TABs where the nesting is %d" % (number, tabs, expected)):
            return
        if closing:
            depth -= 1
        elif not stripped.endswith("/>") and "</" not in stripped:
            depth += 1


def check_project(path, scans, with_assets):
    label = os.path.basename(path) + ": "
    if not check(zipfile.is_zipfile(path), label + "not a ZIP archive"):
        return None
    with zipfile.ZipFile(path) as archive:
        check(archive.testzip() is None, label + "an entry fails its CRC")
        infos = archive.infolist()
        names = [i.filename for i in infos]
        xmls = [n for n in names if n.endswith(".xml")]
        jpgs = [n for n in names if n.endswith(".jpg")]
        check(len(xmls) == 1 and len(jpgs) == 1 and len(names) == 2,
              label + "entries should be one .xml and one .jpg, found %s" % names)
        for info in infos:
            check(info.compress_type == zipfile.ZIP_DEFLATED, label + info.filename + " is not deflated")
            check("/" not in info.filename and "\\" not in info.filename, label + info.filename + " has a folder")
            check(info.flag_bits & 1 == 0, label + info.filename + " is encrypted")
        if not xmls:
            return None
        stem = xmls[0][:-4]
        check(re.fullmatch(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}", stem) is not None,
              label + "XML name is not an id: " + stem)
        check(not jpgs or jpgs[0] == stem + ".jpg", label + "preview and XML do not share their id")
        raw = archive.read(xmls[0])
        jpg = archive.read(jpgs[0]) if jpgs else b""

    check(raw.startswith(DECLARATION), label + "XML does not start with the declaration line")
    check(b"\r" not in raw, label + "XML holds a carriage return")
    check(raw.endswith(b"\n"), label + "XML does not end with a line feed")
    text = raw.decode("utf-8")
    check_indentation(text)
    root = ET.fromstring(raw)
    check(root.tag == "Velmora" and root.attrib == {"Version": "1.0"}, label + "root is not Velmora 1.0")

    tags = [c.tag for c in root]
    order = [t for t in ROOT_ORDER if t in tags]
    check(tags == order and len(set(tags)) == len(tags), label + "root children out of order: %s" % tags)
    for tag in ALWAYS:
        check(tag in tags, label + "no " + tag)
    for tag in VIEW_SETTINGS:
        check(tag not in tags, label + tag + " is written although view settings are off")
    check(("AssetCollection" in tags) == with_assets, label + "AssetCollection present: %s" % ("AssetCollection" in tags))

    nodes = root.find("Nodes").findall("VoxelTreeRunTime")
    check(len(nodes) == len(scans), label + "%d VoxelTreeRunTime for %d scans" % (len(nodes), len(scans)))
    ids = [n.get("Id") for n in nodes]
    check(sorted(ids) == sorted(h["id"] for h in scans.values()), label + "node ids %s do not match the scans" % ids)

    gt = root.find("GlobalTransformation")
    expected_names = ["m%d%d" % (r, c) for c in range(1, 5) for r in range(1, 5)]
    check(list(gt.attrib.keys()) == expected_names, label + "GlobalTransformation attributes %s" % list(gt.attrib))
    identity = {"m%d%d" % (r, c): ("1" if r == c else "0") for r in range(1, 5) for c in range(1, 5)}
    check(dict(gt.attrib) == identity, label + "GlobalTransformation is not the identity")

    size = root.find("PreviewImage").get("ImageSize")
    check(size == str(len(jpg)), label + "ImageSize %s but the preview has %d bytes" % (size, len(jpg)))
    check(jpg[:2] == b"\xff\xd8" and jpg[-2:] == b"\xff\xd9", label + "preview is not a whole JPEG")
    check(jpeg_size(jpg) == (300, 300), label + "preview is %s, not 300 x 300" % (jpeg_size(jpg),))

    if with_assets:
        infos = root.find("AssetCollection").findall("AssetInfo")
        check(len(infos) == len(scans), label + "%d AssetInfo for %d scans" % (len(infos), len(scans)))
        for info in infos:
            name = info.get("AssetName")
            header = scans.get(name)
            if not check(header is not None, label + "asset " + str(name) + " names no scan"):
                continue
            lo, hi = placed_box(header)
            box = info.find("AssetBoundingBox")
            for axis, key in enumerate(["sizeX", "sizeY", "sizeZ"]):
                value = float(box.get(key, "0"))
                check(abs(value - (hi[axis] - lo[axis])) <= 1e-6 * max(1.0, abs(value)),
                      label + "%s %s is %s, the scan's placed box says %r" % (name, key, value, hi[axis] - lo[axis]))
            t = box.find("tform/T")
            origin = [float(t.get(k, "0")) for k in "xyz"] if t is not None else [0.0, 0.0, 0.0]
            for axis in range(3):
                check(abs(origin[axis] - lo[axis]) <= 1e-6 * max(1.0, abs(lo[axis])),
                      label + "%s frame origin %s is not the box minimum %s" % (name, origin, lo))
            points = info.findall("AssetAttachmentPoints/T")
            check(len(points) == 4, label + "%s has %d attachment points" % (name, len(points)))
    return raw


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--xvconvert", required=True)
    parser.add_argument("--make-sample", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    work = os.path.abspath(args.work)
    shutil.rmtree(work, ignore_errors=True)
    samples, out, plain = (os.path.join(work, d) for d in ("samples", "out", "plain"))
    for d in (samples, out, plain):
        os.makedirs(d)
    inputs = [os.path.join(samples, n) for n in ("room.pts", "room-grid.e57", "hall.pts")]
    for path, kind, extra in zip(inputs, ("--pts", "--e57", "--pts"), ([], [], ["--rows", "40", "--columns", "60"])):
        code, text = run([args.make_sample, kind, path] + extra)
        if code != 0:
            print("sample scan not made:", path, text)
            return 1

    # Without a project the range-image index files stay beside the gridded scan: the project
    # run must remove them.
    code, text = run([args.xvconvert, "--out", plain] + inputs)
    check(code == 0, "conversion without a project failed:\n" + text)
    index_files = [n for n in os.listdir(plain) if n.endswith("_inter18_0.temp16") or n.endswith("_inter29_0.temp27")]
    if not index_files:
        # The converter may already clear them; the save's own removal is then only checked
        # by the unit tests.
        print("note: the conversion left no range-image index files beside the scans")

    project = os.path.join(out, "room.xvp")
    code, text = run([args.xvconvert, "--out", out, "--project", project] + inputs)
    check(code == 0, "conversion with --project failed:\n" + text)
    check(project in text, "the summary does not name the project file:\n" + text)
    xvs = sorted(n for n in os.listdir(out) if n.endswith(".xvs"))
    check(len(xvs) == 3, "expected three scan files, found %s" % xvs)
    scans = {n[:-4]: read_scan_header(os.path.join(out, n)) for n in xvs}
    check(any(n.endswith(".xvc") for n in os.listdir(out)), "the gridded scan has no range image")
    left = [n for n in os.listdir(out) if n.endswith("_inter18_0.temp16") or n.endswith("_inter29_0.temp27")]
    check(not left, "range-image index files left after the save: %s" % left)
    first = check_project(project, scans, with_assets=False)
    with open(project, "rb") as f:
        first_bytes = f.read()

    code, text = run([args.xvconvert, "--out", out, "--project", project, "--assets"] + inputs)
    check(code == 0, "conversion with --project --assets failed:\n" + text)
    scans = {n[:-4]: read_scan_header(os.path.join(out, n)) for n in xvs}
    check_project(project, scans, with_assets=True)
    backup = os.path.join(out, "room Support", "room.xvp.bk1")
    check(os.path.isfile(backup), "no backup of the first project at " + backup)
    if os.path.isfile(backup):
        with open(backup, "rb") as f:
            check(f.read() == first_bytes, "the backup is not byte-equal to the first project")

    if failures:
        print("%d check(s) failed:" % len(failures))
        for f in failures:
            print("  - " + f)
        return 1
    print("project files checked: %s (%d scans, plain and with assets)" % (project, len(xvs)))
    return 0 if first is not None else 1


if __name__ == "__main__":
    sys.exit(main())
