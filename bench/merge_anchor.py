#!/usr/bin/env python3
"""The merge bench's anchor: the mailing list of merge_bench through the same template
label with Python's csv module, written as glimmer --merge writes it (each line cut at
the label's 35 columns without trailing blanks, CR LF, an empty line after each label's
five, the counter right-aligned in its six columns, its last six digits when it has more).

  merge_anchor.py LIST.csv OUTPUT
"""

import csv
import sys


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, newline="", encoding="utf-8") as rows, \
            open(target, "w", newline="", encoding="cp437") as out:
        reader = csv.reader(rows)
        header = next(reader)
        at = {name: i for i, name in enumerate(header)}
        first, last, street = at["First Name"], at["Last Name"], at["Street"]
        apartment, city, state, zip_code = (at["Apartment"], at["City"], at["State"],
                                            at["ZIP"])
        counter = 1
        write = out.write
        for row in reader:
            if not any(row):
                continue
            lines = (row[first] + " " + row[last], row[street], row[apartment],
                     row[city] + ", " + row[state] + " " + row[zip_code],
                     "                   No. " + str(counter).rjust(6)[-6:])
            write("".join(line[:35].rstrip() + "\r\n" for line in lines) + "\r\n")
            counter += 1


if __name__ == "__main__":
    main()
