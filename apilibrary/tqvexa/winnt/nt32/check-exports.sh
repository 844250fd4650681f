#!/bin/sh
# The DLL exports exactly the names of its module-definition file, undecorated, nothing else.
# usage: check-exports.sh OBJDUMP DLL DEF COUNT (COUNT: the entries of the interface table)
objdump=$1 dll=$2 def=$3 expected_count=$4
expected=$(sed -n '/^EXPORTS/,$p' "$def" | tail -n +2 | tr -d ' \r' | grep -v '^$' | sort)
actual=$("$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
         sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | tr -d ' \r' | sort)
if [ "$expected" != "$actual" ]; then
    echo "exports differ from $def:"
    echo "expected: $expected"
    echo "actual: $actual"
    exit 1
fi
count=$(printf '%s\n' "$actual" | wc -l)
echo "$count exports, as listed"
[ "$count" -eq "$expected_count" ]
