#!/usr/bin/env python3
"""Checks orvella-beacon.exe as a Windows program file: GUI subsystem, the 67 x 67 globe icon
with its 1-bit mask, the version resource, the manifest, and no DLL outside Windows itself;
and orvella-decode.exe: console subsystem, its version resource, no DLL outside Windows.

   pe_check.py ORVELLA_BEACON_EXE ORVELLA_DECODE_EXE
"""
import struct
import sys

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
# DLLs that every Windows installation carries.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "advapi32.dll", "shell32.dll",
               "comctl32.dll", "ole32.dll", "oleaut32.dll", "oleacc.dll", "ntdll.dll", "uxtheme.dll"}

failures = 0


def check(name, expected, actual):
    global failures
    if expected == actual:
        print(f"ok: {name}")
    else:
        failures += 1
        print(f"FAIL: {name}: expected {expected!r}, got {actual!r}")


def resources(pe, kind):
    """{id: bytes} of every resource of one type, first language of each."""
    found = {}
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != kind:
            continue
        for item in entry.directory.entries:
            language = item.directory.entries[0]
            data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
            found[item.id if item.id is not None else str(item.name)] = (data, language.id)
    return found


def check_icon(pe):
    groups = resources(pe, RT_GROUP_ICON)
    check("one icon group", 1, len(groups))
    data, _ = next(iter(groups.values()))
    _, kind, count = struct.unpack_from("<HHH", data, 0)
    images = [struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i) for i in range(count)]
    sizes = [(w or 256, h or 256) for w, h, *_ in images]
    check("the icon group holds the 67 x 67 image", True, (67, 67) in sizes)
    icons = resources(pe, RT_ICON)
    for width, height, _, _, _, bits, size, number in images:
        if (width, height) != (67, 67):
            continue
        image, _ = icons[number]
        header_size, w, h, planes, bit_count = struct.unpack_from("<IiiHH", image, 0)
        check("DIB of 67 x 67, colour and mask stacked", (67, 134), (w, h))
        colour_stride = (67 * bit_count + 31) // 32 * 4
        mask_stride = (67 + 31) // 32 * 4
        mask_start = header_size + colour_stride * 67
        check("colour image and a 1-bit mask, nothing more", len(image), mask_start + mask_stride * 67)

        def transparent(x, y):  # rows bottom-up; a set bit lets the background through
            byte = image[mask_start + (66 - y) * mask_stride + x // 8]
            return bool(byte & (0x80 >> (x % 8)))

        check("mask: the corners are transparent", [True] * 4,
              [transparent(0, 0), transparent(66, 0), transparent(0, 66), transparent(66, 66)])
        check("mask: the globe's centre is opaque", False, transparent(33, 33))


def check_version(pe, texts):
    fixed = pe.VS_FIXEDFILEINFO[0]
    # 1.1.0.0: the major and minor numbers in the high words' halves, the rest zero.
    check("file version 1.1.0.0", (0x00010001, 0), (fixed.FileVersionMS, fixed.FileVersionLS))
    check("product version 1.1.0.0", (0x00010001, 0), (fixed.ProductVersionMS, fixed.ProductVersionLS))
    strings, translation = {}, None
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            table = info.StringTable[0]
            check("string table in US English, Unicode", "040904b0", table.LangID.decode().lower())
            strings = {k.decode(): v.decode() for k, v in table.entries.items()}
        elif info.Key == b"VarFileInfo":
            translation = info.Var[0].entry.get(b"Translation")
    check("translation: US English, Unicode", "0x0409 0x04b0", translation and translation.lower())
    for key, value in {"FileVersion": "1.10", "ProductVersion": "1.10", **texts}.items():
        check(f"version text {key}", value, strings.get(key))


def check_imports(pe):
    dlls = sorted(entry.dll.decode().lower() for entry in pe.DIRECTORY_ENTRY_IMPORT)
    print("imports:", ", ".join(dlls))
    check("no DLL outside the Windows system DLLs", [],
          [d for d in dlls if d not in SYSTEM_DLLS and not d.startswith("api-ms-win-")])


def check_decoder(path):
    print(f"== {path}")
    pe = pefile.PE(path)
    check("64-bit x86", pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"], pe.FILE_HEADER.Machine)
    check("console subsystem", pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"], pe.OPTIONAL_HEADER.Subsystem)
    check_imports(pe)
    check_version(pe, {"ProductName": "Orvella Beacon", "InternalName": "orvella-decode",
                       "OriginalFilename": "orvella-decode.exe", "FileDescription": "Orvella beacon log decoder"})


def main():
    print(f"== {sys.argv[1]}")
    pe = pefile.PE(sys.argv[1])
    check("64-bit x86", pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"], pe.FILE_HEADER.Machine)
    check("GUI subsystem, no console", pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"],
          pe.OPTIONAL_HEADER.Subsystem)
    check_imports(pe)
    check_icon(pe)
    check_version(pe, {"ProductName": "Project1", "InternalName": "Project1",
                       "OriginalFilename": "orvella-beacon.exe"})
    manifests = resources(pe, RT_MANIFEST)
    manifest = manifests.get(1, (b"", 0))[0].decode("utf-8", "replace")
    check("manifest: per-monitor DPI aware", True, "PerMonitorV2" in manifest and "true/pm" in manifest)
    check("manifest: the program's version", True,
          'name="Tamrik.OrvellaBeacon" version="1.1.0.0"' in manifest)
    check_decoder(sys.argv[2])
    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
