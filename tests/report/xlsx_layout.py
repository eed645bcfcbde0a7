# Prints what an .xlsx (the office's own export of a report) says about its
# layout, one fact a line, fields separated by tabs, sheets counted from 1:
#   cf       sheet  range  type  operator  formula  font colour  fill colour
#   fit      sheet  fitToPage  fitToWidth  fitToHeight  first page number (empty: goes on)
#   footer   sheet  text
#   name     sheet  name  reference          (print areas and titles)
#   hidden   sheet  first column  last column
import sys
import zipfile
import xml.etree.ElementTree as ET

M = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
book = zipfile.ZipFile(sys.argv[1])
out = sys.stdout


def read(name):
    return ET.fromstring(book.read(name))


styles = read("xl/styles.xml")
dxfs = []
for dxf in styles.iter(M + "dxf"):
    font = dxf.find(M + "font/" + M + "color")
    fill = dxf.find(M + "fill/" + M + "patternFill/" + M + "bgColor")
    dxfs.append((font.get("rgb") if font is not None else "", fill.get("rgb") if fill is not None else ""))

workbook = read("xl/workbook.xml")
rels = read("xl/_rels/workbook.xml.rels")
targets = {r.get("Id"): r.get("Target") for r in rels}
sheets = workbook.find(M + "sheets")
for index, sheet in enumerate(sheets, start=1):
    root = read("xl/" + targets[sheet.get(R + "id")])
    for cf in root.iter(M + "conditionalFormatting"):
        for rule in cf.iter(M + "cfRule"):
            formula = rule.find(M + "formula")
            font, fill = dxfs[int(rule.get("dxfId"))] if rule.get("dxfId") is not None else ("", "")
            out.write("cf\t%d\t%s\t%s\t%s\t%s\t%s\t%s\n" % (index, cf.get("sqref"), rule.get("type"),
                                                          rule.get("operator") or "",
                                                          formula.text if formula is not None else "", font, fill))
    fit = root.find(M + "sheetPr/" + M + "pageSetUpPr")
    setup = root.find(M + "pageSetup")
    first = ""
    if setup is not None and setup.get("useFirstPageNumber") in ("true", "1"):
        first = setup.get("firstPageNumber")
    out.write("fit\t%d\t%s\t%s\t%s\t%s\n" % (index, fit.get("fitToPage") if fit is not None else "",
                                             setup.get("fitToWidth") if setup is not None else "",
                                             setup.get("fitToHeight") if setup is not None else "", first))
    footer = root.find(M + "headerFooter/" + M + "oddFooter")
    out.write("footer\t%d\t%s\n" % (index, footer.text if footer is not None and footer.text else ""))
    for col in root.iter(M + "col"):
        if col.get("hidden") in ("true", "1"):
            out.write("hidden\t%d\t%s\t%s\n" % (index, col.get("min"), col.get("max")))
names = workbook.find(M + "definedNames")
for name in names if names is not None else []:
    if name.get("localSheetId") is not None:
        out.write("name\t%d\t%s\t%s\n" % (int(name.get("localSheetId")) + 1, name.get("name"), name.text))
