"""Writes workbooks with the cells that readers get wrong, and what xlrd and openpyxl read from them.

usage: make_edge_books.py FOLDER
FOLDER/lastcell.xlsx: one number in the sheet's last cell (XFD1048576);
FOLDER/expected.json: the names of the files written.
"""
import json
import os
import sys

import openpyxl

folder = sys.argv[1]

wb = openpyxl.Workbook()
wb.active["XFD1048576"] = 5
wb.save(os.path.join(folder, "lastcell.xlsx"))

with open(os.path.join(folder, "expected.json"), "w", encoding="utf-8") as f:
    json.dump({"lastcell": "lastcell.xlsx"}, f)
