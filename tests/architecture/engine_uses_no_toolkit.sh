#!/usr/bin/env bash
# The engine folders use only the standard library and POSIX: no file there
# may include a Qt header. Fails with the offending lines.
set -u
root="$1"
hits=$(grep -rnE '#\s*include\s*[<"]Q[A-Za-z]' "$root"/platform "$root"/engine "$root"/mail "$root"/store \
         "$root"/processing "$root"/digest 2>/dev/null)
if [ -n "$hits" ]; then
  echo "Engine files include the toolkit:"
  echo "$hits"
  exit 1
fi
echo "engine folders include no toolkit header"
