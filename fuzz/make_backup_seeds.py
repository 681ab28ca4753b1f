#!/usr/bin/env python3
"""Writes the seed corpus of the backup_reader fuzz target into corpus/backup_reader/.

Each seed starts with the byte that tells the target what follows: 0 an outer archive,
1 an inner archive, 2 one entry file. The archives are made by Python's zipfile, so the
reader also meets archives of another writer than our own.
"""
import hashlib
import io
import json
import os
import re
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "backup_reader")
TEMPLATE = json.load(open(os.path.join(HERE, "..", "tests", "model", "data", "template.json")))
# The archive's entry names, as the reader's header defines them.
ARCHIVE_HEADER = open(os.path.join(HERE, "..", "src", "storage", "BackupArchive.h"), encoding="utf-8").read()
DESCRIPTION = re.search(r'kDescriptionName = QStringLiteral\("([^"]+)"\)', ARCHIVE_HEADER).group(1)
INNER = re.search(r'kInnerArchiveName = QStringLiteral\("([^"]+)"\)', ARCHIVE_HEADER).group(1)


def entry(id_, name, templates, directory=False, s_id="", path="0", thumbnail=None):
    data = json.dumps(templates, separators=(",", ":")).encode()
    return json.dumps({
        "id": id_, "name": name, "width": 400, "height": 240, "type": 0,
        "tm_create": id_, "tm_update": id_, "thumbnail": thumbnail, "page_size": 1,
        "save_local": 0, "tm_open": id_, "tm_count": 3, "dir": 1 if directory else 0,
        "sId": s_id, "path": path, "tm_is_opened": 0, "templates": list(data),
    }, separators=(",", ":"), ensure_ascii=False).encode()


def zip_of(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in entries:
            z.writestr(name, data)
    return buf.getvalue()


def backup_of(inner, md5=None, version=1):
    description = json.dumps({
        "bakVersion": version, "clientVersion": "1.0.0", "platform": "linux",
        "createTime": 1700000000000, "md5": md5 or hashlib.md5(inner).hexdigest(),
        "username": "null", "locale": "en_US"}, separators=(",", ":")).encode()
    return zip_of([(DESCRIPTION, description), (INNER, inner)])


picture = bytes.fromhex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                        "1f15c4890000000d49444154789c6360f8cf00000301010018dd8db00000000049454e44ae426082")
image_template = json.loads(json.dumps(TEMPLATE))
image_template["elements"][0]["type"] = 0
image_template["elements"][0]["contents"] = [{"content": "resources/image1.png", "list": None}]

set_entry = entry(1700000000010, "Label ✓", [TEMPLATE])
# Bound to a sheet: each page a typed part, the parts of a column taking consecutive ids.
bound_template = json.loads(json.dumps(TEMPLATE))
bound_element = bound_template["elements"][0]
bound_element["type"] = 1
bound_element["sourceType"] = 1
bound_element["contents"] = [
    {"content": "Item %d" % r, "list": [{"changeContent": "", "content": "Item %d" % r, "from": 0,
                                         "id": 1700000000100 + r, "length": 4, "transNum": 1,
                                         "transPeriod": 1, "transType": 1}]} for r in range(12)]
bound_entry = entry(1700000000013, "Bound", [bound_template])
folder_entry = entry(1700000000011, "Shelf", [], directory=True, s_id="fold1")
picture_entry = entry(1700000000012, "Picture", [image_template], path="fold1",
                      thumbnail="resources/thumb_1.png")
inner = zip_of([("1700000000010_Label ✓.ktemplate", set_entry),
                ("1700000000011_Shelf.ktemplate", folder_entry),
                ("1700000000012_Picture.ktemplate", picture_entry),
                ("resources/image1.png", picture),
                ("resources/thumb_1.png", picture)])

seeds = {
    "outer_valid": b"\0" + backup_of(inner),
    "outer_newer_version": b"\0" + backup_of(inner, version=2),
    "outer_bad_digest": b"\0" + backup_of(inner, md5="0" * 32),
    "outer_third_entry": b"\0" + zip_of([(DESCRIPTION, b"{}"), (INNER, inner), ("x", b"")]),
    "outer_dot_dot": b"\0" + zip_of([("../" + DESCRIPTION, b"{}"), (INNER, inner)]),
    "inner_valid": b"\1" + inner,
    "inner_absolute": b"\1" + zip_of([("/tmp/evil", set_entry)]),
    "inner_backslash": b"\1" + zip_of([("..\\evil", set_entry)]),
    "inner_folder_only": b"\1" + zip_of([("resources/", b""), ("resources/a.png", picture)]),
    "entry_set": b"\2" + set_entry,
    "entry_folder": b"\2" + folder_entry,
    "entry_picture": b"\2" + picture_entry,
    "entry_bound": b"\2" + bound_entry,
    "entry_bound_spaced": b"\2" + json.dumps(json.loads(bound_entry), indent=1).encode(),
    "entry_templates_twice": b"\2" + b'{"templates":[91,93],' + bound_entry[1:],
}

os.makedirs(OUT, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)
print(f"{len(seeds)} seeds in {OUT}")
