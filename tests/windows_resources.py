#!/usr/bin/python3
"""Reads back what Windows shows of each program: its version resource and
its application manifest.

  windows_resources.py VERSION LICENSE PROGRAM.exe...

VERSION is the project's (1.2.3), LICENSE the file whose copyright line the
programs carry.
"""
import pathlib
import sys
import xml.etree.ElementTree as ElementTree

import pefile

RT_MANIFEST = 24
VFT_APP = 1
VOS_NT_WINDOWS32 = 0x40004
# The compatibility GUIDs Microsoft gives each Windows version.
SUPPORTED_OS = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "Windows 7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "Windows 8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "Windows 8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "Windows 10 and 11",
}
ASSEMBLY_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASSEMBLY_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"


def version_strings(image):
    for info in getattr(image, "FileInfo", [[]])[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                return {key.decode(): value.decode() for key, value in table.entries.items()}
    return {}


def manifest(image):
    if not hasattr(image, "DIRECTORY_ENTRY_RESOURCE"):
        return None
    for kind in image.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id == RT_MANIFEST:
            for resource in kind.directory.entries:
                if resource.id == 1:  # the one the loader reads for a program
                    data = resource.directory.entries[0].data.struct
                    return image.get_data(data.OffsetToData, data.Size)
    return None


def faults(path, version, copyright_line):
    image = pefile.PE(str(path))
    found = []
    numbers = [int(part) for part in version.split(".")] + [0]
    fixed = image.VS_FIXEDFILEINFO[0] if hasattr(image, "VS_FIXEDFILEINFO") else None
    if fixed is None:
        return ["no version resource"]
    packed = ((numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3])
    for field in ("FileVersion", "ProductVersion"):
        actual = (getattr(fixed, field + "MS"), getattr(fixed, field + "LS"))
        if actual != packed:
            found.append(f"fixed {field} is {actual[0]:#x},{actual[1]:#x}, not {version}.0")
    if fixed.FileType != VFT_APP or fixed.FileOS != VOS_NT_WINDOWS32:
        found.append(f"file type {fixed.FileType} on OS {fixed.FileOS:#x}: not a Windows application")
    strings = version_strings(image)
    expected = {
        "ProductName": "Tally",
        "FileVersion": version,
        "ProductVersion": version,
        "OriginalFilename": path.name,
        "InternalName": path.stem,
        "LegalCopyright": copyright_line,
    }
    for key, value in expected.items():
        if strings.get(key) != value:
            found.append(f"{key} is {strings.get(key)!r}, not {value!r}")
    if not strings.get("FileDescription"):
        found.append("no FileDescription")

    text = manifest(image)
    if text is None:
        return found + ["no application manifest"]
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as error:
        return found + [f"the manifest is no XML: {error}"]
    levels = [level.get("level") for level in root.iter(ASSEMBLY_V3 + "requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        found.append(f"execution level {levels}, not asInvoker")
    listed = {os.get("Id") for os in root.iter(COMPATIBILITY + "supportedOS")}
    for guid, name in SUPPORTED_OS.items():
        if guid not in listed:
            found.append(f"the manifest does not name {name} as supported")
    if root.tag != ASSEMBLY_V1 + "assembly":
        found.append(f"the manifest's root is {root.tag}")
    return found


def main():
    version, license_file, *programs = sys.argv[1:]
    copyright_line = next(line for line in pathlib.Path(license_file).read_text().splitlines()
                          if line.startswith("Copyright "))
    failed = False
    descriptions = set()
    for program in map(pathlib.Path, programs):
        for fault in faults(program, version, copyright_line):
            print(f"{program.name}: {fault}")
            failed = True
        descriptions.add(version_strings(pefile.PE(str(program))).get("FileDescription"))
    # Each says which of the programs it is.
    if len(descriptions) != len(programs):
        print(f"the programs share a description: {descriptions}")
        failed = True
    if not failed:
        print(f"{', '.join(programs)}: version {version}, manifest asInvoker for Windows 7 to 11")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
