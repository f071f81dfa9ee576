#!/bin/sh
# The programs that ship carry none of the tests' fault injection: the DOS layer's data
# steps (write, read, the fsyncs) are its own plain forms, and nothing of the test
# library dos-faults is linked in. Usage: shipped_symbols_test.sh DIST_FOLDER
dist=$1
command -v nm >/dev/null || { echo "nm (binutils) is not installed"; exit 77; }
status=0
for program in glimmer pagevue install; do
  symbols=$(nm -C "$dist/$program") || { echo "$program: nm failed"; exit 1; }
  if echo "$symbols" | grep -E 'dos::testing::(fail|clearFaults|recordSyncs)'; then
    echo "$program carries the tests' fault injection"
    status=1
  fi
  # The plain data steps are there, weak: a program whose DOS layer writes files has
  # them (so the check above looked at a program that was linked with the layer).
  if ! echo "$symbols" | grep -q ' W dos::detail::writeData('; then
    echo "$program: no plain data step found"
    status=1
  fi
done
exit $status
