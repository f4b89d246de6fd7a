#!/usr/bin/env bash
# The executable is a 64-bit console program whose version resource reads
# 0.2.1.0 (product "Havrel", description "Local Havrel Bridge") and whose
# manifest runs it as the invoking user with UTF-8 as its code page.
set -euo pipefail
exe="$1"
fail() { echo "FAIL $*"; exit 1; }
headers="$(x86_64-w64-mingw32-objdump -f -p "$exe")"
grep -q 'file format pei-x86-64' <<<"$headers" || fail "not a PE32+ x86-64 image"
grep -q 'Subsystem.*(Windows CUI)' <<<"$headers" || fail "not a console program"
resources="$(x86_64-w64-mingw32-windres -i "$exe" -J coff -O rc)"
for line in 'FILEVERSION 0, 2, 1, 0' 'PRODUCTVERSION 0, 2, 1, 0' 'VALUE "FileVersion", "0.2.1.0"' \
            'VALUE "ProductName", "Havrel"' 'VALUE "FileDescription", "Local Havrel Bridge"'; do
  grep -qF "$line" <<<"$resources" || fail "version resource lacks: $line"
done
# The manifest is stored as bytes; windres prints them as a string table.
manifest="$(x86_64-w64-mingw32-objcopy -O binary --only-section=.rsrc "$exe" /dev/stdout | tr -d '\0')"
for needle in 'level="asInvoker"' '<activeCodePage' 'UTF-8</activeCodePage>' 'true</longPathAware>'; do
  grep -qF "$needle" <<<"$manifest" || fail "manifest lacks: $needle"
done
echo "ok   PE32+ console program, version 0.2.1.0, manifest as invoker, UTF-8, long paths"
