#!/bin/sh
# The shared library must export exactly the functions and globals that its
# public headers mark with VD_API: nothing missing, nothing leaked.
set -eu
lib=$1
headers=$2
expected=$(mktemp)
actual=$(mktemp)
trap 'rm -f "$expected" "$actual"' EXIT
# A declaration reads "VD_API <type> [*]name(" or "VD_API extern <type> name[...];".
ls "$headers"/*.h | grep -v "/vd_api.h$" | xargs cat | tr '\n' ' ' | tr ';' '\n' | grep 'VD_API' |
  sed -e 's/.*VD_API//' -e 's/(.*//' -e 's/\[.*//' -e 's/[*&]/ /g' |
  awk '{print $NF}' | sort -u >"$expected"
nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sed 's/@.*//' |
  grep -v -E '^(_init|_fini|_edata|_end|__bss_start|__odr_asan.*)$' | sort -u >"$actual"
if ! diff -u "$expected" "$actual"; then
  echo "exported names differ from the headers (- missing, + leaked)"
  exit 1
fi
echo "$(wc -l <"$expected") exported names match the headers"
