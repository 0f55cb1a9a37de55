#!/usr/bin/env python3
"""Checks the zip for Windows users (cpack -G ZIP in the windows build): both programs, the
README, orvella-decode's manual as text with CR LF line ends, the sample limits file and the
runtime libraries' notices, under one folder named with the release; and that the manual and
the sample limits file are written for Windows: no Linux paths, no archive (missing in that
build), no orvella-chart (not in the zip), the Windows default limits file.

   zip_check.py ZIP
"""
import re
import sys
import zipfile

FOLDER = "orvella-beacon-1.10-windows-x64/"
FILES = ["orvella-beacon.exe", "orvella-decode.exe", "orvella-decode.txt", "README.txt", "limits-sample.toml",
         "licences/gcc-runtime-libraries.txt", "licences/GPL-3.txt",
         "licences/mingw-w64-runtime-and-winpthreads.txt"]
failures = 0


def check(name, condition):
    global failures
    print(("ok: " if condition else "FAIL: ") + name)
    failures += 0 if condition else 1


def crlf_text(data):
    lines = data.split(b"\n")
    return len(lines) > 1 and all(line.endswith(b"\r") for line in lines[:-1]) and lines[-1] == b""


def main():
    archive = zipfile.ZipFile(sys.argv[1])
    names = [name for name in archive.namelist() if not name.endswith("/")]  # files, not folders
    print("\n".join(names))
    check("the zip holds " + ", ".join(FILES) + " under " + FOLDER, sorted(FOLDER + f for f in FILES) == sorted(names))

    manual = archive.read(FOLDER + "orvella-decode.txt")
    print(len(manual.split(b"\n")), "lines in orvella-decode.txt")
    check("manual: CR LF line ends, more than 100 lines", crlf_text(manual) and manual.count(b"\n") > 100)
    check("manual: plain text, no overstriking", b"\b" not in manual)
    text = manual.decode("ascii").replace("\r\n", "\n")
    check("manual: its sections", all(f"\n{s}\n" in text for s in ("OPTIONS", "EXIT STATUS", "WINDOWS")))
    check("manual: the release's version", "orvella-decode 1.10" in text)
    check("manual: no Linux paths", "/usr/" not in text and "~/.config" not in text and "inotify" not in text)
    check("manual: no orvella-chart, which the zip does not hold", "orvella-chart" not in text)
    check("manual: no archive section", "ARCHIVE\n" not in text and "CREATE TABLE" not in text)
    # Every paragraph that names --archive says that this build lacks it.
    paragraphs = [p for p in re.split(r"\n\s*\n", text) if "--archive" in p]
    check("manual: --archive only as missing",
          bool(paragraphs) and all("no archive" in " ".join(p.split()) for p in paragraphs))
    check("manual: the default limits file %APPDATA%\\Orvella\\limits.toml", "%APPDATA%\\Orvella\\limits.toml" in text)
    check("manual: the sample beside the program", "limits-sample.toml" in text)

    sample = archive.read(FOLDER + "limits-sample.toml")
    check("limits-sample.toml: CR LF line ends", crlf_text(sample))
    sample = sample.decode("utf-8").replace("\r\n", "\n")
    check("limits-sample.toml: the Windows default file", "%APPDATA%\\Orvella\\limits.toml" in sample)
    check("limits-sample.toml: no Linux default, no orvella-chart",
          "~/.config" not in sample and "orvella-chart" not in sample)
    check("limits-sample.toml: no markers",
          "# linux {" not in sample and "# windows {" not in sample and "\n# }\n" not in sample)
    readme = archive.read(FOLDER + "README.txt").decode("utf-8")
    check("README.txt: the release's version", readme.startswith("Orvella Beacon Message Converter 1.10 for Windows"))
    print(f"{failures} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
