#!/bin/sh
# sdk_zip_test.sh BUILD_DIR MAKE_ZIP_SCRIPT VERSION: the zip scripts/make-sdk makes holds one top
# folder named after the version, with the install tree inside it, and nothing else.
set -eu
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
name=tqvexa-$3-sdk-win32
cmake -DBUILD="$1" -DOUT="$out" -P "$2" >/dev/null
cd "$out"
mkdir unpacked
(cd unpacked && cmake -E tar xf "../$name.zip")
[ "$(ls unpacked)" = "$name" ] || { echo "the zip's top level is not $name: $(ls unpacked)"; exit 1; }
for file in bin/tqvexa32.dll bin/tqvexa.exe bin/tqvmsg32.dll include/tqvexa.h lib/libbrenlib.a \
    lib/cmake/tqvexa/tqvexaConfig.cmake share/doc/tqvexa/example/example.c; do
    [ -f "unpacked/$name/$file" ] || { echo "$file is missing from the zip"; exit 1; }
done
[ "$(ls -A)" = "$(printf '%s\n' "$name.zip" unpacked)" ] || { echo "left behind: $(ls -A)"; exit 1; }
