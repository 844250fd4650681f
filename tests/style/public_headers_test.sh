#!/bin/sh
# public_headers_test.sh SOURCE_DIR: a support-library header is public exactly when its name
# starts with "bl" and brenlib/brenlib.h includes it; every other header is internal and has no
# "bl" prefix (docs/contributing.md). The call tables (*_os.h) are internal whatever their name.
cd "$1" || exit 2
named=$(find brenlib -path '*/tests' -prune -o -name 'bl*.h' ! -name '*_os.h' -print | sort)
included=$(sed -n 's|^#include "\(brenlib/[^"]*\)"$|\1|p' brenlib/brenlib.h | sort)
[ "$named" = "$included" ] && exit 0
echo "public headers (bl*.h) and the includes of brenlib/brenlib.h differ:"
for header in $named; do
    echo "$included" | grep -qx "$header" || echo "  named bl*.h, not in brenlib.h: $header"
done
for header in $included; do
    echo "$named" | grep -qx "$header" || echo "  in brenlib.h, not named bl*.h: $header"
done
exit 1
