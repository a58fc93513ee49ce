#!/bin/sh
# The shared library must export exactly the functions and globals that its
# public headers mark with VD_API: nothing missing, nothing leaked.
#   check_exports.sh LIBRARY HEADER_DIR [NAME...]
# LIBRARY is an ELF shared object (its dynamic symbols) or a PE DLL (its
# export table). The NAMEs are declared but left out of this build (their
# sources need what the target system lacks).
set -eu
lib=$1
headers=$2
shift 2
expected=$(mktemp)
actual=$(mktemp)
trap 'rm -f "$expected" "$actual"' EXIT
# A declaration reads "VD_API <type> [*]name(" or "VD_API extern <type> name[...];".
ls "$headers"/*.h | grep -v "/vd_api.h$" | xargs cat | tr '\n' ' ' | tr ';' '\n' | grep 'VD_API' |
  sed -e 's/.*VD_API//' -e 's/(.*//' -e 's/\[.*//' -e 's/[*&]/ /g' |
  awk '{print $NF}' | sort -u >"$expected"
for name in "$@"; do
  grep -v -x -F "$name" "$expected" >"$expected.new" || true
  mv "$expected.new" "$expected"
done
if [ "$(head -c 2 "$lib")" = "MZ" ]; then
  # PE: the names of the export table, as "[ n] name" lines under its name
  # pointer table.
  objdump=objdump
  command -v x86_64-w64-mingw32-objdump >/dev/null 2>&1 && objdump=x86_64-w64-mingw32-objdump
  "$objdump" -p "$lib" |
    awk '/^\[Ordinal\/Name Pointer\] Table/ {on = 1; next}
         on && /^[[:space:]]*$/ {on = 0}
         on && /\[ *[0-9]+\]/ {print $NF}' | sort -u >"$actual"
else
  nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' |
    grep -v -E '^(_init|_fini|_edata|_end|__bss_start|__odr_asan.*)$' | sort -u >"$actual"
fi
if ! diff -u "$expected" "$actual"; then
  echo "exported names differ from the headers (- missing, + leaked)"
  exit 1
fi
echo "$(wc -l <"$expected") exported names match the headers"
