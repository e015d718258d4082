#!/bin/sh
# Writes common-hanzi.txt: the 3,500 characters of level one (一级字表) of
# the Table of General Standard Chinese Characters (通用规范汉字表, 2013),
# one a line in the table's order, from the kTGH field of the Unihan
# database in Debian's unicode-data package. Run from this folder.
set -e
bzcat /usr/share/unicode/Unihan_OtherMappings.txt.bz2 |
  awk -F'\t' '$2 == "kTGH" { split($3, a, ":"); if (a[1] == "2013" && a[2] <= 3500) print a[2], $1 }' |
  sort -n |
  python3 -c '
import sys
for line in sys.stdin:
    number, code = line.split()
    print(chr(int(code[2:], 16)))
' > common-hanzi.txt
test "$(wc -l < common-hanzi.txt)" -eq 3500
