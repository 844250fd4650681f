#!/bin/sh
# sdk_consumer_test.sh BUILD_DIR WINE_RUN VERSION_CHECK VERSION
# Installs the SDK from the build tree into a scratch folder, builds the shipped example (a C and a
# C++ program) from there with the SDK's own package configuration and toolchain file only, runs
# both under Wine with the SDK's bin/ on the path, and checks every shipped DLL and EXE for the
# version resource.
set -eu
build=$1
wine_run=$2
version_check=$3
version=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/tqvexa-sdk.XXXXXX")
trap 'rm -rf "$work"' EXIT
sdk=$work/sdk

fail() {
    echo "sdk test: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$sdk" >"$work/install.log" || fail "install failed"

for file in bin/tqvexa32.dll bin/tqvbas32.dll bin/tqvipm32.dll bin/tqvrbq32.dll bin/tqvwxl32.dll \
    bin/tqvmsg32.dll bin/tqvcat32.dll bin/tqvexa.exe bin/devices.tab include/tqvexa.h include/brenlib/brenlib.h include/brenlib/core/blcore.h \
    lib/libtqvexa32.dll.a lib/libbrenlib.a lib/cmake/tqvexa/tqvexaConfig.cmake \
    lib/cmake/tqvexa/tqvexaConfigVersion.cmake share/doc/tqvexa/README.md \
    share/doc/tqvexa/machines/ipm-server.machine share/doc/tqvexa/example/example.c; do
    [ -f "$sdk/$file" ] || fail "$file is missing from the install tree"
done
# Only what a consumer needs: no test programs, no import libraries of the modules.
unshipped=$(find "$sdk" -name '*test*' -o -name 'libtqv???32.dll.a' ! -name libtqvexa32.dll.a)
[ -z "$unshipped" ] || fail "the install tree holds files that are not shipped: $unshipped"

# Every include of an installed header resolves inside the tree.
for header in $(cd "$sdk/include" && find . -name '*.h'); do
    for included in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$sdk/include/$header"); do
        [ -f "$sdk/include/$included" ] || fail "$header includes $included, not installed"
    done
done

# The example, copied out of the installed tree: nothing points into the source or build tree.
cp -r "$sdk/share/doc/tqvexa/example" "$work/example"
cmake -S "$work/example" -B "$work/example-build" \
    -DCMAKE_TOOLCHAIN_FILE="$sdk/lib/cmake/tqvexa/toolchain-mingw32.cmake" \
    -DCMAKE_PREFIX_PATH="$sdk" -DCMAKE_BUILD_TYPE=Release >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log" >&2; fail "the example does not configure"; }
cmake --build "$work/example-build" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log" >&2; fail "the example does not build"; }
if grep -rqs -e "$(cd "$build" && pwd)" -e "$(cd "$(dirname "$0")/../.." && pwd)/" \
    "$work/example-build/CMakeCache.txt" "$work/example-build/CMakeFiles"; then
    fail "the example's build refers to the source or build tree"
fi

# A package of another major version, or of a 64-bit consumer, is refused.
cat >"$work/probe.cmake" <<PROBE
set(CMAKE_SIZEOF_VOID_P 4)
find_package(tqvexa 6.0 CONFIG QUIET PATHS "$sdk" NO_DEFAULT_PATH)
if(tqvexa_FOUND)
    message(FATAL_ERROR "version 6.0 accepted")
endif()
set(CMAKE_SIZEOF_VOID_P 8)
find_package(tqvexa 5.93 CONFIG QUIET PATHS "$sdk" NO_DEFAULT_PATH)
if(tqvexa_FOUND)
    message(FATAL_ERROR "a 64-bit consumer accepted")
endif()
PROBE
cmake -P "$work/probe.cmake" || fail "the version file accepts what it must refuse"

# Run both with the SDK's bin/ on the Windows path; the emulated controller keeps its state here.
WINEPATH="Z:$(echo "$sdk/bin" | tr / '\\')"
TQVEXA_STATE="Z:$(echo "$work/default.state" | tr / '\\')"
export WINEPATH TQVEXA_STATE
out_c=$("$wine_run" "$work/example-build/example_c.exe" | tr -d '\r') || fail "example_c failed"
out_cpp=$("$wine_run" "$work/example-build/example_cpp.exe" | tr -d '\r') ||
    fail "example_cpp failed"
echo "$out_c"
echo "$out_cpp"
expected_c="Interface version: 5.93
System identifier: 0x"
case "$out_c" in "$expected_c"*) ;; *) fail "example_c printed something else" ;; esac
expected_cpp="Formatted: 0.667 rounded
Product 45: brenlib
Interface version: 5.93"
[ "$out_cpp" = "$expected_cpp" ] || fail "example_cpp printed something else"

# The same version in every shipped DLL and EXE, as Windows reads it.
set --
for file in "$sdk"/bin/*.dll "$sdk"/bin/*.exe; do
    set -- "$@" "Z:$(echo "$file" | tr / '\\')"
done
"$wine_run" "$version_check" "$version" "$@" | tr -d '\r' || fail "a version resource is wrong"
