# Prints every non-empty cell of an .xls as "sheet<TAB>row<TAB>column<TAB>value"
# (rows and columns from 1; numbers with 15 significant digits; formulas as the
# values the office stored with them).
import sys
import xlrd

book = xlrd.open_workbook(sys.argv[1])
out = sys.stdout
for index, sheet in enumerate(book.sheets()):
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            if cell.ctype == xlrd.XL_CELL_NUMBER:
                value = "%.15g" % cell.value
            elif cell.ctype == xlrd.XL_CELL_TEXT:
                value = "'" + cell.value
            else:
                value = "?" + str(cell.value)
            if value == "'":
                continue
            out.write("%d\t%d\t%d\t%s\n" % (index + 1, r + 1, c + 1, value))
