# Prints what xlrd reads from an XLS workbook's first sheet, as JSON: the
# sheet names, the size, each cell that is not empty as [row, column, type,
# value, number format, horizontal alignment, background RGB or null], the
# column widths and the row heights.
import json
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
out = {"sheets": book.sheet_names(), "rows": sheet.nrows, "columns": sheet.ncols, "cells": [],
       "widths": {}, "heights": {}}
for r in range(sheet.nrows):
    for c in range(sheet.row_len(r)):
        cell = sheet.cell(r, c)
        if cell.ctype == xlrd.XL_CELL_EMPTY:
            continue
        xf = book.xf_list[cell.xf_index]
        background = None
        if xf.background.fill_pattern == 1:
            background = book.colour_map.get(xf.background.pattern_colour_index)
        out["cells"].append([r, c, cell.ctype, cell.value, book.format_map[xf.format_key].format_str,
                             xf.alignment.hor_align, background])
for c, info in sheet.colinfo_map.items():
    out["widths"][str(c)] = info.width
for r, info in sheet.rowinfo_map.items():
    out["heights"][str(r)] = info.height
json.dump(out, sys.stdout, ensure_ascii=False)
