"""Writes damaged XLSX workbooks from a good one.

usage: make_bad_xlsx.py GOOD.xlsx FOLDER
FOLDER/far.xlsx: a cell reference beyond the sheet's last row;
FOLDER/bomb.xlsx: a sheet part that inflates to 300 MB of blanks.
"""
import sys
import zipfile

good, folder = sys.argv[1], sys.argv[2]


def rewrite(target, replace):
    with zipfile.ZipFile(good) as zin, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "xl/worksheets/sheet1.xml":
                data = replace(data)
            zout.writestr(item.filename, data)


rewrite(folder + "/far.xlsx", lambda d: d.replace(b'r="A1"', b'r="A1048577"', 1))
rewrite(folder + "/bomb.xlsx", lambda d: d.replace(b"<sheetData>", b"<sheetData>" + b" " * (300 << 20), 1))
