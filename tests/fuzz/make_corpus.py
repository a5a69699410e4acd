#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/<target>/ beside this script, and
their dictionaries into dict/<target>.dict.

The files are small and the output is the same on every run (fixed dates), so the committed
corpus is exactly what this script makes: run it again after changing it.
"""
import io
import json
import os
import shutil
import warnings
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
DATE = (2024, 10, 1, 12, 0, 0)


def write(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def lookup_answers():
    full = {
        "product_name": "Norvanta Canada Topo", "format": "PC", "notice": "  Read <a href='https://x/c'>this</a> ",
        "latest_version_major": 24, "latest_version_minor": 2, "latest_version_update": 1,
        "sd_version_major": 24, "sd_version_minor": 1, "sd_version_update": 0,
        "basecamp_pc_download": "https://x/BaseCamp.exe", "basecamp_pc_md5": "0123456789abcdef0123456789abcdef",
        "update_gps_firmware_url": "https://x/firmware", "changelog_url": "https://x/changes",
        "additional_gps_data_name": "POI", "additional_gps_data_url": "https://x/poi.zip",
        "additional_gps_data_instructions": "https://x/help", "major_product_release_available": True,
        "major_product_release_url": "https://x/major", "major_product_release_version": 25,
        "subproducts_SD": [{"name": "West", "map": "https://x/w.img", "md5": "aa"}, {"name": "East"}],
        "subproducts_PC": [{"map": "https://x/map.zip", "md5": "bb", "fid": [7, 8], "remove_fid": 3}],
    }
    write("fuzz_lookupanswer", "full-object.json", json.dumps(full, indent=1))
    write("fuzz_lookupanswer", "array.json", json.dumps([{"product_name": "Alps", "format": "SD",
                                                          "subproducts_SD": [{"name": "A"}]}]))
    write("fuzz_lookupanswer", "pc-fid-number.json",
          '{"format":"PC","subproducts_PC":[{"fid":1234,"remove_fid":[0,77]}]}')
    write("fuzz_lookupanswer", "sd-not-object.json", '{"subproducts_SD":[{"name":"A"},5]}')
    write("fuzz_lookupanswer", "pc-not-object.json", '{"subproducts_PC":["x"]}')
    write("fuzz_lookupanswer", "wrong-types.json",
          '{"format":1,"latest_version_major":"24","notice":[],"fid":null,"major_product_release_available":"true"}')
    write("fuzz_lookupanswer", "refusal.txt", "Error: Unknown key\r\n")
    write("fuzz_lookupanswer", "refusal-utf8.txt", b"Error:  Cl\xc3\xa9 inconnue\n")
    write("fuzz_lookupanswer", "refusal-empty.txt", "Error:")
    write("fuzz_lookupanswer", "empty-array.json", "[]")
    write("fuzz_lookupanswer", "array-of-number.json", "[1]")
    write("fuzz_lookupanswer", "cut-off.json", '{"product_name": "Alps", "format"')
    write("fuzz_lookupanswer", "html.txt", "<html>Service unavailable</html>")


def version_documents():
    write("fuzz_versiondocument", "plain.xml",
          '<?xml version="1.0"?><cartavolta><current>2.3.1</current><minimum>2.3</minimum>'
          "<url_windows>https://x/dl</url_windows></cartavolta>")
    write("fuzz_versiondocument", "namespaced.xml",
          '<a xmlns:v="urn:v"><b><c><v:current>\n  2.4 \t</v:current></c></b>'
          "<minimum><![CDATA[2.2]]></minimum></a>")
    write("fuzz_versiondocument", "child-stops.xml",
          "<r><minimum>2.1</minimum><current> 2.6 <b>x</b>7</current><url_windows>u</url_windows></r>")
    write("fuzz_versiondocument", "comment-and-entities.xml",
          "<r><current>2.<!-- soon -->5</current><url_windows>https://x/?a=1&amp;b=&#50;</url_windows></r>")
    write("fuzz_versiondocument", "broken-entity.xml", "<r><current>2.3</current>&nope;<minimum>2.3</minimum></r>")
    write("fuzz_versiondocument", "doctype.xml",
          '<?xml version="1.0" encoding="ISO-8859-1"?><!DOCTYPE r [<!ENTITY v "9.9">]><r><current>&v;</current></r>')
    write("fuzz_versiondocument", "huge-number.xml", "<r><current>99999999999999999999.1</current></r>")
    write("fuzz_versiondocument", "html.txt", "<html><body><h1>502 Bad Gateway</h1><hr></body>")


def map_infos():
    garmin = ("\ufeff<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<MapProduct xmlns=\"http://www.garmin.com/xmlschemas/MapProduct/v1\">\n"
              "  <Name>Norvanta Canada</Name>\n  <ID>1234</ID>\n"
              "  <SubProduct><Name>Norvanta Canada 2024.10</Name><ID>1</ID></SubProduct>\n"
              "</MapProduct>\n")
    write("fuzz_mapinfo", "real-looking.xml", garmin)
    write("fuzz_mapinfo", "three-parts.xml", "<M><ID>5</ID><SubProduct><Name>Topo v24.2.1.9</Name></SubProduct></M>")
    write("fuzz_mapinfo", "separators.xml", "<M><ID> 77 </ID><SubProduct><Name>Topo 2024-3 r7</Name></SubProduct></M>")
    write("fuzz_mapinfo", "negative-id.xml", "<M><ID>-7</ID></M>")
    write("fuzz_mapinfo", "huge-numbers.xml",
          "<M><ID>99999999999</ID><SubProduct><Name>v 4294967296.2147483648.1</Name></SubProduct></M>")
    write("fuzz_mapinfo", "utf16.xml", garmin.replace("utf-8", "utf-16").encode("utf-16"))
    write("fuzz_mapinfo", "not-xml.txt", "this is not xml <")


def mount_infos():
    laptop = (
        "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro\n"
        "23 22 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw\n"
        "27 22 259:3 / /home rw,relatime shared:30 - ext4 /dev/nvme0n1p3 rw\n"
        "28 22 7:0 / /snap/core/123 ro,nodev,relatime shared:40 - squashfs /dev/loop0 ro\n"
        "29 22 0:50 / /mnt/nas rw,relatime shared:50 - nfs4 nas:/export/maps rw,vers=4.2\n"
        "31 26 179:1 / /media/anna/MAPCARD rw,nosuid,nodev,relatime shared:60 - vfat /dev/mmcblk0p1 rw\n"
        "32 26 8:17 / /media/anna/MY\\040MAPS rw,nosuid shared:61 master:2 - exfat /dev/sdb1 rw\n"
        "36 26 11:0 / /media/anna/DVD ro,nosuid,nodev,relatime shared:65 - iso9660 /dev/sr0 ro\n"
        "38 22 259:2 /var/lib/docker/hosts /etc/hosts rw,relatime - ext4 /dev/nvme0n1p2 rw\n"
        "41 26 8:18 / /media/anna/HIDDEN rw,relatime shared:70 - vfat /dev/sdb2 rw\n"
        "42 26 0:70 / /media/anna/HIDDEN rw,relatime - tmpfs tmpfs rw\n"
        "43 26 0:45 / /media/anna/BTRFS rw,relatime shared:71 - btrfs /dev/sdb2 rw,space_cache=v2\n")
    write("fuzz_mountinfo", "laptop.txt", laptop)
    write("fuzz_mountinfo", "crlf.txt", "1 0 8:17 / /media/x rw - vfat /dev/sdb1 rw\r\n2 0 0:2 / /last rw - tmpfs t rw\r\n")
    write("fuzz_mountinfo", "escapes.txt",
          "40 26 8:49 / /media/a\\011b\\134c\\04 rw - vfat /dev/disk/by-label/MY\\040MAPS rw\n"
          "41 26 8:17 / /media/Backup\\x20Disk rw - vfat /dev/sdb1 ro\n")
    write("fuzz_mountinfo", "unpartitioned.txt", "37 26 8:16 / /media/anna/GARMIN rw - vfat /dev/sdb rw\n")
    write("fuzz_mountinfo", "bad-lines.txt",
          "36 35 8:1 / /mnt rw shared:1 ext4 /dev/sda1 rw\n"
          "36 35 8:1 / /mnt rw shared:1 - ext4\n"
          "36 35 8x1 / /mnt rw - ext4 /dev/sda1 rw\n"
          "36 35 8:99999999999999999999 / /mnt rw - ext4 /dev/sda1 rw\n"
          "\n - - - - - - - - - -\n")


def zip_bytes(entries, descriptors=False, zip64=False):
    """entries: (name, content, method, unix mode or None)."""
    buffer = io.BytesIO()

    class Unseekable(io.RawIOBase):
        # zipfile writes data descriptors when it cannot go back to patch the local header.
        def writable(self):
            return True

        def write(self, b):
            return buffer.write(b)

    target = Unseekable() if descriptors else buffer
    with zipfile.ZipFile(target, "w") as archive:
        for name, content, method, mode in entries:
            info = zipfile.ZipInfo(name, DATE)
            info.compress_type = method
            if mode is not None:
                info.create_system = 3
                info.external_attr = mode << 16
            elif name.endswith("/"):
                info.external_attr = 0o40755 << 16 | 0x10
            if zip64:
                with archive.open(info, "w", force_zip64=True) as f:
                    f.write(content)
            else:
                archive.writestr(info, content)
    return buffer.getvalue()


def zips():
    S, D = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
    text = b"Norvanta map tile\n" * 20
    write("fuzz_extractor", "stored.zip", zip_bytes([("a.txt", b"hello\n", S, None)]))
    write("fuzz_extractor", "deflated-folders.zip", zip_bytes([
        ("Maps/", b"", S, None), ("Maps/Canada/", b"", S, None),
        ("Maps/Canada/Info.xml", b"<M><ID>1234</ID></M>", D, None), ("Maps/Canada/tile.img", text, D, None),
        ("./", b"", S, None), ("Maps\\Windows\\file.txt", b"backslashes", D, None)]))
    write("fuzz_extractor", "data-descriptors.zip",
          zip_bytes([("dd/one.txt", text, D, None), ("dd/two.bin", bytes(range(256)), S, None)], descriptors=True))
    write("fuzz_extractor", "zip64.zip", zip_bytes([("big/x.bin", text, D, None), ("y.txt", b"y", S, None)], zip64=True))
    write("fuzz_extractor", "same-name-twice.zip",
          zip_bytes([("twice.txt", b"first", S, None), ("twice.txt", b"second", D, None)]))
    write("fuzz_extractor", "file-then-folder.zip",
          zip_bytes([("clash", b"file", S, None), ("clash/inner.txt", b"x", S, None)]))
    write("fuzz_extractor", "read-only-folder.zip",
          zip_bytes([("ro/", b"", S, 0o40555), ("ro/file.txt", b"x", S, 0o100444)]))
    # Hostile ones.
    write("fuzz_extractor", "dotdot.zip", zip_bytes([("ok.txt", b"ok", S, None), ("../sentinel/file", b"owned", S, None)]))
    write("fuzz_extractor", "dotdot-deep.zip", zip_bytes([("a/b/../../../escaped.txt", b"x", D, None)]))
    write("fuzz_extractor", "backslash-dotdot.zip", zip_bytes([("..\\escaped.txt", b"x", S, None)]))
    write("fuzz_extractor", "absolute.zip", zip_bytes([("/tmp/escaped.txt", b"x", S, None)]))
    write("fuzz_extractor", "drive.zip", zip_bytes([("C:escaped.txt", b"x", S, None)]))
    write("fuzz_extractor", "symlink.zip",
          zip_bytes([("link", b"../sentinel", S, 0o120777), ("link/file", b"owned", S, None)]))
    write("fuzz_extractor", "symlink-absolute.zip", zip_bytes([("abs", b"/etc", S, 0o120777)]))
    write("fuzz_extractor", "fifo.zip", zip_bytes([("pipe", b"", S, 0o10644)]))
    encrypted = bytearray(zip_bytes([("secret.txt", b"secret", S, None)]))
    # Mark the entry as encrypted in the local header and in the central directory.
    encrypted[6] |= 1
    central = encrypted.find(b"PK\x01\x02")
    encrypted[central + 8] |= 1
    write("fuzz_extractor", "encrypted-flag.zip", bytes(encrypted))
    whole = zip_bytes([("t/one.txt", text, D, None), ("t/two.txt", text, D, None)])
    write("fuzz_extractor", "truncated.zip", whole[: len(whole) - 30])
    write("fuzz_extractor", "cut-in-data.zip", whole[:60])
    bad_crc = bytearray(zip_bytes([("crc.txt", b"checksum", S, None)]))
    bad_crc[14] ^= 0xFF
    central = bad_crc.find(b"PK\x01\x02")
    bad_crc[central + 16] ^= 0xFF
    write("fuzz_extractor", "bad-crc.zip", bytes(bad_crc))
    # Central records that name an entry otherwise than its local header: a control and a NUL byte
    # in a record's name (the reader ends the name there), and a local name that climbs out under
    # a harmless record.
    forged = bytearray(zip_bytes([("d/e/f.txt", b"first", D, None), ("d/e/g.txt", b"second", D, None)]))
    at = forged.find(b"d/e/f.txt", forged.find(b"PK\x01\x02"))
    forged[at + 1:at + 3] = b"\x01\x00"
    write("fuzz_extractor", "record-name-with-nul.zip", bytes(forged))
    climbing = bytearray(zip_bytes([("ab/x.txt", b"x", S, None), ("ab/y.txt", b"y", S, None)]))
    climbing[30:38] = b"../x.txt"
    write("fuzz_extractor", "local-name-climbs.zip", bytes(climbing))
    write("fuzz_extractor", "empty-archive.zip", zip_bytes([]))
    write("fuzz_extractor", "not-a-zip.txt", "this is no archive")


def dictionaries():
    """libFuzzer dictionaries: the words the code under test looks for inside libraries that are
    not instrumented (Qt's JSON and XML readers, pugixml, libarchive), which coverage alone
    would take long to guess."""
    words = {
        "fuzz_lookupanswer": [b"Error:", b"product_name", b"format", b"SD", b"PC", b"notice", b"latest_version_major",
                              b"latest_version_minor", b"latest_version_update", b"sd_version_major",
                              b"sd_version_minor", b"sd_version_update", b"basecamp_pc_download", b"basecamp_pc_md5",
                              b"subproducts_SD", b"subproducts_PC", b"name", b"map", b"md5", b"fid", b"remove_fid",
                              b"changelog_url", b"update_gps_firmware_url", b"additional_gps_data_name",
                              b"additional_gps_data_url", b"additional_gps_data_instructions",
                              b"major_product_release_available", b"major_product_release_url",
                              b"major_product_release_version", b"true", b"null", b"\\u0000", b"1e999"],
        "fuzz_versiondocument": [b"<current>", b"</current>", b"<minimum>", b"</minimum>", b"<url_windows>",
                                 b"</url_windows>", b"<![CDATA[", b"]]>", b"<!--", b"-->", b"&amp;", b"&#x",
                                 b'<?xml version="1.0"?>', b'xmlns:v="urn:v"', b'<!DOCTYPE r [<!ENTITY e "x">]>'],
        "fuzz_mapinfo": [b"<ID>", b"</ID>", b"<SubProduct>", b"</SubProduct>", b"<Name>", b"</Name>", b"\xef\xbb\xbf",
                         b'<?xml version="1.0" encoding="utf-8"?>', b"<![CDATA[", b"&#", b"2147483647", b"-1"],
        "fuzz_mountinfo": [b" - ", b"/dev/", b" / ", b"\\040", b"\\134", b"\\x20", b" rw", b" ro", b",ro",
                           b"shared:1", b"master:1", b"nfs4", b"btrfs", b"vfat", b"/media/", b"8:17", b"179:1",
                           b"0:45", b"4294967295", b"/dev/sdb1", b"/dev/mmcblk0p1", b"/dev/..", b"\\000"],
        "fuzz_extractor": [b"PK\x03\x04", b"PK\x01\x02", b"PK\x05\x06", b"PK\x06\x06", b"PK\x06\x07", b"PK\x07\x08",
                           b"\x01\x00", b"UT\x05\x00", b"ux\x0b\x00", b"\xff\xff\xff\xff", b"../", b"..\\", b"/",
                           b"C:", b"\xed\x41", b"\xff\xa1"],
    }

    def quoted(word):
        # libFuzzer's dictionary syntax: printable bytes as they are, the rest as \xNN.
        out = ""
        for byte in word:
            c = chr(byte)
            out += c if 32 <= byte < 127 and c not in '"\\' else "\\x%02x" % byte
        return '"' + out + '"'

    folder = os.path.join(HERE, "dict")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for target, entries in words.items():
        with open(os.path.join(folder, target + ".dict"), "w") as f:
            f.write("# Written by make_corpus.py.\n")
            for word in entries:
                f.write(quoted(word) + "\n")


def main():
    # Two entries of one name are on purpose (same-name-twice.zip).
    warnings.filterwarnings("ignore", "Duplicate name", UserWarning)
    shutil.rmtree(CORPUS, ignore_errors=True)
    lookup_answers()
    version_documents()
    map_infos()
    mount_infos()
    zips()
    dictionaries()


if __name__ == "__main__":
    main()
