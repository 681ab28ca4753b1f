#!/usr/bin/env bash
# Makes two workbooks of tst_xlsxwriters from writers.fods: LibreOffice Calc writes it as XLSX,
# and Gnumeric writes that workbook again in its own form. They are kept here rather than made
# by the tests: both programs bring fonts (LibreOffice's OpenSymbol draws the private use area)
# that would change what text printing falls back to on every machine that runs the tests.
#   apt-get install libreoffice-calc-nogui gnumeric && tests/dataimport/data/make-writers-workbooks.sh
# (made with LibreOffice 7.4 and Gnumeric 1.12.55 of Debian 12)
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
soffice -env:UserInstallation="file://$work/profile" --headless --convert-to xlsx --outdir "$work" writers.fods
cp "$work/writers.xlsx" writers-libreoffice.xlsx
ssconvert -T Gnumeric_Excel:xlsx2 writers-libreoffice.xlsx writers-gnumeric.xlsx
