#!/usr/bin/env bash
# Makes the address books of tests/data/address_books with the programs users have them
# from: LibreOffice Calc (an .ods sheet and its CSV exports in four dialects), Python's
# vobject (vCard 3.0) and abook (its vCard export). The files are kept in the tree, so
# the tests need none of these programs; run this only to make them afresh:
#
#   apt-get install libreoffice-calc-nogui python3-vobject abook
#   tools/make-address-books.sh
set -euo pipefail
out=$(cd "$(dirname "$0")/.." && pwd)/tests/data/address_books
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The sheet: typed as a CSV, opened in Calc and saved as .ods.
/usr/bin/python3 - <<'PY'
import csv
rows = [
    ["First Name", "Last Name", "Company", "Street", "City", "ZIP", "Country", "Notes"],
    ["J\u00fcrgen", "M\u00fcller", "M\u00fcller & S\u00f6hne GmbH", "Hauptstra\u00dfe 1",
     "K\u00f6ln", "50667", "Germany", "plain"],
    ["Zo\u00eb", "O'Neil, Jr.", "Caf\u00e9 \"Le R\u00e9\"", "12 Oak Lane; Apt 4",
     "\u0141\u00f3d\u017a", "90-001", "Poland", "two\nlines"],
    ["Ana", "N\u00fa\u00f1ez", "", "Calle Mayor 5", "M\u00e1laga", "29001", "Espa\u00f1a",
     "tab\there"],
    ["Bj\u00f8rn", "\u00c5str\u00f6m", "\u00c6r\u00f8 A/S", "S\u00f8ndergade 3",
     "\u00c6r\u00f8sk\u00f8bing", "5970", "Denmark", ""],
    [""] * 8,
    ["Li", "Wei", "", "1 Main St", "Springfield", "62701", "USA", "semi;colon, comma"],
]
with open("addresses.csv", "w", newline="", encoding="utf-8") as f:
    csv.writer(f).writerows(rows)
PY
soffice --headless --infilter="CSV:44,34,76,1" --convert-to ods addresses.csv >/dev/null
cp addresses.ods "$out/addresses.ods"

# Calc's Text CSV exports: separator, text quote, character set (76 UTF-8, 65535
# UTF-16, 1 Windows-1252).
for spec in comma:44,34,76,1 semicolon:59,34,76,1 tab-utf16:9,34,65535,1 \
  semicolon-cp1252:59,34,1,1; do
  name=${spec%%:*}
  mkdir "out-$name"
  soffice --headless --convert-to "csv:Text - txt - csv (StarCalc):${spec#*:}" \
    --outdir "out-$name" addresses.ods >/dev/null
  cp "out-$name/addresses.csv" "$out/calc-$name.csv"
done

# Contacts: two cards from Python's vobject (3.0: folded, escaped, TYPE="WORK,PREF").
/usr/bin/python3 - <<'PY'
import vobject
def card(fn, family, given, org, title, adrs, tels):
    c = vobject.vCard()
    c.add("fn").value = fn
    c.add("n").value = vobject.vcard.Name(family=family, given=given)
    if org:
        c.add("org").value = org
    if title:
        c.add("title").value = title
    for street, city, region, code, country, types in adrs:
        a = c.add("adr")
        a.value = vobject.vcard.Address(street=street, city=city, region=region,
                                        code=code, country=country)
        a.type_param = types
    for number, types in tels:
        t = c.add("tel")
        t.value = number
        t.type_param = types
    return c.serialize()
text = card("J\u00fcrgen M\u00fcller", "M\u00fcller", "J\u00fcrgen",
            ["M\u00fcller & S\u00f6hne, GmbH", "Vertrieb"],
            "Leiter des Vertriebs f\u00fcr die Region Nordrhein-Westfalen und das "
            "angrenzende Ausland",
            [("Alte Gasse 3", "Wien", "", "1010", "Austria", "HOME"),
             ("Hauptstra\u00dfe 1\nHinterhaus", "K\u00f6ln", "NRW", "50667", "Germany",
              "WORK,PREF")],
            [("+49 221 1234", "WORK")])
text += card("Zo\u00eb O'Neil", "O'Neil", "Zo\u00eb", ["Caf\u00e9; Bar"], "",
             [("12 Oak Lane, Apt 4", "\u0141\u00f3d\u017a", "", "90-001", "Poland",
               "HOME")], [("+48 1", "CELL")])
open("vobject.vcf", "w", newline="", encoding="utf-8").write(text)
PY
cp vobject.vcf "$out/vobject.vcf"

# Contacts: abook's own address book converted to vCard.
cat >book.abook <<'AB'
# abook addressbook file

[format]
program=abook
version=0.6.1

[0]
name=Bjørn Åström
email=bjorn@example.dk
address=Søndergade 3
address2=2. sal
city=Ærøskøbing
zip=5970
country=Denmark
phone=+45 1234

[1]
name=Ana Núñez
address=Calle Mayor 5
city=Málaga
state=Andalucía
zip=29001
country=España
mobile=+34 600
AB
abook --convert --informat abook --infile book.abook --outformat vcard --outfile abook.vcf
cp abook.vcf "$out/abook.vcf"
echo "address books made in $out"
